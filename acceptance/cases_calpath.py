# The quantitative path a lab user walks through the windows: an FP
# calibration built from a standard's spectrum in the calibration forms (its
# elements identified and marked, the standard's composition typed, its
# spectrum pasted and fitted, the tube's source spectrum generated and given
# to the acquisition template), an unknown analysed with it, the result
# exported and printed to PDF, and the PDF read back at its real size.
# Run in the namespace of cases.py (its helpers and @case).
import configparser as _configparser
import html as _html
import os
import shutil as _shutil
import tempfile as _tempfile

# The main window is placed and sized so that the forms' fields and the
# menus' items stand where this case clicks them.
_MAIN_GEOMETRY = (0, 0, 1400, 1000)

# Menu titles on the menu bar (x), per window kind, and the items' rows (y).
_MENU_Y = 32
_TOOLS_X, _CALIBRATION_X, _QUANT_X, _QUANT_RESULT_X, _FILE_X = 193, 261, 354, 352, 20


def _source_list_closed(s):
    """Whether the template Source form's list of source spectrum files,
    open below its field, has closed: its selected row's highlight is gone."""
    highlight = lambda r, g, b: b > 180 and r < 120 and g < 170  # noqa: E731
    return s.look().count((636, 222, 760, 96), highlight) < 200


def _steel(name, composition, seed, folder):
    """A spectrum of a steel of this composition, as the instrument's XML
    file with its live time and tube settings (the spectrum text has
    neither)."""
    tool = Path(os.environ.get("VELRIX_FIXTURE_DIR", Path(ARGS.program).resolve().parent)) / "make_spectrum"
    check(tool.exists(), "make_spectrum is not built among the test fixtures (%s)" % tool)
    text = Path(folder) / (name + ".txt")
    spec = ",".join("%s:%g" % kv for kv in composition.items())
    _run([str(tool), "custom", str(text), "--composition", spec, "--seed", str(seed)], timeout=60)
    lines = text.read_text().splitlines()
    gain = float(lines[1].split("\t")[1])
    offset = float(lines[2].split("\t")[1])
    counts = ";".join(l.strip() for l in lines[5:] if l.strip())
    out = Path(folder) / (name + ".dat")
    out.write_text(
        '<?xml version="1.0"?>\n<Data>\n<Items>\n<qwe0>\n<Sources>\n<Rh>\n<Type>35000</Type>\n<Phi>0</Phi>\n'
        "<Tilt>45</Tilt>\n<ActualVoltage>40</ActualVoltage>\n<ActualCurrent>1</ActualCurrent>\n</Rh>\n"
        "</Sources>\n<Detectors>\n<XFlash0>\n<Type>XFlashDetector</Type>\n<Phi>0</Phi>\n<Tilt>45</Tilt>\n"
        "<AcquisitionTime>100</AcquisitionTime>\n<LiveTime>100</LiveTime>\n<Gain>%g</Gain>\n<Offset>%g</Offset>\n"
        "<DetectorData>%s</DetectorData>\n</XFlash0>\n</Detectors>\n</qwe0>\n</Items>\n</Data>\n"
        % (gain, offset, counts))
    return out


def _menu_pick(s, menu_x, item_y, item_x=None):
    """A menu's item, by the mouse."""
    s.click(menu_x, _MENU_Y)
    s.settle(0.6)
    s.click(item_x or menu_x + 70, item_y)
    s.settle(0.8)


def _answer(s, title, keys=("Return",), timeout=15):
    window = s.wait_window(title, timeout=timeout)
    s.activate(window)
    s.key(*keys)
    s.wait_window(title, timeout=10, gone=True)


def _no_failure(s, label):
    s.screenshot(label)
    check(s.alive(), "the program ended at: " + label)
    for title in ("Analysis Failed", "Analysis failed"):
        check(not s.windows(title), "%s after: %s" % (title, label))


def _type_field(s, x, y, text):
    s.click(x, y)
    s.xdotool("click", "--repeat", "3", "1")
    s.type(text)


