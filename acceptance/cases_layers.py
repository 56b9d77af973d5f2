"""Cases of the energy calibration and the multi-layer windows (run in the
namespace of cases.py)."""
import math
import os
import tempfile


def spectrum_text(path, gain, offset):
    """The measured thin-sample spectrum of the suite's data, written to path
    with another calibration (gain eV per channel, offset eV)."""
    lines = data("thin-standard.txt").read_text().split("\n")
    check(lines[1].startswith("Gain") and lines[2].startswith("Offset"), "the spectrum text has no calibration lines")
    lines[1] = "Gain (eV/channel)\t%g" % gain
    lines[2] = "Offset E (eV)\t%g" % offset
    Path(path).write_text("\n".join(lines))


def read_spectrum_text(text):
    """Gain, offset and counts of a spectrum text."""
    lines = text.splitlines()
    gain = float(lines[1].split("\t")[1])
    offset = float(lines[2].split("\t")[1])
    start = lines.index("Counts") + 1
    return gain, offset, [float(v) for v in lines[start:] if v.strip()]


def peak_channel(counts, near, half=12):
    """The centre (fractional channel, channel i covering i ... i + 1) of the
    peak whose top lies within half channels of near: the Gaussian through
    the logarithms of the three channels at its top, over a straight
    background through the window's ends."""
    top = max(range(near - half, near + half + 1), key=lambda i: counts[i])
    lo, hi = top - 3 * half, top + 3 * half
    slope = (counts[hi] - counts[lo]) / (hi - lo)
    net = lambda i: counts[i] - (counts[lo] + slope * (i - lo))  # noqa: E731
    a, b, c = (math.log(max(net(i), 1.0)) for i in (top - 1, top, top + 1))
    return top + 0.5 + 0.5 * (a - c) / (a - 2 * b + c)


@case
def energy_calibration():
    """The measured thin-sample spectrum with a wrong calibration is calibrated
    in Calibrate Energy from its Mn and Cu K alpha peaks, marked with the
    mouse: its Co K alpha then lies within 5 eV of 6.930 keV."""
    _energy_calibration("energy_calibration", 4.9, -600.0,
                        ((1271, "Mn", 25, "5.89875"), (1697, "Cu", 29, "8.04778")))


@case
def energy_calibration_from_1_ev_a_channel():
    """The thin-sample counts read at 1 eV a channel (five times off): Ti and
    Sr K alpha are marked and given their K alpha energies, and Calibrate
    calibrates (where the marks cannot be fitted at that scale, from their
    channels): Co K alpha then lies within 5 eV of 6.930 keV."""
    _energy_calibration("energy_calibration_1ev", 1.0, 0.0,
                        ((994, "Ti", 22, "4.50885"), (2912, "Sr", 38, "14.14260")))


def _energy_calibration(name, gain, offset, peaks):
    """Opens the thin-sample spectrum at the calibration given (eV), marks the
    peaks at their top channels, names their lines in Calibrate Energy (the
    element, and its K alpha energy typed over the proposal) and
    calibrates; Co K alpha must then lie within 5 eV of 6.930 keV."""
    with tempfile.TemporaryDirectory(prefix="velrix-ecal-") as folder:
        miscalibrated = Path(folder) / "miscalibrated.txt"
        spectrum_text(miscalibrated, gain, offset)
        with Session(ARGS.program, ARGS.artifacts, name, args=[miscalibrated.name], files=[miscalibrated]) as s:
            _calibrate_marked(s, gain, offset, peaks)


