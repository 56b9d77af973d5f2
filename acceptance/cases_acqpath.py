# The acquisition path on the simulated spectrometer (run in cases.py's
# namespace): the instrument set up from the program's windows, a template
# with its tube and geometry in the description pages, a calibration with
# its standards measured one after another on the sample changer, and an
# unknown quantified with it.
import os
import re
import subprocess
import time
from pathlib import Path

# Three standards of known composition and an unknown, one a position.
ACQ_SAMPLES = """\
1 std-A Fe:70,Cr:20,Ni:10
2 std-B Fe:60,Cr:25,Ni:15
3 std-C Fe:78,Cr:14,Ni:8
4 unknown Fe:66,Cr:19,Ni:15
"""
ACQ_STANDARDS = [("std-A", ("70", "20", "10")), ("std-B", ("60", "25", "15")), ("std-C", ("78", "14", "8"))]
ACQ_UNKNOWN = {"Fe": 66.0, "Cr": 19.0, "Ni": 15.0}
# Ten times the photons of the standard instrument: its 10 s spectra hold
# about a million counts, enough for the unknown's majors within 2 %.
ACQ_FLUX = "10"
# The simulator's zero peak stands at channel 96: on its 20 keV range
# (4.8828 eV a channel) 0 keV lies 96.5 channel widths above the offset.
ACQ_OFFSET_EV = "-471.2"


