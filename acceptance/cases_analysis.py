# The qualitative analysis a user runs on a measured spectrum: Fit
# Background, Locate Peaks, Fit Marked Peaks and Identify Marked Peaks with
# the default settings, on a realistic spectrum made when the case runs.
# Run in the namespace of cases.py (its helpers and @case).
import os
import tempfile as _tempfile


def _made_spectrum(name, folder):
    """A spectrum of the realistic family in the spectrum text, written by
    the make_spectrum tool among the test fixtures; its true composition."""
    tool = Path(os.environ.get("VELRIX_FIXTURE_DIR", Path(ARGS.program).resolve().parent)) / "make_spectrum"
    check(tool.exists(), "make_spectrum is not built among the test fixtures (%s)" % tool)
    out = Path(folder) / (name + ".txt")
    text = _run([str(tool), name, str(out)], timeout=60)
    composition = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].isalpha():
            try:
                composition[parts[0]] = float(parts[1])
            except ValueError:
                pass
    check(out.exists(), "make_spectrum wrote no spectrum")
    return out, composition


def _visible_windows(s):
    out = s.xdotool("search", "--onlyvisible", "--name", ".", check=False)
    return set(int(w) for w in out.split())


@case
def qualitative_default_path():
    """Fit Background, Locate Peaks, Fit Marked Peaks, Identify Marked Peaks on a realistic steel: no
    failure is shown, and the results by element name the steel's elements."""
    with _tempfile.TemporaryDirectory(prefix="velrix-analysis-") as folder:
        _qualitative_default_path(folder)


def _qualitative_default_path(folder):
    spectrum, composition = _made_spectrum("austenitic-steel", folder)
    with Session(ARGS.program, ARGS.artifacts, "qualitative_default_path", args=[spectrum.name],
                 files=[spectrum]) as s:
        wait_curve(s, "opened")
        windows = _visible_windows(s)
        for keys, label in ((("alt+q", "b"), "background fitted"), (("alt+q", "l"), "peaks located"),
                            (("alt+q", "f"), "marked peaks fitted")):
            s.menu(*keys)
            s.settle(1.0)
            # Every step runs on the worker thread; a step done leaves the
            # menu's Stop Fit disabled and shows no new window.
            poll(lambda: not s.windows("Analysis failed"), 20.0)
            s.settle(2.0)
            s.screenshot(label)
            check(s.alive(), "the program ended at: " + label)
            check(not s.windows("Analysis failed"), "Analysis failed after: " + label)
            extra = _visible_windows(s) - windows
            check(not extra, "a window opened after %s: %s" % (label, [s.window_name(w) for w in extra]))
        s.menu("alt+q", "i")
        s.settle(3.0)
        shot = s.screenshot("marked peaks identified")
        check(not s.windows("Analysis failed"), "Analysis failed after Identify Marked Peaks")
        # The results by element: select every row, copy them with the
        # list's context menu, and read the element column.
        x, y, w, h = window_box(shot)
        s.click(x + 60, y + 137)
        s.key("shift+End")
        s.click(x + 60, y + 137, button=3)
        s.settle(0.8)
        s.screenshot("results context menu")
        s.key("Down", "Down", "Return")
        text = poll(lambda: clipboard(s) if "\t" in clipboard(s) else "", 5.0) or ""
        rows = [line.split("\t") for line in text.splitlines()[2:] if line.strip()]
        # A tentative name reads "Mo (tentative; or S)".
        named = {r[0].split(" (")[0] for r in rows if r and r[0][:1].isupper()}
        check(named, "the results by element could not be copied: %r" % text[:200])
        print("named by Identify Marked Peaks:", " ".join(sorted(named)))
        pseudo = {"CS", "ES", "Esc", "Sum"}
        elements = named - pseudo
        clear = {"Cr", "Fe", "Ni", "Mn", "Mo"}
        check(clear <= elements, "not named: %s (named: %s)" % (sorted(clear - elements), sorted(named)))
        wrong = elements - set(composition)
        check(len(wrong) <= 1, "named but not in the steel: %s" % sorted(wrong))
        check({"Esc", "Sum"} <= named, "escape and sum peaks are not labelled: %s" % sorted(named))