def _calibrate_marked(s, gain, offset, peaks):
    _, shot, rect = wait_curve(s, "opened")
    # The curve spans 0.5 keV to the last channel's end.
    for channel, _, _, _ in peaks:
        energy = gain * (channel + 0.5) + offset
        mark_peak_at_top(s, shot, rect, (energy - 500.0) / (gain * 4096 + offset - 500.0))
    s.screenshot("two peaks marked")
    s.menu("alt+q", "c")  # Qualitative, Calibrate Energy
    dialog = s.wait_window("^Calibration$")
    s.screenshot("the calibration dialog")
    # Each side: its element from the list (the keyboard walks it from
    # "None" by atomic number), then the K alpha energy typed over the
    # proposal; five steps of Tab lead from one side's energy to the next.
    for steps, (_, symbol, z, energy) in zip((0, 5), peaks):
        for _ in range(steps):
            s.key("Tab", delay=0.15)
        s.key("Tab")
        for _ in range(z):
            s.key("Down", delay=0.05)
        s.settle()
        s.screenshot("%s chosen" % symbol)
        s.key("shift+Tab", "ctrl+a")
        s.type(energy)
    s.screenshot("both lines given")
    # Calibrate: the first of the three buttons at the dialog's bottom right.
    x, y, w, h = s.geometry(dialog)
    s.click(x + int(0.6025 * w), y + h - 28)
    s.wait_window("^Calibration$", gone=True, timeout=30)
    check(not s.windows("^Calibration$|Error|Please"), "the calibration was refused")
    s.activate()
    s.key("ctrl+c")
    s.settle(1.0)
    new_gain, new_offset, counts = read_spectrum_text(clipboard(s))
    check(len(counts) == 4096, "the copied spectrum has %d channels" % len(counts))
    check(abs(new_gain - gain) > 0.01, "the gain is still %g eV per channel" % new_gain)
    co = new_offset + new_gain * peak_channel(counts, 1476)
    before = offset + gain * peak_channel(counts, 1476)
    check(abs(co - 6930.0) <= 5.0, "Co K alpha lies at %.1f eV after the calibration (%.1f eV before; gain %g, "
          "offset %g)" % (co, before, new_gain, new_offset))
    print("Co K alpha: %.1f eV before, %.1f eV after (gain %.5f eV, offset %.1f eV)" % (before, co, new_gain,
                                                                                       new_offset))


@case
def layers_help():
    """Multi-Layers, View Multi-Layer Calibrations opens the stored
    calibrations' window; F1 there shows the multi-layer calibration's help
    page, not the contents."""
    with session("layers_help", "thin-standard.txt") as s:
        wait_curve(s, "opened")
        s.activate()
        # Multi-Layers is the eighth menu of the spectrum window; its first
        # item is clicked.
        closed = s.screenshot("menus closed")
        s.key("F10", *(["Right"] * 7), delay=0.4)
        s.settle(0.8)
        shot = s.screenshot("multi-layers menu")
        x, y, w, h = window_box(closed)
        # The open menu's title is drawn in the highlight's blue; its first
        # item hangs just below the menu bar, under the title.
        blue = [px for px in range(x, x + w) for py in range(y, y + 26) if selected(*shot.pixel(px, py))]
        check(blue, "the Multi-Layers menu did not open")
        s.click(min(blue) + 60, y + 36)
        s.settle(1.5)
        s.screenshot("multi-layer calibrations")
        seen = len(s.browsed_pages())
        s.key("F1")
        wait_page(s, "Multi_Layer_Calibration.htm", seen)



def _made_layer_files(folder):
    """The multi-layer walk's files, made by make_layer_files among the
    test fixtures: standards.mal, the Au on Ni on Cu calibration with its
    two standards fitted (Au 1 and 3 um on Ni 3 and 8 um), and unknown.eds,
    the spectrum of Au 0.4 um on Ni 1.5 um (thinner than both standards)
    without a source spectrum."""
    tool = Path(os.environ.get("VELRIX_FIXTURE_DIR", Path(ARGS.program).resolve().parent)) / "make_layer_files"
    check(tool.exists(), "make_layer_files is not built among the test fixtures (%s)" % tool)
    env = dict(os.environ, HOME=str(folder), VELRIX_CONFIG_DIR=str(Path(folder) / "config"))
    _run([str(tool), str(folder)], env=env, timeout=120)
    made = [Path(folder) / name for name in ("standards.mal", "unknown.eds")]
    check(all(p.exists() for p in made), "make_layer_files wrote no calibration or spectrum")
    return made


def printed_pdf(s, what):
    """File Print (Ctrl+P) to the toolkit's Print to File; the text of the
    PDF written, as pdftotext reads it."""
    pdf = printed_to_file(s, what + ": print to file")
    return _run(["pdftotext", "-layout", str(pdf), "-"], timeout=60)


def _quantitative(s, downs):
    """The Quantitative menu of the spectrum or result window (the sixth
    title of both), then its item `downs` steps down (disabled items are
    passed over)."""
    x, y, _, _ = s.geometry(s.main)
    s.click(x + 352, y + 11)
    s.settle(0.8)
    s.key(*(["Down"] * downs), "Return")