def _start_simulator(home):
    """korvan-sim on a pseudo-terminal with the case's sample changer: the
    process and its device path."""
    samples = Path(home) / "samples.txt"
    samples.write_text(ACQ_SAMPLES)
    program = Path(os.environ.get("VELRIX_FIXTURE_DIR", "")) / "korvan-sim"
    check(program.exists(), "no simulator at %s" % program)
    sim = subprocess.Popen([str(program), "--samples", str(samples), "--flux", ACQ_FLUX], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
    pty = sim.stdout.readline().strip()
    check(pty.startswith("/dev/"), "the simulator printed no device: %r" % pty)
    return sim, pty


def _dialog(s, pattern):
    w = s.wait_window(pattern)
    s.settle()
    x, y, _, _ = s.geometry(w)
    return w, lambda dx, dy: s.click(x + dx, y + dy)


def _fill(s, at, where, text):
    at(*where)
    s.key("ctrl+a")
    s.xdotool("type", "--delay", "20", "--", text)
    time.sleep(0.2)


def _pick(s, at, where, downs):
    """The entry `downs` below the first of a drop-down list."""
    at(*where)
    s.settle(0.8)
    if downs:
        s.xdotool("key", "--delay", "20", *(["Down"] * downs))
    s.key("Return")
    s.settle(0.5)


def _next_page(s, steps):
    """The page `steps` to the right of the one in front of a property
    sheet, by the book's ctrl+Page_Down from a control of that page."""
    for _ in range(steps):
        s.key("ctrl+Next")
        s.settle(0.5)
    s.settle()


def _await_run_end(s, label, timeout=120):
    """The "Operation complete!" box of a run (titled by the run's
    document), acknowledged."""
    box = s.wait_window("^unnamed", timeout=timeout)
    s.screenshot(label)
    s.activate(box)
    s.key("Return")
    s.wait_window("^unnamed", gone=True)


def _no_save_question(s, label, seconds=2):
    """A run's document that closes at the run's end handed its spectra to
    the calibration or the result: it asks nothing about saving them."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        asking = [w for w in s.windows("^Velrix EDS$") if w != s.main]
        if asking:
            s.screenshot(label)
            s.activate(asking[-1])
            s.key("alt+n")
            check(False, "the %s window asked to save its spectrum" % label)
        time.sleep(0.3)


def _comm_log(s):
    return "\n".join(p.read_text(errors="replace") for p in (s.home / "Documents").glob("xrfinstruments_*.log"))


def _print_report(s):
    """The document in front printed to a PDF file, as text."""
    s.activate()
    pdf = printed_to_file(s, "print to file", timeout=90.0)
    return _run(["pdftotext", "-layout", str(pdf), "-"], timeout=30)


@case
def quantify_an_unknown_on_the_sample_changer():
    """A new user's way from the instrument to a quantified unknown on the
    simulated spectrometer: the line, the driver, the spectrometer, its
    energy scale, a tube spectrum, a template whose description pages hold
    the tube and the geometry, one spectrum acquired, an FP calibration of
    three analytes and three standards, Run Standards moving the changer to
    each standard's position in turn, the standards' intensities, and
    Acquire Results of the unknown at position 4, whose majors come out
    within 2 % of its composition."""
    with Session(ARGS.program, ARGS.artifacts, "quantify_an_unknown_on_the_sample_changer") as s:
        sim, pty = _start_simulator(s.home)
        try:
            _acquire_standards(s, pty)
            _quantify_unknown(s)
        finally:
            sim.terminate()
            sim.wait(5)


def _acquire_standards(s, pty):
    # Instrument Settings: ASRL1 leads to the simulator's line.
    s.menu("alt+a", "i")
    w, at = _dialog(s, "^Instrument Settings")
    at(63, 113)
    _fill(s, at, (178, 322), pty)
    at(434, 322)
    at(522, 397)
    s.wait_window("^Instrument Settings", gone=True)

    # Assign Drivers: the port's driver chosen by hand.
    s.menu("alt+a", "d")
    w, at = _dialog(s, "^Assign Instrument Drivers")
    at(150, 193)
    at(371, 297)
    w2, at2 = _dialog(s, "^Select Driver")
    at2(23, 84)
    at2(451, 24)
    s.wait_window("^Select Driver", gone=True)
    s.screenshot("driver assigned")
    at(371, 145)
    s.wait_window("^Assign Instrument Drivers", gone=True)

    # Setup Spectrometer: the source and the sample changer too, the tube
    # raised at a rate that reaches 30 kV and 0.5 mA in seconds.
    s.menu("alt+a", "s")
    w, at = _dialog(s, "^Spectrometer Settings")
    _pick(s, at, (140, 91), 1)
    _pick(s, at, (140, 292), 1)
    at(323, 91)
    w2, at2 = _dialog(s, "^Source Configuration")
    _fill(s, at2, (260, 69), "50")
    _fill(s, at2, (260, 103), "2")
    at2(260, 153)
    s.wait_window("^Source Configuration", gone=True)
    s.screenshot("spectrometer")
    at(340, 379)
    s.wait_window("^Spectrometer Settings", gone=True)

    # Setup Energy Calibration: the 20 keV range's offset.
    mx, my, _, _ = s.geometry(s.main)
    s.menu("alt+a")
    s.click(mx + 196, my + 87)
    w, at = _dialog(s, "^Energy Calibration")
    at(633, 49)
    s.settle()
    s.type("20")
    s.key("Return")
    at(380, 67)
    s.xdotool("type", "--delay", "20", "--", ACQ_OFFSET_EV)
    s.key("Return")
    s.screenshot("energy calibration")
    at(458, 262)
    s.wait_window("^Energy Calibration", gone=True)

    # Tools, Generate X-ray Tube Source Spectrum: the simulator's tube (Rh,
    # 30 kV, 0.5 mA, 125 um Be), saved with the user's source spectra.
    s.menu("alt+t")
    s.click(mx + 327, my + 114)
    w, at = _dialog(s, "^Generate Tube Spectrum")
    _pick(s, at, (200, 59), 44)
    _fill(s, at, (222, 23), "Rh 30 kV")
    _fill(s, at, (222, 129), "0.5")
    _fill(s, at, (222, 195), "0.0125")
    at(50, 367)
    s.wait_window("^Generate Tube Spectrum", gone=True)
    s.settle(1)
    folder = s.home / "Documents" / "Source Spectra"
    folder.mkdir(parents=True, exist_ok=True)
    s.activate()
    s.key("ctrl+s")
    s.wait_window("^Save As")
    s.settle()
    s.key("ctrl+a")
    s.type(str(folder / "rh30.ssp"))
    # The name field's completion may take the first Return.
    for _ in range(3):
        s.settle(0.8)
        s.key("Return")
        s.settle(0.8)
        if (folder / "rh30.ssp").exists():
            break
    check((folder / "rh30.ssp").exists(), "the tube spectrum was not saved")
    s.wait_window("^Save As", gone=True)
    s.menu("alt+f", "c")
    s.settle()

    # Edit Templates: a template of 10 s on the 20 keV range whose Source
    # page takes the tube spectrum and whose Optics page the simulator's
    # 45 degree geometry.
    s.menu("alt+a", "e")
    w, at = _dialog(s, "^Edit Acquisition Templates")
    at(463, 94)
    _fill(s, at, (150, 94), "Steel")
    _fill(s, at, (390, 172), "10")
    _fill(s, at, (390, 240), "20")
    # The description pages follow the Template page: Source, Detector,
    # Optics. The book's own keys move between them, wherever their tabs
    # stand and however wide their pictures make them.
    _next_page(s, 1)  # Source
    _pick(s, at, (380, 110), 2)
    s.screenshot("template source")
    _next_page(s, 2)  # Optics
    _fill(s, at, (450, 135), "45")
    _fill(s, at, (450, 170), "45")
    s.screenshot("template optics")
    at(555, 405)
    s.wait_window("^Edit Acquisition Templates", gone=True)

    # Acquire Spectrum: the spectrum of the sample in the beam; no position,
    # so the changer stays.
    s.menu("alt+a", "a")
    w, at = _dialog(s, "^Acquire Spectrum")
    at(555, 573)
    _await_run_end(s, "spectrum acquired")
    log = _comm_log(s)
    check("HV UP 30000" in log and "$SS" in log, "the run set no tube or read no spectrum")
    check("WriteString($SC " not in log, "a run without a position moved the changer")

    # Calibrations, View Calibrations; Edit, Add Calibration: "Steel FP",
    # fundamental parameters, the analytes Fe, Cr and Ni (the element
    # lists begin at H: Fe is 25 below F, the new analyte's element).
    # (With a spectrum in front the menu stands right of Quantitative; with
    # the calibrations in front, right of their Calibration menu.)
    s.click(mx + 451, my + 12)
    s.click(mx + 489, my + 37)
    s.settle(1)
    s.menu("alt+e")
    s.key("Return")
    s.settle(1)
    tree = lambda dx, dy: s.click(mx + dx, my + dy)  # noqa: E731
    tree(786, 316)
    s.settle(0.8)
    tree(621, 348)
    _fill(s, tree, (786, 174), "Steel FP")
    s.key("Tab")
    for name, downs in (("Fe", 17), ("Cr", 15), ("Ni", 19)):
        s.menu("alt+e")
        s.key("Return")
        s.settle(1.2)
        _pick(s, tree, (786, 210), downs)
        _fill(s, tree, (786, 174), name)
        s.key("Tab")
        s.settle(0.5)
    for name, cs in ACQ_STANDARDS:
        tree(101, 256)  # the Standards node
        s.settle(0.5)
        s.menu("alt+e")
        s.key("Down", "Down", "Return")
        s.settle(1.5)
        _fill(s, tree, (786, 174), name)
        s.key("Tab")
        for row, c in zip((330, 355, 380), cs):
            tree(591, row)
            s.settle(0.3)
            s.type(c)
            s.key("Return")
    s.screenshot("calibration")

    # The calibration's own copy of the template, Acquisition Templates >
    # Steel: 12 s instead of the stored template's 10 s. Run Standards
    # measures with what the user typed there.
    tree(31, 348)
    s.settle(0.8)
    tree(150, 371)
    s.settle(1.2)
    _fill(s, tree, (786, 209), "12")
    s.key("Tab")
    s.settle(0.5)
    s.screenshot("calibration template")

    # Calibrations, Run Standards...: a position for each standard, in the
    # order of the simulator's changer.
    s.click(mx + 350, my + 12)
    s.click(mx + 396, my + 62)
    w, at = _dialog(s, "^Sample Changer Configuration")
    # Position n holds the n-th standard, as in the simulator's changer.
    for downs in (0, 1, 2):
        at(623, 44)
        w2, at2 = _dialog(s, "^Standard Configuration")
        _pick(s, at2, (232, 184), downs)
        at2(334, 574)
        s.wait_window("^Standard Configuration", gone=True)
    s.screenshot("positions")
    before = len(_comm_log(s))
    at(461, 307)
    _await_run_end(s, "standards acquired")
    moves = [line.split("WriteString($SC ")[1].split(")")[0].strip()
             for line in _comm_log(s)[before:].splitlines() if "WriteString($SC " in line]
    check(moves == ["1", "2", "3"], "the changer moved to %s" % moves)
    times = re.findall(r"WriteString\(\$MT (\d+)", _comm_log(s)[before:])
    check(times == ["12000"] * 3, "the standards were measured for %s ms, not the calibration's 12 s" % times)


def _quantify_unknown(s):
    mx, my, _, _ = s.geometry(s.main)
    # The standards run's document closes once the run is over.
    _no_save_question(s, "standards run")

    # The standards' spectra: the template's peaks marked from the analytes
    # once, then each standard's line intensities from its own spectrum.
    tree = lambda dx, dy: s.click(mx + dx, my + dy)  # noqa: E731
    calibration_menu = lambda item: (tree(260, 12), s.settle(0.6), tree(364, item))  # noqa: E731
    tree(169, 85)  # the Calibrations tab
    s.settle(1)
    # Each standard's spectrum shows below it once the standard is opened.
    for expander, spectrum in ((279, 302), (325, 348), (371, 394)):
        tree(46, expander)
        s.settle(0.6)
        tree(115, spectrum)
        s.settle(1.2)
        if expander == 279:
            calibration_menu(88)  # Mark Standard Peaks from Analytes
            s.wait_window("^Mark Peaks in Standard Spectrum")
            s.key("Return")
            s.wait_window("^Mark Peaks in Standard Spectrum", gone=True)
            s.settle(1)
        calibration_menu(138)  # Set Standard Line Intensities
        s.settle(2)
    tree(100, 371)
    s.settle(1)
    s.screenshot("standard intensities")

    # Acquire Results: the unknown at position 4, for the calibration.
    s.menu("alt+a", "r")
    w, at = _dialog(s, "^Sample Changer Configuration")
    at(623, 44)
    w2, at2 = _dialog(s, "^Sample Configuration")
    _fill(s, at2, (240, 68), "4")
    s.key("Tab")
    _pick(s, at2, (240, 104), 1)  # Calibration: its one item is "Steel FP"
    _fill(s, at2, (230, 184), "unknown")
    s.screenshot("unknown's position")
    at2(334, 574)
    s.wait_window("^Sample Configuration", gone=True)
    before = len(_comm_log(s))
    at(461, 307)
    _await_run_end(s, "unknown acquired")
    check("WriteString($SC 4" in _comm_log(s)[before:], "the changer did not move to the unknown")
    _no_save_question(s, "unknown's run")
    s.screenshot("result")

    # The result, printed: each major within 2 % of the unknown's.
    report = _print_report(s)
    (s.artifacts / "report.txt").write_text(report)
    found = {}
    for line in report.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] in ACQ_UNKNOWN and words[-1] == "wt%":
            found[words[0]] = float(words[-2].split("\u00b1")[0])
    check(set(found) == set(ACQ_UNKNOWN), "the report gives %s" % found)
    errors = {el: found[el] / ACQ_UNKNOWN[el] - 1 for el in ACQ_UNKNOWN}
    (s.artifacts / "errors.txt").write_text(
        "".join("%s %.2f wt%% (%.2f): %+.2f %%\n" % (el, found[el], ACQ_UNKNOWN[el], 100 * e) for el, e in errors.items()))
    check(all(abs(e) <= 0.02 for e in errors.values()),
          "the unknown's majors are off: %s" % {el: "%+.1f %%" % (100 * e) for el, e in errors.items()})