def _words(pdf):
    """The PDF's words with their boxes (points): pdftotext -bbox."""
    out = _run(["pdftotext", "-bbox", str(pdf), "-"], timeout=30)
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', out):
        words.append((m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4))))
    return words


@case
def fp_calibration_to_printed_result():
    """An FP calibration built in the windows from a standard's spectrum quantifies an unknown steel; the result
    is exported and printed to PDF, whose text reads the composition at the report's size."""
    with _tempfile.TemporaryDirectory(prefix="velrix-calpath-") as folder:
        _fp_calibration_to_printed_result(folder)


def _fp_calibration_to_printed_result(folder):
    # Stainless steels with their manganese: its K-alpha line lies about
    # 50 eV from chromium's K-beta, closer than the detector resolves, which
    # the result warns of.
    standard = {"Cr": 18.6, "Mn": 1.8, "Fe": 70.3, "Ni": 9.3}
    unknown = {"Cr": 17.8, "Mn": 1.6, "Fe": 70.0, "Ni": 10.6}
    ss304 = _steel("SS304", standard, 1, folder)
    ss321 = _steel("SS321", unknown, 4, folder)
    with Session(ARGS.program, ARGS.artifacts, "fp_calibration_to_printed_result", args=[ss304.name],
                 files=[ss304, ss321]) as s:
        x, y, w, h = _MAIN_GEOMETRY
        s.xdotool("windowmove", "--sync", s.main, x, y, check=False)
        s.xdotool("windowsize", "--sync", s.main, w, h, check=False)
        s.settle(1.0)
        wait_curve(s, "standard opened")

        # The standard's elements: the qualitative steps, then the element
        # boxes of Cr, Fe and Ni ticked in the results by element (their rows
        # read from the list's copy).
        for keys in (("alt+q", "b"), ("alt+q", "l"), ("alt+q", "f"), ("alt+q", "i")):
            s.menu(*keys)
            s.settle(2.5)
            _no_failure(s, "qualitative " + keys[1])
        s.click(60, 159)
        s.key("shift+End")
        s.click(60, 159, button=3)
        s.settle(0.8)
        s.key("Down", "Down", "Return")
        text = poll(lambda: clipboard(s) if "\t" in clipboard(s) else "", 5.0) or ""
        rows = [line.split("\t")[0] for line in text.splitlines()[2:] if line.strip()]
        for element in standard:
            check(element in rows, "Identify did not name %s: %s" % (element, rows))
            s.click(16, 159 + 22 * rows.index(element))
            s.settle(0.4)
        s.screenshot("elements marked")

        # Create Calibration: one analyte per marked element; named, FP.
        _menu_pick(s, _QUANT_X, 57)
        s.settle(2.0)
        s.screenshot("calibration created")
        _type_field(s, 1012, 193, "SteelFP")
        s.click(1012, 335)
        s.settle(0.8)
        s.click(722, 368)  # Fundamental Parameters
        s.settle(0.6)

        # A standard: its name and composition typed into its form.
        s.click(100, 206, button=3)
        s.settle(0.8)
        s.click(174, 222)  # Add Standard
        s.settle(1.2)
        _type_field(s, 1012, 193, "SS304")
        for row, element in enumerate(standard):
            s.click(752, 349 + 25 * row)
            s.type("%g" % standard[element])
            s.key("Return")
        s.screenshot("standard typed")

        # Its spectrum: copied in the spectrum's window, pasted into the
        # standard, marked from the analytes and fitted.
        s.click(59, 105)
        s.settle(1.0)
        s.click(900, 600)
        s.key("ctrl+c")
        s.settle(0.8)
        s.click(169, 105)
        s.settle(1.0)
        s.click(130, 229, button=3)
        s.settle(0.8)
        s.click(256, 372)  # Paste Spectrum into 'Default'
        s.settle(2.0)
        s.click(123, 252)
        s.settle(0.8)
        _menu_pick(s, _CALIBRATION_X, 108, 365)  # Mark Standard Peaks from Analytes
        _answer(s, "^Mark Peaks in Standard Spectrum$")
        s.settle(1.0)
        _menu_pick(s, _CALIBRATION_X, 158, 341)  # Set Standard Line Intensities
        s.settle(6.0)
        _no_failure(s, "standard fitted")

        # The tube's source spectrum, generated and saved: the save dialog
        # opens in the user's folder of source spectra.
        _menu_pick(s, _TOOLS_X, 134, 329)
        tube = s.wait_window("^Generate Tube Spectrum$")
        s.activate(tube)
        s.click(776, 365)
        s.type("Rh 40 kV")
        s.key("Tab")
        for _ in range(44):  # from H to Rh
            s.xdotool("key", "Down")
        _type_field(s, 776, 438, "40")
        _type_field(s, 776, 471, "1")
        s.screenshot("tube")
        s.click(610, 708)
        s.wait_window("^Generate Tube Spectrum$", gone=True)
        s.settle(2.0)
        s.key("ctrl+s")
        save = s.wait_window("^Save As$")
        s.activate(save)
        s.key("ctrl+a")
        s.type("Rh 40 kV.ssp")
        s.key("Return")
        s.wait_window("^Save As$", gone=True)
        sources = s.home / "Documents" / "Source Spectra"
        check(poll(lambda: (sources / "Rh 40 kV.ssp").exists(), 10.0),
              "the tube's spectrum was not saved into %s: %s" % (sources, list(s.home.rglob("*.ssp"))))

        # The acquisition template's source: the new file, from its list.
        s.click(169, 105)
        s.settle(1.0)
        s.click(140, 276)
        for k in ("shift+Right", "Right", "Down", "shift+Right", "Right", "Down"):
            s.key(k)
        s.click(121, 321)  # Source
        s.settle(1.0)
        s.click(1012, 237)
        s.settle(0.8)
        s.key("Down", "Down", "Return")
        # Under load the list can take its Return late, or lose it: a click
        # elsewhere while it stands open closes it without a choice.
        if not poll(lambda: _source_list_closed(s), 3.0):
            s.key("Return")
        check(poll(lambda: _source_list_closed(s), 5.0), "the template's Source Spectrum File list stays open")
        s.screenshot("template source")
        s.click(121, 346)  # Optics: the source form's entries are taken
        s.settle(1.0)

        # The unknown: opened, a quantitative result made with the stored
        # calibration, its intensities determined and its result computed.
        s.key("ctrl+o")
        opened = s.wait_window("^Open$")
        s.activate(opened)
        s.type(str(s.work / ss321.name))
        s.key("Return")
        s.wait_window("^Open$", gone=True)
        s.settle(2.0)
        _menu_pick(s, _QUANT_X, 82, 428)  # Create Quantitative Result...
        assign = s.wait_window("^Assign Calibration to Spectrum$")
        s.activate(assign)
        s.settle(0.5)
        s.click(540, 400)
        s.click(886, 696)  # Select
        s.settle(1.0)
        if s.windows("^Create Quantitative Result$"):
            # The imported spectrum takes the template's source.
            _answer(s, "^Create Quantitative Result$")
        s.settle(2.0)
        _menu_pick(s, _QUANT_RESULT_X, 57, 450)  # Determine Unknown Line Intensities
        s.settle(5.0)
        _no_failure(s, "intensities determined")
        _menu_pick(s, _QUANT_RESULT_X, 82, 450)  # Compute Results
        s.settle(5.0)
        _no_failure(s, "result computed")

        # Exported as the results INI.
        _menu_pick(s, _FILE_X, 157, 64)  # Save As...
        save = s.wait_window("^Save As$")
        s.activate(save)
        sx, sy, sw, sh = s.geometry(save)
        # The file type's list stands at the dialog's foot, right; the name
        # field at its head.
        s.click(sx + sw - 180, sy + sh - 73)
        s.settle(0.6)
        s.key("Down", "Return")
        s.settle(0.6)
        s.screenshot("results INI chosen")
        s.click(sx + sw // 2, sy + 29)
        s.key("ctrl+a")
        s.type("SS321 result")
        s.key("Return")
        s.wait_window("^Save As$", gone=True)
        ini = s.work / "SS321 result.ini"
        check(poll(ini.exists, 10.0), "no results INI was written: %s" % list(s.work.iterdir()))
        results = _configparser.ConfigParser()
        results.optionxform = str
        results.read_string(ini.read_text())
        found = {}
        for section in results.sections():
            if section.startswith("Layer 0 Analyte"):
                found[results[section]["Analyte Name"]] = float(results[section]["Analyte C (wt%)"])
        print("unknown:", found)
        for element, truth in unknown.items():
            check(element in found, "the INI has no %s: %s" % (element, found))
            check(abs(found[element] - truth) < 0.1 * truth,
                  "%s: %.3g wt%% computed, %.3g wt%% made" % (element, found[element], truth))

        # Printed to PDF through the toolkit's print dialog.
        pdf = printed_to_file(s, "the result: print to file", timeout=90.0)
        _shutil.copy(pdf, s.artifacts / "result.pdf")
        words = _words(pdf)
        texts = [w[0] for w in words]
        check("SteelFP" in texts, "the report names no calibration: %s" % texts[:40])
        check(texts.count("Page") == 1, "the page is numbered %d times" % texts.count("Page"))
        # The report's smallest text, its head and foot, is 8 points: a
        # word's box is as high as its font's size.
        heights = sorted(w[4] - w[2] for w in words)
        check(heights and heights[0] > 7.9, "printed text is %.3g pt high" % (heights[0] if heights else 0))
        foot = [w[4] - w[2] for w in words if w[0] == "Page"]
        check(foot and abs(foot[0] - 8.0) < 0.1, "the page's foot is %s pt high, not 8" % foot)
        # The result table: each element, its intensity in the calibration's
        # unit, its concentration as computed.
        line = " ".join(texts)
        check("(keV\u00b7cps)" in line, "the printed intensities name no unit of an area: %s" % line)
        for element in unknown:
            check(element in texts, "the printed table has no %s" % element)
        fe = "%.2f" % found["Fe"]
        check(any(t.startswith(fe[:4]) for t in texts), "the printed Fe does not read %s: %s" % (fe, line))
        # The sample is named after the unknown's file; below the table stand
        # the result's total, iterations, status and every warning, as the
        # INI gives them.
        printed = _html.unescape(line)
        head = lambda key: results.get("Quantitative Results", key, raw=True)  # noqa: E731
        flat = lambda text: " ".join(text.split())  # noqa: E731
        check("Sample Name: SS321" in printed, "the printed sample is not named after its file: %s" % printed)
        for text in ("Total Concentration (wt%%): %s" % head("Total Concentration (wt%)"),
                     "Iterations: " + head("Iterations"), "Status: " + flat(head("Error"))):
            check(text in printed, "the printout lacks %r: %s" % (text, printed))
        warnings = [head("Warning %d" % i) for i in range(int(head("Number of Warnings")))]
        print("warnings:", warnings)
        check(any(w.startswith("Mn: ") for w in warnings), "no warning of the Mn line beside Cr's: %s" % warnings)
        for warning in warnings:
            check(flat(warning) in printed, "the printout lacks the warning %r: %s" % (warning, printed))
        if not warnings:
            check("Warnings: None" in printed, "the printout does not say there are no warnings: %s" % printed)


@case
def printed_spectrum_text_at_its_size():
    """A spectrum printed to PDF through the print dialog draws every text, the graph's included, at the size in
    points its settings give (whole points by default), to a dot of the printer."""
    with session("printed_spectrum_text_at_its_size", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        pdf = printed_to_file(s, "print to file", timeout=90.0)
        _shutil.copy(pdf, s.artifacts / "spectrum.pdf")
        words = _words(pdf)
        check(any(t.isdigit() for t, *_ in words), "the page has no graduation numbers")
        # A word's box is as high as its font's size, as wide for the turned
        # title (a word of three letters or more is wider than high); a dot
        # of the toolkit's 300 dpi page is 0.24 points.
        sizes = [(t, min(x1 - x0, y1 - y0) if len(t) >= 3 else y1 - y0) for t, x0, y0, x1, y1 in words]
        off = [(t, round(size, 2)) for t, size in sizes if abs(size - round(size)) > 0.125]
        check(not off, "text printed off its size in points: %s" % off[:12])
