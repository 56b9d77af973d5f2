# Cases of the program's own reliability: modal boxes that must open and
# answer while another program holds the clipboard and never answers it.
# (Run in cases.py's namespace: Session helpers, @case, check and poll.)
import math
import os
import tempfile


class SilentClipboard:
    """Another program that takes the clipboard and never answers a request
    (acceptance/silent_clipboard.py on the session's display)."""

    def __init__(self, s):
        script = Path(__file__).resolve().parent / "silent_clipboard.py"
        self.proc = subprocess.Popen([sys.executable, str(script)], env=s.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        check(line == "owner", "the silent clipboard owner did not take the clipboard (%r, %s)" %
              (line, self.proc.stderr.read() if self.proc.poll() is not None else ""))
        # Let the program's command updates run with this owner in place.
        time.sleep(1.5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait(5)


def shown_windows(s):
    """Every window shown, also those without a name (the toolkit's own
    questions have none)."""
    return s.windows(".*")


def new_window_named(s, before, pattern, timeout, what):
    """The first window shown since `before` whose name matches."""
    found = []

    def opened():
        found[:] = [w for w in shown_windows(s) if w not in before and w != s.main and re.search(pattern, s.window_name(w))]
        return found

    check(poll(opened, timeout), "%s: no window named %r opened" % (what, pattern))
    return found[0]


def box_answers(s, box, keys, what, timeout=10.0):
    """The box takes the keys and closes."""
    s.screenshot(what + " shown")
    s.activate(box)
    s.key(*keys)
    check(poll(lambda: box not in shown_windows(s), timeout),
          "%s: the box %r took no input and stays open" % (what, s.window_name(box)))


def still_answers(s, after):
    """The program lives on after `after` and answers again: its File menu
    opens."""
    check(s.alive(), "the program ended after " + after)
    s.menu("alt+f")
    s.key("Escape")
    check(s.alive(), "the program ended after " + after)


@case
def save_as_replace_with_silent_clipboard():
    """Save As onto an existing file asks to replace it, takes the answer and
    writes the file while another program holds the clipboard without
    answering."""
    with session("save_as_replace", "thin-standard.txt") as s:
        wait_curve(s, "opened")
        target = s.work / "existing.eds"
        target.write_bytes(b"old")
        with SilentClipboard(s):
            before = shown_windows(s)
            s.menu("alt+f", "a")  # File, Save As...
            dialog = new_window_named(s, before, "Save", 15.0, "File, Save As...")
            s.activate(dialog)
            s.key("ctrl+a")
            s.type(str(target))
            before = shown_windows(s)
            # The toolkit's question whether to replace the file. (The name
            # field's completion list, when it pops up, takes the first
            # Return.)
            for attempt in range(3):
                s.key("Return")
                try:
                    question = new_window_named(s, before, "^$", 8.0, "Save As onto an existing file")
                    break
                except Failure:
                    if attempt == 2 or dialog not in shown_windows(s):
                        raise
            box_answers(s, question, ["alt+r"], "the replace question")
            check(poll(lambda: target.stat().st_size > 100, 15.0), "Save As did not replace the existing file")
            check(poll(lambda: dialog not in s.windows(".+"), 10.0), "the Save As dialog stays open")
            s.screenshot("saved")




def coarse_spectrum(folder):
    """A spectrum of 40 channels of 1 keV with one peak: its peak covers too
    few channels for a profile fit, which fails."""
    counts = [int(50 + 5000 * math.exp(-((i - 20) / 1.5) ** 2)) for i in range(40)]
    path = Path(folder) / "coarse.txt"
    path.write_text("X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\t1000\nOffset E (eV)\t0\n\nCounts\n%s\n" %
                    "\n".join(map(str, counts)))
    return path


@case
def failed_fit_box_with_silent_clipboard():
    """A fit that fails says so in a box that takes its OK while another
    program holds the clipboard without answering."""
    with tempfile.TemporaryDirectory() as folder:
        spectrum = coarse_spectrum(folder)
        with Session(ARGS.program, ARGS.artifacts, "failed_fit_box", args=[spectrum.name], files=[spectrum]) as s:
            _, shot, rect = wait_curve(s, "opened")
            mark_peak_at_top(s, shot, rect, 0.5)
            with SilentClipboard(s):
                before = shown_windows(s)
                s.menu("alt+q", "f")  # Qualitative, Fit Marked Peaks
                box = new_window_named(s, before, ".+", 30.0, "a failed fit")
                box_answers(s, box, ["Return"], "the failed fit's box")
                still_answers(s, "the failed fit")


# The settings a user makes for the simulated spectrometer in Instrument
# Settings (its serial line on ASRL3), Assign Drivers (the Korvan driver on
# that port) and Setup Spectrometer (its MCA; the source left not
# controlled, so that a run starts without the tube's ramp), as the program
# stores them.
_REGISTRY_HEAD = ("Velrix Registry 1\n; Settings of the Velrix programs. Keys are [sections], one value a line.\n"
                  "; Edit only while no program of the suite runs; keep the last line.\n\n[]\n\n[Software]\n\n"
                  "[Software\\Halvex]\n\n")
_MACHINE_SETTINGS = _REGISTRY_HEAD + ("[Software\\Halvex\\VISA]\n\n[Software\\Halvex\\VISA\\ASRL3::INSTR]\n"
                                      "\"Device Path\"=\"%s\"\n\n; end\n")
_USER_SETTINGS = _REGISTRY_HEAD + (
    "[Software\\Halvex\\Velrix EDS]\n\n"
    "[Software\\Halvex\\Velrix EDS\\EDS Spectrum Acquisition]\n"
    "\"Changer Channel\"=dword:ffffffff\n\"Changer Instrument Name\"=\"\"\n"
    "\"Enclosure Channel\"=dword:ffffffff\n\"Enclosure Instrument Name\"=\"\"\n"
    "\"MCA Channel\"=dword:00000000\n\"MCA Instrument Name\"=\"ASRL3\"\n"
    "\"Source Channel\"=dword:ffffffff\n\"Source Instrument Name\"=\"\"\n\n"
    "[Software\\Halvex\\Velrix EDS\\Instrument Drivers]\n\n"
    "[Software\\Halvex\\Velrix EDS\\Instrument Drivers\\Assigned Drivers]\n\n"
    "[Software\\Halvex\\Velrix EDS\\Instrument Drivers\\Assigned Drivers\\ASRL3]\n"
    "\"Description\"=\"RS-232 Port 3\"\n\"Driver File Name\"=\"korvan.hvd\"\n\n; end\n")


class SettledSession(Session):
    """A session whose settings folder holds the given files (name: text)
    before the program starts."""

    def __init__(self, *args, settings=None, **kwargs):
        self._settings = settings or {}
        super().__init__(*args, **kwargs)

    def _start_program(self, args):
        config = self.home / "config"
        config.mkdir(exist_ok=True)
        for name, text in self._settings.items():
            (config / name).write_text(text)
        super()._start_program(args)


@case
def acquisition_end_box_with_silent_clipboard():
    """A run of Acquire Spectrum on the simulated spectrometer ends with its
    "Operation complete!" box, which shows and takes its OK while another
    program holds the clipboard without answering."""
    tool = Path(os.environ.get("VELRIX_FIXTURE_DIR", Path(ARGS.program).resolve().parent)) / "korvan-sim"
    check(tool.exists(), "korvan-sim is not built among the test fixtures (%s)" % tool)
    sim = subprocess.Popen([str(tool)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
    try:
        line = sim.stdout.readline().strip()
        check(line.startswith("/dev/"), "the simulator gave no line (%r)" % line)
        settings = {"machine.reg": _MACHINE_SETTINGS % line, "user.reg": _USER_SETTINGS}
        with SettledSession(ARGS.program, ARGS.artifacts, "acquisition_end_box", settings=settings) as s:
            with SilentClipboard(s):
                before = shown_windows(s)
                s.menu("alt+a", "a")  # Acquisition, Acquire Spectrum...
                sheet = new_window_named(s, before, "^Acquire Spectrum$", 20.0, "Acquisition, Acquire Spectrum")
                s.settle(1.0)
                x, y, _, _ = s.geometry(sheet)
                # The Template page: Add a template, its run time 1 s, OK.
                s.click(x + 463, y + 94)
                s.click(x + 390, y + 172)
                s.key("ctrl+a")
                s.type("1")
                s.screenshot("a template of 1 s")
                before = shown_windows(s)
                s.click(x + 555, y + 574)
                box = new_window_named(s, before, "^unnamed", 60.0, "the end of the run")
                box_answers(s, box, ["Return"], "the run's end box")
                still_answers(s, "the run")
    finally:
        sim.kill()
        sim.wait(5)