def _quantitative_item_enabled(s, row):
    """Whether the item `row` of the result window's Quantitative menu
    (Determine Unknown Line Intensities, Compute Results, Abort Analysis)
    is enabled: its text dark, not grey. The menu is opened and closed."""
    x, y, _, _ = s.geometry(s.main)
    s.click(x + 352, y + 11)
    s.settle(0.6)
    shot = s.look()
    middle = y + 11 + 25 * (row + 1)
    dark = any(sum(shot.pixel(px, py)) < 250 for px in range(x + 334, x + 460) for py in range(middle - 6, middle + 7))
    s.key("Escape")
    s.settle(0.3)
    return dark


@case
def layers_walk():
    """The multi-layer calibration file is opened and added to the registry;
    a spectrum of an unknown without a source spectrum is opened and given
    to Create Multi-Layer Quantitative Result, which offers the calibration
    template's source (taken); Determine Unknown Line Intensities and
    Compute Results measure the unknown, thinner than the standards, and
    warn that it lies outside their range. The printed result, read back
    from the PDF, carries the result window's title, the status, the
    warning and the thicknesses in their unit."""
    with tempfile.TemporaryDirectory(prefix="velrix-layers-") as folder:
        mal, unknown = _made_layer_files(folder)
        with Session(ARGS.program, ARGS.artifacts, "layers_walk", args=[mal.name], files=[mal, unknown]) as s:
            s.settle(2.0)
            x, y, _, _ = s.geometry(s.main)
            s.click(x + 101, y + 117)  # the calibration, the tree's root
            s.settle(0.8)
            s.menu("alt+f", "g")  # File, Add to Registry
            s.settle(1.5)
            s.screenshot("added to the registry")
            s.key("ctrl+o")
            file_dialog(s, s.wait_window("^Open$", timeout=15), s.work / unknown.name)
            wait_curve(s, "the unknown opened")
            _quantitative(s, 2)  # Create Multi-Layer Quantitative Result
            assign = s.wait_window("^Assign Calibration to Spectrum$", timeout=20)
            s.settle(1.0)
            ax, ay, _, _ = s.geometry(assign)
            s.click(ax + 59, ay + 45)  # the calibration, the list's first row
            s.settle(0.5)
            s.screenshot("the calibration chosen")
            s.click(ax + 435, ay + 341)  # Select
            question = s.wait_window("^Create Multi-Layer Quantitative Result$", timeout=20)
            s.settle(0.8)
            s.screenshot("the template's source offered")
            s.activate(question)
            s.key("alt+y")
            s.wait_window("^Create Multi-Layer Quantitative Result$", gone=True, timeout=10)
            s.settle(1.5)
            # Each analysis runs on a worker thread: the intensities are
            # there once Compute Results is enabled, and an analysis is over
            # once Abort Analysis is disabled again.
            check(not _quantitative_item_enabled(s, 1), "Compute Results is enabled before any intensity is there")
            _quantitative(s, 1)  # Determine Unknown Line Intensities
            s.settle(2.0)
            check(poll(lambda: _quantitative_item_enabled(s, 1) and not _quantitative_item_enabled(s, 2), 90.0, 0.5),
                  "the intensities were not determined")
            s.screenshot("intensities determined")
            _quantitative(s, 2)  # Compute Results
            s.settle(2.0)
            check(poll(lambda: not _quantitative_item_enabled(s, 2), 60.0, 0.5), "the computation does not end")
            s.screenshot("results computed")
            check(s.alive(), "the program ended after the computation")
            text = printed_pdf(s, "the result")
            flat = " ".join(text.split())
            for wanted in ("Velrix EDS Multi-Layer Quantitative Results", "Sample Name: unknown.eds",
                           "Multi-Layer Calibration: Au on Ni on Cu",
                           "Status: Success", "Layer Gold: the thickness", "outside the range of its standards"):
                check(wanted in flat, "the printed result lacks %r:\n%s" % (wanted, text))
            # The thicknesses printed are the unknown's, in nm, within 5 %.
            for layer, truth in (("Gold", 400.0), ("Nickel", 1500.0)):
                m = re.search(r"^\s*" + layer + r"\b.*?([0-9.]+)\s*(?:±|\+/-)\s*[0-9.]+\s*nm\s*$", text, re.M)
                check(m, "no thickness of the %s layer in nm is printed:\n%s" % (layer, text))
                check(abs(float(m.group(1)) - truth) <= 0.05 * truth,
                      "the %s layer is printed %s nm thick (%g nm made)" % (layer, m.group(1), truth))
