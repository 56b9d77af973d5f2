#!/usr/bin/env python3
"""The acceptance cases: the built program as a user meets it.

Each case starts the program on a display of its own (velrixui.Session),
works it with the keyboard and mouse through the X server, and checks what
it can by state (windows and their titles, files written, the clipboard)
and the rest by screenshots (curve pixels in the plot area). Screenshots of
every step land in the artifacts folder.

Usage: cases.py --program PATH --data DIR --artifacts DIR CASE
"""
import argparse
import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from velrixui import Failure, Session, _run  # noqa: E402

CASES = {}
ARGS = None


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def check(condition, message):
    if not condition:
        raise Failure(message)


SPECTRA = {
    "thin-standard.txt": "spectrum text",
    "thin-standard-artax.txt": "Artax text",
    "thin-standard.dat": "XML",
    "thin-standard.spc": "Kepler",
}


def data(name):
    return Path(ARGS.data) / name


def session(name, *files, open_first=True):
    """The program, started with the first file given (if any) on its command line."""
    copied = [data(f) for f in files]
    args = [copied[0].name] if files and open_first else []
    return Session(ARGS.program, ARGS.artifacts, name, args=args, files=copied)


# --- What a screenshot shows ------------------------------------------------------

def window_box(shot):
    """The main window's client area in a screenshot: the screen is black
    around it, and its client starts below the window manager's title bar
    with the menu bar's light grey."""
    w, h = shot.width, shot.height
    rows = [y for y in range(h) if shot.pixel(w // 2, y) != (0, 0, 0)]
    cols = [x for x in range(w) if shot.pixel(x, rows[len(rows) // 2]) != (0, 0, 0)]
    check(rows and cols, "no window is shown")
    left, right, top, bottom = cols[0], cols[-1], rows[0], rows[-1]
    x = left + 10
    client = next((y for y in range(top, top + 60) if min(shot.pixel(x, y)) >= 236), top + 20)
    return left + 1, client, right - left - 1, bottom - client - 2


def client_rect(s, shot=None):
    """The spectrum window's area: below the main window's menu bar, toolbar
    and the tab of the spectrum window, above its status bar."""
    x, y, w, h = window_box(shot or s.screenshot("layout"))
    return x + 2, y + 105, w - 4, h - 105 - 30


def toolbar_band(shot):
    x, y, w, h = window_box(shot)
    return x + 2, y + 27, w - 4, 38


def is_curve(r, g, b):
    # The spectrum is drawn in black on white; the grid is light grey.
    return r + g + b < 150


def is_white(r, g, b):
    return r > 245 and g > 245 and b > 245


def plot_area(s, shot):
    """The inside of the plot: right of the count axis and above the energy
    axis (the leftmost column and lowest row drawn over most of their length)."""
    x0, y0, w, h = client_rect(s, shot)

    def axis(r, g, b):  # the axes are drawn in red
        return r > 200 and g < 60 and b < 60

    axis_x = next((x for x in range(x0, x0 + w * 3 // 4)
                   if sum(1 for y in range(y0, y0 + h, 3) if axis(*shot.pixel(x, y))) > h // 12), None)
    check(axis_x is not None, "no count axis is drawn")
    axis_y = next((y for y in range(y0 + h - 1, y0 + h // 2, -1)
                   if sum(1 for x in range(axis_x, x0 + w, 3) if axis(*shot.pixel(x, y))) > (x0 + w - axis_x) // 12),
                  None)
    check(axis_y is not None, "no energy axis is drawn")
    top = y0 + 12
    return axis_x + 4, top, x0 + w - 14 - axis_x - 4, axis_y - 3 - top


def curve_pixels(s, label, rect=None):
    shot = s.screenshot(label)
    return shot.count(rect or plot_area(s, shot), is_curve), shot


def curve_columns(shot, rect):
    """The x positions (within rect) whose column holds curve pixels."""
    x0, y0, w, h = rect
    return [x for x in range(x0, x0 + w) if any(is_curve(*shot.pixel(x, y)) for y in range(y0, y0 + h, 2))]


def coloured(r, g, b):
    """What marks, fills and patterns draw: neither white, grey nor black."""
    return max(r, g, b) - min(r, g, b) > 60


def wait_curve(s, label, timeout=60):
    deadline = time.time() + timeout
    while True:
        shot = s.screenshot(label)
        try:
            rect = plot_area(s, shot)
            n = shot.count(rect, is_curve)
            if n > 300:
                return n, shot, rect
        except Failure:
            n = 0
        if time.time() > deadline:
            raise Failure("%s: the graph shows no curve (%d curve pixels)" % (label, n))
        time.sleep(1.0)


def clipboard(s):
    return _run(["xclip", "-o", "-selection", "clipboard"], env=s.env, check=False, timeout=10)


def spectrum_window_opened(s, stem):
    """Waits until the spectrum window has drawn its curve."""
    del stem
    return wait_curve(s, "opened")


# --- Cases ---------------------------------------------------------------------------

@case
def open_formats():
    """Each import format, given on the command line as a user would, opens a window that draws the curve."""
    for name, kind in SPECTRA.items():
        with session("open_formats-" + name.replace(".", "_"), name) as s:
            wait_curve(s, "opened " + kind)
            check(not s.windows("couldn't be determined|could not be opened|Unable to open"),
                  "%s: an error message is shown" % name)


@case
def open_by_dialog():
    """File Open with the default file type opens a spectrum text by its content."""
    with session("open_by_dialog", "thin-standard.txt", open_first=False) as s:
        s.key("ctrl+o")
        dialog = s.wait_window("^Open$")
        s.key("ctrl+l")
        s.type(str(s.work / "thin-standard.txt"))
        s.key("Return")
        s.wait_window("^Open$", gone=True)
        wait_curve(s, "opened by the dialog")
        del dialog


def mark_peak_at_top(s, shot, rect, fraction):
    """Ctrl+click at the given fraction across the curve's span, on the curve."""
    x = rect[0] + int(rect[2] * fraction)
    ys = [y for y in range(rect[1], rect[1] + rect[3]) if is_curve(*shot.pixel(x, y))]
    y = (min(ys) if ys else rect[1] + rect[3] // 2) + 3
    s.click(x, y, modifier="ctrl")
    return x


RED = coloured
DARK = lambda r, g, b: r + g + b < 250  # noqa: E731

# Toolbar buttons from the left (separators not counted).
FITTED_PEAKS_BUTTON = 16


def toolbar_button(s, index):
    shot = s.screenshot("toolbar")
    band = toolbar_band(shot)
    buttons = toolbar_buttons(shot, band)
    check(len(buttons) > index, "the toolbar shows %d buttons" % len(buttons))
    left, right = buttons[index]
    return (left + right) // 2, band[1] + band[3] // 2


@case
def mark_fit_and_read_table():
    """Ctrl+click marks peaks, Fit Marked Peaks fits them, and the fitted table fills."""
    with session("mark_fit", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        n, shot = curve_pixels(s, "before marking")
        rect = plot_area(s, shot)
        before = shot.count(rect, RED)
        for fraction in (0.296, 0.323):
            mark_peak_at_top(s, shot, rect, fraction)
        _, marked = curve_pixels(s, "two peaks marked")
        after = marked.count(rect, RED)
        check(after > before, "Ctrl+click marked no peak (marker pixels %d -> %d)" % (before, after))
        s.click(*toolbar_button(s, FITTED_PEAKS_BUTTON))
        s.settle(1.0)
        unfitted = s.screenshot("fitted peaks pane before the fit")
        s.menu("alt+q", "f")  # Qualitative, Fit Marked Peaks
        s.settle(4.0)
        check(s.alive(), "the program ended during the fit")
        fitted = s.screenshot("fitted peaks pane after the fit")
        client = client_rect(s, fitted)
        lower = (client[0], client[1] + client[3] // 2, client[2], client[3] // 2)
        check(fitted.count(lower, DARK) > unfitted.count(lower, DARK) + 200,
              "the fitted peaks table shows no results after the fit")


@case
def identify_then_keep_marking():
    """After Identify Patterns opens its pane, the graph still answers Ctrl+click."""
    with session("identify_then_mark", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        s.menu("alt+q", "p")  # Qualitative, Identify Patterns
        s.settle(3.0)
        n, shot = curve_pixels(s, "patterns identified")
        rect = plot_area(s, shot)
        before = shot.count(rect, RED)
        mark_peak_at_top(s, shot, rect, 0.323)
        _, marked = curve_pixels(s, "marked after identify")
        check(marked.count(rect, RED) > before, "after Identify Patterns, Ctrl+click marks no peak")


@case
def zoom_and_back():
    """A rubber band zooms into the energy axis; the right button steps back out."""
    with session("zoom", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        n, shot = curve_pixels(s, "full range")
        rect = plot_area(s, shot)
        full = len(curve_columns(shot, rect))
        s.drag((rect[0] + rect[2] // 3, rect[1] + 5), (rect[0] + rect[2] // 2, rect[1] + rect[3] - 5))
        m, zoomed = curve_pixels(s, "zoomed")
        check(m > 300, "nothing is drawn after the zoom")
        check(zoomed.data != shot.data, "the rubber band did not zoom")
        s.click(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2, button=3)
        k, back = curve_pixels(s, "back out")
        check(len(curve_columns(back, rect)) >= full * 0.9, "the right button did not step back out")


@case
def graph_context_menu():
    """The right button beside the plot opens the graph's menu, whose Properties... opens the spectrum's sheet."""
    with session("context_menu", "thin-standard.txt") as s:
        _, shot, rect = spectrum_window_opened(s, "thin-standard")
        s.click(rect[0] - 25, rect[1] + rect[3] // 2, button=3)
        s.settle(0.8)
        s.screenshot("context menu")
        s.key("Down", "Down", "Down", "Down", "Down", "Return")
        sheet = s.wait_window("Spectrum Properties")
        s.screenshot("properties")
        s.activate(sheet)
        s.key("Escape")
        s.wait_window("Spectrum Properties", gone=True)


def printed_to_file(s, shot="print to file", timeout=60.0):
    """File Print (Ctrl+P) in the window in front, to the toolkit's "Print to
    File" (there is no other printer here: the first row below its printer
    list's header); the PDF file written, once whole (the toolkit has closed
    it: it ends with the PDF trailer)."""
    s.key("ctrl+p")
    dialog = s.wait_window("^Print$", timeout=30)
    s.settle(1.5)
    x, y, _, _ = s.geometry(dialog)
    s.click(x + 80, y + 88)
    s.settle(1.0)
    s.screenshot(shot)
    s.key("alt+p")
    s.wait_window("^Print$", timeout=30, gone=True)
    found = []

    def whole():
        found[:] = list(s.home.rglob("*.pdf"))
        return found and found[0].read_bytes().rstrip().endswith(b"%%EOF")

    check(poll(whole, timeout, step=0.5), "%s: printing wrote no whole PDF file" % shot)
    return found[0]


@case
def print_to_pdf():
    """File Print, to a PDF file, writes the page."""
    with session("print_pdf", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        pdf = printed_to_file(s, "print to file chosen")
        check(pdf.read_bytes().startswith(b"%PDF"), "%s is not a whole PDF file" % pdf.name)
        page = s.artifacts / "page.png"
        if _run(["which", "pdftoppm"], check=False).strip():
            _run(["pdftoppm", "-png", "-r", "50", "-singlefile", str(pdf), str(page.with_suffix(""))], timeout=60)
        else:
            _run(["convert", "-density", "50", str(pdf) + "[0]", str(page)], timeout=60, check=False)
        if page.exists():
            from velrixui import Image
            picture = Image(page)
            check(picture.count((0, 0, picture.width, picture.height), is_curve) > 300,
                  "the printed page shows no spectrum")


def runs_of(flags, shortest, origin):
    """The runs of true flags at least `shortest` long, as (first, last)
    positions counted from origin."""
    runs, start = [], None
    for i, on in enumerate(list(flags) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if i - start >= shortest:
                runs.append((origin + start, origin + i - 1))
            start = None
    return runs


def toolbar_buttons(shot, band):
    """The centres of the toolbar's buttons in a band of the screenshot:
    runs of columns holding picture pixels (separators, a pixel or two wide,
    are left out)."""
    x0, y0, w, h = band
    background = shot.pixel(x0 + w - 3, y0 + h // 2)
    def differs(p):
        return sum(abs(a - b) for a, b in zip(p, background)) > 40
    columns = [any(differs(shot.pixel(x, y)) for y in range(y0, y0 + h)) for x in range(x0, x0 + w)]
    return runs_of(columns, 8, x0)


def blank_squares(shot, band):
    """Pure white 16 x 16 squares: what a button without its picture shows."""
    x0, y0, w, h = band
    found = []
    for y in range(y0, y0 + h - 15):
        x = x0
        while x < x0 + w - 15:
            if all(shot.pixel(x + dx, y + dy) == (255, 255, 255) for dy in range(0, 16, 3) for dx in range(0, 16, 3)):
                found.append((x, y))
                x += 16
            else:
                x += 1
    return found


@case
def toolbar_pictures_and_tips():
    """Every toolbar button shows a picture (no blank square) and a tool tip."""
    with session("toolbar", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        s.move(5, 900)
        shot = s.screenshot("toolbar")
        band = toolbar_band(shot)
        check(not blank_squares(shot, band), "blank toolbar buttons at %s" % blank_squares(shot, band)[:5])
        buttons = toolbar_buttons(shot, band)
        check(len(buttons) >= 19, "only %d toolbar buttons show a picture: %s" % (len(buttons), buttons))
        def shown():
            return set(s.xdotool("search", "--onlyvisible", "--name", ".*", check=False).split())

        baseline = shown()
        without_tip = []
        for left, right in buttons:
            # A loaded machine can be slow to show a tip: the pointer comes
            # to the button a second time before it counts as without one.
            tipped = False
            for _ in range(2):
                s.move((left + right) // 2, band[1] + band[3] // 2)
                deadline = time.time() + 5.0
                while time.time() < deadline and not (shown() - baseline):
                    time.sleep(0.3)
                tipped = bool(shown() - baseline)
                # Away from the toolbar until the tip is gone again.
                s.move((left + right) // 2, band[1] + 300)
                deadline = time.time() + 5.0
                while time.time() < deadline and shown() - baseline:
                    time.sleep(0.3)
                if tipped:
                    break
            if not tipped:
                without_tip.append((left + right) // 2)
        s.screenshot("after the tips")
        check(not without_tip, "toolbar buttons at x = %s show no tool tip" % without_tip)


def stored_toolbar(s):
    """The toolbar layout stored for the user (None when none is stored)."""
    found = re.findall(r'^"Toolbar"="([^"]*)"', (s.home / "config" / "user.reg").read_text(), re.M)
    return found[-1] if found else None


def toolbar_picture(s, label):
    """The toolbar band as the screen shows it, with the pointer away."""
    s.move(5, 1150)
    s.settle(0.8)
    shot = s.screenshot(label)
    x, y, w, h = toolbar_band(shot)
    return shot, [shot.row(r, x, x + w) for r in range(y, y + h)]


# Customize Toolbar's controls, from its client area's corner: the rows of
# its two lists (23 pixels apart) and its buttons.
CUSTOMIZE_ROWS = {"available": (80, 41), "toolbar": (440, 41)}
CUSTOMIZE_BUTTONS = {"add": (314, 56), "remove": (314, 94), "default": (314, 262)}


def customize_toolbar(s, label, *steps):
    """View, Customize Toolbar; each step clicks a row of a list ("toolbar",
    0) or a button ("remove"); then OK."""
    s.menu("alt+v", "c")
    dialog = s.wait_window("^Customize Toolbar$")
    s.activate(dialog)
    s.settle(0.5)
    x, y, _, _ = s.geometry(dialog)
    for step in steps:
        if isinstance(step, tuple):
            dx, dy = CUSTOMIZE_ROWS[step[0]]
            s.click(x + dx, y + dy + 23 * step[1])
        else:
            s.click(x + CUSTOMIZE_BUTTONS[step][0], y + CUSTOMIZE_BUTTONS[step][1])
    s.screenshot(label)
    s.key("alt+o")
    s.wait_window("^Customize Toolbar$", gone=True)
    s.settle(0.5)


@case
def customize_toolbar_and_restart():
    """In the main window without a document, Customize Toolbar lists the
    toolbar's buttons: two are removed and one added back, and after a
    restart the toolbar shows that layout; emptied, it is brought back by
    Default in the same dialog."""
    with session("customize_toolbar") as s:
        _, start = toolbar_picture(s, "the toolbar at start")
        s.menu("alt+v", "c")
        dialog = s.wait_window("^Customize Toolbar$")
        # Opening the dialog stored the layout shown: the program's own
        # buttons (negative command numbers) are listed and kept.
        default = stored_toolbar(s)
        check(default and len([c for c in default.split(",") if c != "0"]) >= 15,
              "the layout stored on opening Customize Toolbar is %r" % default)
        s.activate(dialog)
        s.key("Escape")
        s.wait_window("^Customize Toolbar$", gone=True)
        # The first two buttons off (New, then Open); then the first
        # available button (New, the row after "Separator") back in, before
        # the first toolbar button.
        customize_toolbar(s, "two removed and one added", ("toolbar", 0), "remove", "remove", ("available", 1), "add")
        edited = stored_toolbar(s)
        buttons = lambda layout: [c for c in layout.split(",") if c != "0"]  # noqa: E731
        check(len(buttons(edited)) == len(buttons(default)) - 1 and edited != default,
              "Customize Toolbar stored %r from %r" % (edited, default))
        shot, before = toolbar_picture(s, "the toolbar customised")
        check(before != start, "the toolbar looks as before its customisation")
        # Restart: the toolbar shows the same layout.
        s.activate()
        s.key("alt+f", "x")
        s.app.wait(30)
        s._start_program([])
        _, after = toolbar_picture(s, "the toolbar after a restart")
        check(after == before, "after a restart the toolbar is not the one customised")
        # Emptied, then Default brings the program's layout back.
        customize_toolbar(s, "toolbar emptied", ("toolbar", 0), *(["remove"] * 30))
        check(stored_toolbar(s) == "", "an emptied toolbar stored %r" % stored_toolbar(s))
        shot, emptied = toolbar_picture(s, "the toolbar emptied")
        # (The band then crosses the window's border lines, which run its
        # whole width: a button is a picture's width.)
        pictures = [b for b in toolbar_buttons(shot, toolbar_band(shot)) if b[1] - b[0] < 40]
        check(not pictures, "the emptied toolbar still shows buttons at %s" % pictures)
        customize_toolbar(s, "default chosen", "default")
        check(stored_toolbar(s) == default, "Default stored %r, not %r" % (stored_toolbar(s), default))
        _, back = toolbar_picture(s, "the toolbar back to its default")
        check(back == start, "Default did not bring back the toolbar of the start")


@case
def status_position():
    """The status bar shows the position under the mouse, each reading drawn over a clean pane."""
    with session("status", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        n, shot = curve_pixels(s, "before")
        rect = plot_area(s, shot)
        x, y, w, h = window_box(shot)
        bar = (x, y + h - 26, w, 24)

        def pane_at(px, label):
            s.move(px, rect[1] + rect[3] // 2)
            s.settle(0.6)
            shot = s.screenshot(label)
            x0, y0, bw, bh = bar
            return [shot.pixel(xx, yy) for yy in range(y0, y0 + bh) for xx in range(x0, x0 + bw)]

        first = pane_at(rect[0] + rect[2] // 4, "first position")
        pane_at(rect[0] + rect[2] * 3 // 4, "second position")
        again = pane_at(rect[0] + rect[2] // 4, "first position again")
        check(first == again, "the status bar shows leftovers of an earlier reading")
        check(len(set(first)) > 2, "the status bar shows no position")


@case
def menus_eds_window():
    """The spectrum window's menus reach Mark Area, Open Overlay and Remove Background."""
    with session("menus_eds", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        n, shot = curve_pixels(s, "before")
        rect = plot_area(s, shot)
        # Edit, Shift Key, Mark Area; then a Shift drag fills an area.
        s.menu("alt+e", "s", "a")
        s.move(rect[0] + int(rect[2] * 0.33), rect[1] + rect[3] // 2)
        s.xdotool("keydown", "shift")
        s.drag((rect[0] + int(rect[2] * 0.33), rect[1] + rect[3] // 2), (rect[0] + int(rect[2] * 0.40), rect[1] + rect[3] // 2))
        s.xdotool("keyup", "shift")
        filled = s.screenshot("area marked")
        check(filled.count(rect, lambda r, g, b: (r, g, b) != (255, 255, 255)) >
              shot.count(rect, lambda r, g, b: (r, g, b) != (255, 255, 255)) + 100,
              "Mark Area and a Shift drag filled no area")
        # File, Open Overlay... opens a file dialog.
        windows = set(s.windows(".+"))
        s.menu("alt+f", "v")
        s.settle(1.5)
        s.screenshot("open overlay")
        opened = set(s.windows(".+")) - windows
        check(opened, "File, Open Overlay... opened no dialog")
        s.key("Escape")
        s.settle(0.8)
        # Qualitative, Fit Background then Remove Background change the curve.
        s.menu("alt+q", "b")
        s.settle(1.5)
        _, fitted = curve_pixels(s, "background fitted")
        s.menu("alt+q", "r")
        s.settle(1.5)
        _, removed = curve_pixels(s, "background removed")
        check(removed.data != fitted.data, "Remove Background changed nothing")


@case
def copy_spectrum():
    """Edit Copy puts the spectrum on the clipboard as spectrum text."""
    with session("copy", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        s.activate()
        s.key("ctrl+c")
        s.settle(1.0)
        text = clipboard(s)
        check(text.startswith("X-ray Fluorescence EDS Spectrum"), "the clipboard holds no spectrum text: %r" % text[:80])
        counts = [line for line in text.splitlines()[5:] if line.strip()]
        check(len(counts) == 4096, "the copied spectrum has %d channels, not 4096" % len(counts))


@case
def locate_peaks():
    """Qualitative, Locate Peaks marks the peaks of the spectrum."""
    with session("locate", "thin-standard.txt") as s:
        spectrum_window_opened(s, "thin-standard")
        n, shot = curve_pixels(s, "before")
        rect = plot_area(s, shot)
        before = shot.count(rect, RED)
        s.menu("alt+q", "l")
        s.settle(1.5)
        _, after = curve_pixels(s, "peaks located")
        check(after.count(rect, RED) > before + 50, "Locate Peaks marked no peaks")


@case
def help_pages():
    """Every help page a window of the program names is installed in the program's help folder."""
    import re
    help_folder = Path(ARGS.program).resolve().parent / "help"
    top = Path(__file__).resolve().parent.parent
    named = set()
    for folder in ("main", "base", "framework", "modules", "instruments"):
        for source in (top / folder).rglob("src/*.cpp"):
            named.update(re.findall(r'"([A-Za-z_0-9]+\.htm)"', source.read_text(errors="replace")))
    check(len(named) > 20, "the sources name only %d help pages" % len(named))
    missing = sorted(p for p in named | {"index.htm"} if not (help_folder / p).is_file())
    check(not missing, "help pages named but not installed: %s" % ", ".join(missing))
    for page in help_folder.glob("*.htm"):
        text = page.read_text()
        check("<title>" in text and "<script" not in text.lower(), "%s is not a plain help page" % page.name)
        # The pages lead to each other: every page a page names is there.
        broken = sorted(set(t for t in re.findall(r'href="([^":#]+\.htm)"', text) if not (help_folder / t).is_file()))
        check(not broken, "%s leads to pages that are not installed: %s" % (page.name, ", ".join(broken)))


def wait_page(s, name, seen=0, timeout=20):
    """Waits until the program has handed the help page `name` to the
    browser (after the first `seen` pages)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        pages = s.browsed_pages()[seen:]
        if any(page.endswith("/" + name) for page in pages):
            return
        time.sleep(0.3)
    raise Failure("the help page %s was not shown (shown: %s)" % (name, s.browsed_pages()))


@case
def help_commands():
    """F1 shows the help of the active window (the contents page without
    one); Shift+F1 and a click on a window show that window's help."""
    with session("help_commands") as s:
        s.activate()
        s.key("F1")
        wait_page(s, "index.htm")
    with session("help_commands_graph", "thin-standard.txt") as s:
        _, shot, rect = wait_curve(s, "opened")
        centre = (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        s.click(*centre)
        seen = len(s.browsed_pages())
        s.key("F1")
        wait_page(s, "Spectrum_Graph.htm", seen)
        seen = len(s.browsed_pages())
        s.key("shift+F1")
        s.settle(0.8)
        s.click(*centre)
        wait_page(s, "Spectrum_Graph.htm", seen)
        # Inside a dialog (Edit, Properties...): F1 shows the page its Help
        # button shows, and so does Shift+F1 with a click in the dialog.
        before = s.windows(".+")
        s.menu("alt+e", "r")
        dialog = poll(lambda: new_windows(s, before), 10.0)
        check(dialog, "Edit, Properties... opened no dialog")
        x, y, w, h = s.geometry(dialog[0])
        s.activate(dialog[0])
        seen = len(s.browsed_pages())
        s.key("F1")
        check(poll(lambda: s.browsed_pages()[seen:], 10.0), "F1 in the dialog showed no help page")
        page = s.browsed_pages()[seen].rsplit("/", 1)[-1]
        check(page != "index.htm", "F1 in the dialog showed the contents page, not the dialog's")
        seen = len(s.browsed_pages())
        s.activate(dialog[0])
        s.key("shift+F1")
        s.settle(0.8)
        s.click(x + w // 2, y + h // 3)
        wait_page(s, page, seen)


# --- Walking the menus ---------------------------------------------------------------

def selected(r, g, b):
    """The highlight of the menu item under the keyboard (Adwaita's blue)."""
    return b > 170 and r < 130 and 100 < g < 190 and b - r > 80


def changed_box(a, b, top=0, bottom=None):
    """The bounding box (x, y, w, h) of what differs between two screenshots
    between the given rows, or None."""
    bottom = a.height if bottom is None else bottom
    out = _run(["convert", str(a.path), str(b.path), "-compose", "difference", "-composite", "-crop",
                "%dx%d+0+%d" % (a.width, bottom - top, top), "+repage", "-threshold", "3%", "-trim",
                "-format", "%w %h %X %Y", "info:-"], check=False).split()
    if len(out) < 4:
        return None
    w, h, x, y = int(out[0]), int(out[1]), int(out[2]), int(out[3])
    if w <= 1 and h <= 1:
        return None
    return x, y + top, w, h


def highlight(shot, box):
    """The rows (first, last) of the highlighted item inside an open menu."""
    x0, y0, w, h = box
    rows = [y for y in range(y0, y0 + h) if sum(1 for x in range(x0, x0 + w, 4) if selected(*shot.pixel(x, y))) > w // 16]
    return (rows[0], rows[-1]) if rows else None


def text_rows(shot, box):
    """The item rows of an open menu: bands of rows holding text, enabled
    (dark) or disabled (grey); separators are lighter and thinner."""
    x0, y0, w, h = box
    inked = [sum(1 for x in range(x0 + 4, x0 + w - 4) if sum(shot.pixel(x, y)) < 480) > 2 for y in range(y0, y0 + h)]
    return runs_of(inked, 5, y0)


class MenuWalk:
    """The menus of the main window, opened from the keyboard as a user does:
    Alt+F opens the first, Right moves to the next, Down to the next item
    the user can choose (the toolkit passes over disabled items)."""

    def __init__(self, s):
        self.s = s
        s.activate()
        s.settle(1.0)
        self.closed = s.screenshot("menus closed")
        x, y, w, h = window_box(self.closed)
        self.top = y + 28  # below the menu bar
        self.bottom = y + h - 30  # above the status bar, which shows the item's prompt

    def menu_box(self, shot):
        return changed_box(self.closed, shot, self.top, self.bottom)

    def escape(self):
        self.s.key("Escape", "Escape", "Escape", delay=0.3)
        self.s.settle(0.5)

    def open(self, menu, downs=0):
        self.s.activate()
        self.s.key("alt+f", delay=0.6)
        for _ in range(menu):
            self.s.key("Right", delay=0.4)
        for _ in range(downs):
            self.s.key("Down", delay=0.3)
        self.s.settle(0.6)

    def survey(self, menu):
        """Opens menu number `menu`: its box on the screen, the rows of its
        items, and the rows the keyboard reaches (the enabled items) with
        the number of Down presses that reach each."""
        self.open(menu)
        shot = self.s.screenshot("menu %d" % menu)
        box = self.menu_box(shot)
        check(box is not None, "menu %d did not open" % menu)
        rows = text_rows(shot, box)
        reached, downs = [], 0
        current = highlight(shot, box)
        if current is None:
            self.s.key("Down", delay=0.4)
            downs = 1
            shot = self.s.screenshot("menu %d down" % menu)
            current = highlight(shot, box)
        while current is not None and current not in [r for r, _ in reached] and len(reached) < 40:
            reached.append((current, downs))
            self.s.key("Down", delay=0.4)
            downs += 1
            current = highlight(self.s.screenshot("menu %d item %d" % (menu, len(reached))), box)
        self.escape()
        return shot, box, rows, reached


def new_windows(s, before):
    return [w for w in s.windows(".+") if w not in before and w != s.main]


def close_windows(s, windows, title):
    """Closes what an item opened: Escape, then the window manager's close."""
    for w in windows:
        for keys in ("Escape", "Escape", "alt+F4", "alt+F4"):
            if w not in s.windows(".+"):
                break
            # The keys go only to that window: Alt+F4 on the main window
            # would end the program.
            s.activate(w)
            if s.xdotool("getactivewindow", check=False).strip() != str(w):
                time.sleep(1.0)
                continue
            s.key(keys, delay=0.6)
            deadline = time.time() + 8
            while time.time() < deadline and w in s.windows(".+"):
                time.sleep(0.3)
    check(s.alive(), "the program ended (exit %s) while its windows were closed" % s.app.returncode)
    # A document window the item made: File, Close (answering No to saving).
    deadline = time.time() + 20
    while s.alive() and s.main_title() != title and time.time() < deadline:
        s.activate()
        s.key("alt+f", "c", delay=0.6)
        s.settle(1.0)
        for w in new_windows(s, []):
            s.activate(w)
            s.key("alt+n", delay=0.6)
    check(s.main_title() == title, "a window the menu opened is still open: %r" % s.main_title())


@case
def menus_main_window():
    """Every enabled item of the main window's menus (no document open) does
    what it says: it opens its window or dialog, which is then closed again,
    or shows the help page; a disabled item stays disabled when clicked."""
    s = session("menus_main").__enter__()
    try:
        title = s.main_title()
        walk = MenuWalk(s)
        first = None
        menu = 0
        done = []
        ended = 0
        while menu < 20:
            shot, box, rows, reached = walk.survey(menu)
            # What tells one menu from another wherever the window stands (a
            # new run may place it elsewhere): its size and its rows' places.
            key = (box[2], box[3], tuple((a - box[1], b - box[1]) for a, b in rows))
            if first is None:
                first = key
            elif key == first:
                break  # Right came round to the first menu again
            # The disabled items: rows the keyboard never reached. A click on
            # each changes nothing and leaves the menu open.
            enabled = [r for r, _ in reached]
            for row in rows:
                if any(a - 3 <= (row[0] + row[1]) // 2 <= b + 3 for a, b in enabled):
                    continue
                walk.open(menu)
                before = s.windows(".+")
                s.click(box[0] + box[2] // 2, (row[0] + row[1]) // 2)
                s.settle(0.8)
                after = s.screenshot("menu %d disabled row %d" % (menu, row[0]))
                check(not new_windows(s, before) and s.main_title() == title,
                      "menu %d: the disabled item at y=%d did something" % (menu, row[0]))
                check(walk.menu_box(after) is not None,
                      "menu %d: a click on the disabled item at y=%d closed the menu as if chosen" % (menu, row[0]))
                walk.escape()
            for (row, downs) in reached:
                walk.open(menu, downs)
                before = s.windows(".+")
                pages = len(s.browsed_pages())
                s.key("Return", delay=0.3)
                what = None
                started = time.time()
                deadline = started + 15
                while time.time() < deadline and what is None:
                    if not s.alive():
                        what = "ended"
                    elif new_windows(s, before):
                        what = "window"
                    elif len(s.browsed_pages()) > pages:
                        what = "help page"
                    elif s.main_title() != title:
                        what = "document"
                    elif time.time() > started + 4:
                        # No window: a submenu opened in place of the menu.
                        shot = s.screenshot("menu %d item at y=%d" % (menu, row[0]))
                        if walk.menu_box(shot) is not None:
                            what = "submenu"
                    if what is None:
                        time.sleep(0.5)
                check(what is not None, "menu %d: the item at y=%d does nothing visible" % (menu, row[0]))
                if what == "window":
                    s.settle(0.8)
                    s.screenshot("menu %d item at y=%d opened" % (menu, row[0]))
                done.append((menu, row[0], what))
                if what == "ended":
                    # Exit: the program closes as it says; the walk goes on in a new run.
                    ended += 1
                    check(s.app.returncode == 0, "the program ended with %s" % s.app.returncode)
                    s.__exit__(None, None, None)
                    s = session("menus_main-after-exit").__enter__()
                    walk = MenuWalk(s)
                    continue
                walk.escape()
                close_windows(s, new_windows(s, before), title)
            menu += 1
        check(menu >= 3, "only %d menus were found" % menu)
        check(any(page.endswith("/index.htm") for page in s.browsed_pages()),
              "Help Topics showed no help contents page: %s" % s.browsed_pages())
        check(ended <= 1, "%d items ended the program" % ended)
        print("walked: %s" % done)
    except BaseException:
        s.__exit__(*sys.exc_info())
        raise
    s.__exit__(None, None, None)


# --- Walking the spectrum window's menus -----------------------------------------------
#
# The same walk as above, made quick: the screen is read straight from the
# X server (Session.look) and polled for what each step waits for, one run
# of the program serves every item, and each item is chosen with a click on
# its row. The menus' items are known by name (their order on the screen),
# so each is checked for what it does, not only that it does something.

def diff_spans(a, b, region):
    """The rows that differ between two pictures inside region, each with
    the first and last column that differs: {y: (first, last)}."""
    x0, y0, w, h = region
    spans = {}
    for y in range(y0, y0 + h):
        ra, rb = a.row(y, x0, x0 + w), b.row(y, x0, x0 + w)
        if ra == rb:
            continue
        d = int.from_bytes(ra, "big") ^ int.from_bytes(rb, "big")
        n = len(ra)
        spans[y] = (x0 + (n - 1 - (d.bit_length() - 1) // 8) // 3, x0 + (n - 1 - ((d & -d).bit_length() - 1) // 8) // 3)
    return spans


# The colour of a menu's border (the Adwaita theme the cases run under).
MENU_BORDER = (205, 199, 194)


def popup_box(a, b, region):
    """The box of a menu that b shows over a: it starts where most of the
    first rows that differ start (a toolbar button the menu's opening
    enables differs too), its right side is its border across from there (or
    the end of its first item's highlight, which covers the border), and it
    reaches down as far as that border does. What else
    changed on the screen meanwhile (the graph redrawing, the spectrum
    window's tab losing its focus mark) is left out."""
    spans = diff_spans(a, b, region)
    if not spans:
        return None
    top = min(spans)
    lefts = [f for y, (f, _) in spans.items() if y < top + 12]
    left = max(set(lefts), key=lefts.count)
    y = top + 6
    if selected(*b.pixel(left + 4, y)):
        # The first item is highlighted, over the border too.
        # (Its row at the top holds no text; a check box may break it.)
        y = top + 1
        right = x = left + 4
        while x + 1 < b.width and x - right <= 24:
            x += 1
            if selected(*b.pixel(x, y)):
                right = x
    else:
        right = next((x for x in range(left + 30, b.width) if b.pixel(x, y) == MENU_BORDER != a.pixel(x, y)), None)
    if right is None:
        return None
    # Down the right border (the first item's highlight may cover its top).
    end = region[1] + region[3]
    y = next((y for y in range(top, min(end, top + 40)) if b.pixel(right, y) == MENU_BORDER), None)
    if y is None:
        return None
    # (A separator's line darkens the border where they meet; a highlighted
    # item covers it.)
    bottom = y
    while y + 1 < end and y - bottom <= 2:
        y += 1
        if b.pixel(right, y) == MENU_BORDER or selected(*b.pixel(right, y)):
            bottom = y
    return left, top, right - left + 1, bottom - top + 1


def diff_box(a, b, region):
    """The bounding box (x, y, w, h) of what differs between two pictures
    inside region, or None."""
    spans = diff_spans(a, b, region)
    if not spans:
        return None
    top, bottom = min(spans), max(spans)
    left = min(first for first, _ in spans.values())
    right = max(last for _, last in spans.values())
    return left, top, right - left + 1, bottom - top + 1


def quiet(s, timeout=5.0, still=0.3):
    """The screen once it has stopped changing (alike for `still` seconds:
    the graph redraws a moment after a dialog closes)."""
    last = s.look()
    since = time.time()
    deadline = since + timeout
    while time.time() < deadline:
        time.sleep(0.1)
        now = s.look()
        if now.data != last.data:
            last, since = now, time.time()
        elif time.time() - since >= still:
            return now
    return last


def poll(what, timeout, step=0.1):
    """what() until it answers something true, or None after timeout."""
    deadline = time.time() + timeout
    while True:
        got = what()
        if got or time.time() > deadline:
            return got
        time.sleep(step)


def item_rows(shot, box):
    """The item rows of an open menu: bands of rows holding text, dark
    (enabled), grey (disabled) or white on the highlight."""
    x0, y0, w, h = box
    inked = []
    for y in range(y0, y0 + h):
        lit = selected(*shot.pixel(x0 + 3, y))
        n = 0
        for x in range(x0 + 4, x0 + w - 4):
            r, g, b = shot.pixel(x, y)
            if r > 140 if lit else (r + g + b < 600 and max(r, g, b) - min(r, g, b) < 24):
                n += 1
                break
        inked.append(n > 0)
    return runs_of(inked, 5, y0)


def checked(shot, box, row, lit):
    """Whether a menu item shows its check mark: a check item's box, left
    of its text, holds the tick (an unchecked one is an empty outline)."""
    def ink(x, y):
        r, g, b = shot.pixel(x, y)
        return r > 140 if lit else r + g + b < 450

    a, b = row
    xs = range(box[0] + 3, box[0] + 26)
    ys = range(a - 4, b + 5)
    dots = [(x, y) for y in ys for x in xs if ink(x, y)]
    if not dots:
        return False
    x0, x1 = min(x for x, _ in dots), max(x for x, _ in dots)
    y0, y1 = min(y for _, y in dots), max(y for _, y in dots)
    inside = sum(1 for x, y in dots if x0 + 2 < x < x1 - 2 and y0 + 2 < y < y1 - 2)
    return inside > 3


class Item:
    def __init__(self, name, row, enabled, checked):
        self.name, self.row, self.enabled, self.checked = name, row, enabled, checked

    @property
    def middle(self):
        return (self.row[0] + self.row[1]) // 2


class MenuBar:
    """The main window's menus, opened from the keyboard (Alt+F, then Right
    to the menu wanted) and watched on the screen: an open menu is what
    differs from the picture with every menu closed, its items the rows of
    text in it, an item enabled when its text is dark (disabled ones are
    grey) and checked when a mark stands left of its text."""

    def __init__(self, s):
        self.s = s
        self.lefts = {}
        self.box = None
        self.refresh()

    def park(self):
        # The pointer out of the window: no tool tip, no hover.
        self.s.xdotool("mousemove", 3, 3)

    def refresh(self):
        self.park()
        self.closed = quiet(self.s)
        x, y, w, h = window_box(self.closed)
        self.window = (x, y, w, h)
        self.region = (0, y + 28, self.closed.width, h - 28 - 30)

    def activate(self):
        if self.s.xdotool("getactivewindow", check=False).strip() != str(self.s.main):
            self.s.activate()

    def open(self, index):
        """Opens menu `index`: the screen and the menu's box. The first time
        from the keyboard, Alt+F and then Right, one key at a time, each
        once the menu before it shows (the toolkit drops a Right that comes
        while a menu is still opening); that learns where each menu passed
        opens, and a menu whose place is known opens with a click on its
        title, as a user opens it."""
        self.activate()
        if index in self.lefts:
            got = self.open_by_click(index)
            if got:
                self.box = got[1]
                return got
            self.close()
        seen = []
        box = None
        for step in range(index + 1):
            self.s.xdotool("key", "--clearmodifiers", "alt+f" if step == 0 else "Right")
            last = box

            def opened():
                shot = self.s.look()
                now = popup_box(self.closed, shot, self.region)
                seen.append(now)
                # The menu as it stands once the toolkit has drawn it: the
                # same twice running, and not the menu before.
                if now is None or seen[-2:] != [now, now] or (last is not None and now[0] == last[0]):
                    return None
                return shot, now

            got = poll(opened, 5.0, 0.05)
            if not got:
                self.closed.save(self.s.artifacts / ("menu%d-closed.png" % step))
                self.s.look().save(self.s.artifacts / ("menu%d-open.png" % step))
            check(got, "menu %d did not open (%s)" % (step, seen[-3:]))
            shot, box = got
            want = self.lefts.setdefault(step, box[0])
            check(box[0] == want, "menu %d opened at x=%d, not at x=%d as before" % (step, box[0], want))
        self.box = box
        return shot, box

    def open_by_click(self, index):
        """A click on the title of menu `index` (the title starts where its
        menu does, in the middle of the menu bar's height); the screen and
        the menu's box, or None when no menu opened there."""
        x = self.lefts[index] + 10
        y = self.window[1] + 13
        self.s.xdotool("mousemove", x, y, "click", 1)
        seen = []

        def opened():
            shot = self.s.look()
            now = popup_box(self.closed, shot, self.region)
            seen.append(now)
            if now is None or seen[-2:] != [now, now] or now[0] != self.lefts[index]:
                return None
            return shot, now

        return poll(opened, 3.0, 0.05)

    def close(self):
        """Closes the open menu: gone once the top rows it covered show as
        before (the rest of the window may keep a change its closing made:
        the spectrum window's tab takes a focus mark)."""
        self.s.xdotool("key", "Escape", "Escape", "Escape")
        x, w = (self.box[0], self.box[2]) if self.box else (0, self.closed.width)
        band = (x, self.region[1], w, 30)
        poll(lambda: diff_box(self.closed, self.s.look(), band) is None, 3.0, 0.05)
        self.box = None

    def items(self, shot, box, names):
        """The rows of the open menu named by `names` (in their order; a name
        starting with "?" is shown only in some states)."""
        rows = item_rows(shot, box)
        always = [n for n in names if not n.startswith("?")]
        if len(rows) == len(names):
            shown = [n.lstrip("?") for n in names]
        else:
            check(len(rows) == len(always), "a menu shows %d items where the walk knows %d: %s" %
                  (len(rows), len(always), always))
            shown = always
        x0, x1 = box[0] + 28, box[0] + box[2] - 4
        out = []
        for name, (a, b) in zip(shown, rows):
            lit = highlight(shot, (box[0], a, box[2], b - a + 1)) is not None
            darkest = min((sum(p) for p in (shot.pixel(x, y) for y in range(a, b + 1) for x in range(x0, x1))
                           if max(p) - min(p) < 24), default=765)
            out.append(Item(name, (a, b), lit or darkest < 300, checked(shot, box, (a, b), lit)))
        return out


class EDSWalk:
    """One spectrum window's menus, item by item."""

    def __init__(self, s, menus):
        self.s = s
        self.menus = menus  # [(title, [item names])]
        self.bar = MenuBar(s)
        self.done = []
        self.windows = []
        # Alt+F and Right through every menu once: where each opens, so that
        # the walk opens them with a click on their titles from then on.
        self.bar.open(len(menus) - 1)
        self.bar.close()

    def index(self, menu):
        return [t for t, _ in self.menus].index(menu)

    def show(self, menu):
        """Opens a menu: its screen, box and items."""
        shot, box = self.bar.open(self.index(menu))
        try:
            return shot, box, self.bar.items(shot, box, self.menus[self.index(menu)][1])
        except Failure:
            # Caught while the toolkit still drew the menu: once more.
            shot = quiet(self.s)
            try:
                return shot, box, self.bar.items(shot, box, self.menus[self.index(menu)][1])
            except Failure:
                self.bar.closed.save(self.s.artifacts / ("%s-closed.png" % menu))
                shot.save(self.s.artifacts / ("%s-open.png" % menu))
                raise

    def item(self, menu, name):
        shot, box, items = self.show(menu)
        found = [i for i in items if i.name == name]
        check(found, "%s has no item %s" % (menu, name))
        return shot, box, found[0]

    def state(self, menu, name):
        """Whether the item is enabled and checked (the menu closed again)."""
        _, _, it = self.item(menu, name)
        self.bar.close()
        return it.enabled, it.checked

    def choose(self, menu, name, sub=None, enabled=True):
        """Clicks the item (and the item `sub` of the submenu it opens); the
        screen just before. A disabled item is clicked too and must leave the
        menu open and do nothing."""
        self.bar.refresh()
        self.windows = self.s.windows(".+")
        shot, box, it = self.item(menu, name)
        self.last = it
        if not enabled:
            check(not it.enabled, "%s, %s is enabled" % (menu, name))
            before = self.s.windows(".+")
            self.s.click(box[0] + box[2] // 2, it.middle)
            self.s.settle(0.3)
            check(diff_box(shot, self.s.look(), box) is None or diff_box(self.bar.closed, self.s.look(), box),
                  "%s, a click on the disabled %s closed the menu" % (menu, name))
            check(not new_windows(self.s, before), "%s, the disabled %s opened a window" % (menu, name))
            self.bar.close()
            self.done.append((menu, name, "disabled"))
            return self.bar.closed
        check(it.enabled, "%s, %s is disabled" % (menu, name))
        self.s.xdotool("mousemove", box[0] + box[2] // 2, it.middle)
        if sub is None:
            self.s.xdotool("click", 1)
        else:
            # The submenu opens right of the menu once the pointer rests on
            # its item. A click opens it at once too, but closes it again if
            # the rest has opened it already: the walk clicks only when the
            # rest did not open it.
            right = box[0] + box[2]
            region = (right, self.bar.region[1], self.bar.closed.width - right, self.bar.region[3])

            def submenu():
                now = self.s.look()
                b = diff_box(shot, now, region)
                return (now, b) if b and b[2] > 40 else None

            got = poll(submenu, 1.5, 0.06)
            if not got:
                self.s.xdotool("click", 1)
                got = poll(submenu, 4.0, 0.06)
            check(got, "%s, %s opened no submenu" % (menu, name))
            now = quiet(self.s)
            b = diff_box(shot, now, region)
            rows = item_rows(now, b)
            check(sub < len(rows), "%s, %s has %d items" % (menu, name, len(rows)))
            self.s.xdotool("mousemove", b[0] + b[2] // 2, (rows[sub][0] + rows[sub][1]) // 2)
            self.s.xdotool("click", 1)
        self.bar.park()
        self.done.append((menu, name if sub is None else "%s/%d" % (name, sub)))
        return self.bar.closed

    def changed(self, before, what, region=None, timeout=8.0):
        """Waits until the window (below its menu bar) differs from before."""
        region = region or self.bar.region
        got = poll(lambda: diff_box(before, self.s.look(), region), timeout)
        check(got, "%s changed nothing on the screen" % what)
        now = quiet(self.s)
        # A message the command ends with (a fit that does not go through
        # says so) is read and closed.
        for w in new_windows(self.s, self.windows):
            self.s.screenshot("%s message" % what)
            self.done.append(("message", self.s.window_name(w)))
            self.close_window(w, what)
            now = quiet(self.s)
        return now

    def new_window(self, before, what, timeout=10.0):
        got = poll(lambda: new_windows(self.s, before), timeout)
        check(got, "%s opened no window" % what)
        return got

    def close_window(self, window, what):
        """Closes a dialog or window with Escape, or the window manager's close."""
        for keys in ("Escape", "alt+F4", "alt+F4"):
            if window not in self.s.windows(".+"):
                break
            self.s.xdotool("windowactivate", "--sync", window, check=False)
            if self.s.xdotool("getactivewindow", check=False).strip() == str(window):
                self.s.xdotool("key", "--clearmodifiers", keys)
            poll(lambda: window not in self.s.windows(".+"), 3.0)
        check(window not in self.s.windows(".+"), "the window %s opened stays open" % what)
        check(self.s.alive(), "the program ended when the window %s opened was closed" % what)

    def dialog(self, menu, name, pattern=".+", sub=None):
        """The item opens a window (named by pattern), which is then closed."""
        before = self.s.windows(".+")
        self.choose(menu, name, sub)
        opened = self.new_window(before, "%s, %s" % (menu, name))
        check(any(re.search(pattern, self.s.window_name(w)) for w in opened),
              "%s, %s opened %s, not %r" % (menu, name, [self.s.window_name(w) for w in opened], pattern))
        self.s.settle(0.3)
        self.s.screenshot("%s %s" % (menu, name))
        for w in opened:
            self.close_window(w, "%s, %s" % (menu, name))
        return opened


EDS_MENUS = [
    ("File", ["New", "Open...", "Close", "Save", "Save As...", "Open Overlay...", "?Close Overlay",
              "Close All Overlays", "Open Database", "Add to Database", "Remove from Database", "Print...",
              "Print Preview", "Import Settings...", "Velrix Settings...", "Print Options...", "Display Options...",
              "Save Velrix Backup...", "Exit"]),
    ("Edit", ["Copy", "Paste", "Shift Key", "Control Key", "Properties..."]),
    ("Acquisition", ["Assign Drivers...", "Setup Spectrometer...", "Setup Energy Calibration...",
                     "Instrument Settings...", "Edit Templates...", "Create Template...", "X-ray Source", "Enclosure",
                     "Acquire Spectrum...", "Acquire Results..."]),
    ("Tools", ["Tool Settings...", "Browse Elements...", "Browse Overlaps...",
               "Generate X-ray Tube Source Spectrum...", "Generate Line Source Spectrum..."]),
    ("Qualitative", ["Fit Background", "Clear Background Fit", "Remove Background", "Identify Marked Peaks",
                     "Clear Marked Peak Search Results", "Identify Patterns", "Clear Pattern Search Results",
                     "Locate Peaks", "Fit Marked Peaks", "Stop Fit", "Clear Fitted Peaks", "Clear Marked Peaks",
                     "Calibrate Energy...", "Choose Elements", "Clear Displayed Elements",
                     "Create Source Spectrum..."]),
    ("Quantitative", ["Create Calibration", "Create Quantitative Result...",
                      "Create Multi-Layer Quantitative Result"]),
    ("Calibrations", ["View Calibrations", "Run Standards..."]),
    ("Multi-Layers", ["View Multi-Layer Calibrations", "Run Standards"]),
    ("View", ["Join Graph Points", "Plot Graph Points", "Plot Y-Axis as Log", "Plot Y-Axis as cps",
              "Plot X-Axis as Channels", "Show Line Grid", "View Fitted Peak Profiles", "View Overlaps",
              "View Marked Peak Search Results", "View Pattern Search Results", "Customize Toolbar..."]),
    ("Help", ["Help Topics", "Check for Updates...", "Go To Website...", "About Velrix EDS..."]),
]

def plot_changes(walk, menu, name, sub=None):
    """The item changes what the spectrum window shows."""
    before = walk.choose(menu, name, sub)
    return walk.changed(before, "%s, %s" % (menu, name))


def as_it_stands(walk, menu, name, how, *args):
    """Runs an item with `how` when it is enabled now; a disabled one must
    do nothing when clicked."""
    if walk.state(menu, name)[0]:
        return how(walk, menu, name, *args)
    walk.choose(menu, name, enabled=False)


def opens(walk, menu, name, pattern=".+"):
    return walk.dialog(menu, name, pattern)


def opens_window(walk, menu, name):
    """The item opens a dialog, or a window of its own in the main window
    (a tab beside the spectrum's, with its own menus); either is closed
    again, and the spectrum shows as before."""
    s = walk.s
    before = walk.choose(menu, name)
    windows = walk.windows
    got = poll(lambda: new_windows(s, windows) or diff_box(before, s.look(), walk.bar.region), 10.0)
    check(got, "%s, %s opened nothing" % (menu, name))
    quiet(s)
    s.screenshot("%s %s" % (menu, name))
    opened = new_windows(s, windows)
    for w in opened:
        walk.close_window(w, "%s, %s" % (menu, name))
    if not opened:
        # File, Close of the new window (not saving it).
        s.xdotool("key", "--clearmodifiers", "alt+f")
        s.settle(0.4)
        s.xdotool("key", "c")
        for w in poll(lambda: new_windows(s, windows), 2.0) or []:
            s.xdotool("windowactivate", "--sync", w, check=False)
            s.xdotool("key", "--clearmodifiers", "alt+n")
    wait_curve(s, "back from %s" % name, timeout=10)


def toggles(walk, menu, name, region=None):
    """A check item: it changes the window and shows its mark; chosen again
    it takes both back. (The mark is read each time the item is chosen.)"""
    before = walk.choose(menu, name)
    was = walk.last.checked
    after = walk.changed(before, "%s, %s" % (menu, name), region)
    walk.s.screenshot("%s %s" % (menu, name))
    back = walk.choose(menu, name)
    check(walk.last.checked != was, "%s, %s shows no change of its check mark" % (menu, name))
    walk.changed(back, "%s, %s again" % (menu, name), region)
    check(walk.state(menu, name)[1] == was, "%s, %s chosen again keeps its check mark" % (menu, name))
    return after


def file_dialog(s, window, path):
    """Answers a file dialog with a full path: typed into its location
    (an Open dialog shows it on Ctrl+L; a Save dialog's name field takes it
    as it is), then Return."""
    s.activate(window)
    if not re.search("Save", s.window_name(window)):
        s.key("ctrl+l")
    s.key("ctrl+a")
    s.type(str(path))
    s.key("Return")
    check(poll(lambda: window not in s.windows(".+"), 10.0), "the file dialog %r stays open" % s.window_name(window))


def tab_strip(s, shot):
    """The row of the spectrum windows' tabs (their names), as pixels."""
    x, y, w, h = window_box(shot)
    return [shot.row(r, x, x + w) for r in range(y + 68, y + 100)]


def shown(walk, menu, name):
    """Whether the menu shows the item (one shown only in some states)."""
    _, _, items = walk.show(menu)
    walk.bar.close()
    return any(i.name == name for i in items)


@case
def menus_eds_items():
    """The spectrum window's menus with a spectrum text open, read item by
    item (enabled, checked), and what the items of its Edit, Qualitative,
    module and View menus do (File has a walk of its own): each opens
    its window or dialog (closed again), changes what the window shows, or
    says why it cannot run; a disabled item does nothing when clicked."""
    started = time.time()
    with session("menus_eds_items", "thin-standard.txt", "thin-standard-artax.txt") as s:
        _, first, rect = wait_curve(s, "opened")
        walk = EDSWalk(s, EDS_MENUS)
        try:
            walk_eds_menus(s, walk, first, rect, started)
        except Failure as e:
            raise Failure("%s (after %s)" % (e, walk.done[-3:]))


def walk_eds_menus(s, walk, first, rect, started):
    if True:
        # Each menu shows the items the walk knows.
        for menu, _ in EDS_MENUS:
            walk.show(menu)
            walk.bar.close()
        s.screenshot("surveyed")

        # Edit: Copy puts the spectrum on the clipboard; Paste makes a new
        # spectrum window of it, which File Close closes again.
        walk.choose("Edit", "Copy")
        check(poll(lambda: clipboard(s).startswith("X-ray Fluorescence EDS Spectrum"), 5.0),
              "Edit, Copy put no spectrum text on the clipboard")
        windows = s.windows(".+")
        before = walk.choose("Edit", "Paste")
        walk.changed(before, "Edit, Paste")
        wait_curve(s, "pasted", timeout=10)
        walk.choose("File", "Close")
        prompt = poll(lambda: new_windows(s, windows), 3.0)
        for w in prompt or []:
            s.xdotool("windowactivate", "--sync", w, check=False)
            s.xdotool("key", "--clearmodifiers", "alt+n")
        check(poll(lambda: diff_box(before, s.look(), rect) is None, 8.0),
              "File, Close left the pasted spectrum open")
        # The marking modes: Mark Area, then a Shift drag fills an area.
        walk.choose("Edit", "Shift Key", sub=1)
        shot = quiet(s)
        x, y = rect[0] + int(rect[2] * 0.33), rect[1] + rect[3] // 2
        s.move(x, y)
        s.xdotool("keydown", "shift")
        s.drag((x, y), (rect[0] + int(rect[2] * 0.40), y))
        s.xdotool("keyup", "shift")
        filled = s.screenshot("area marked")
        check(filled.count(rect, lambda r, g, b: (r, g, b) != (255, 255, 255)) >
              shot.count(rect, lambda r, g, b: (r, g, b) != (255, 255, 255)) + 100,
              "Edit, Shift Key, Mark Area and a Shift drag filled no area")
        # Mark Overlap: a Shift click sets the overlap energy, which the
        # overlap pane shows.
        walk.choose("Edit", "Shift Key", sub=0)
        before = quiet(s)
        s.click(rect[0] + int(rect[2] * 0.30), y, modifier="shift")
        walk.changed(before, "Edit, Shift Key, Mark Overlap and a Shift click")
        s.screenshot("overlap marked")
        # Mark Peaks: a Ctrl click marks a peak.
        walk.choose("Edit", "Control Key", sub=0)
        before = quiet(s)
        mark_peak_at_top(s, first, rect, 0.323)
        walk.changed(before, "Edit, Control Key, Mark Peaks and a Ctrl click")
        walk.dialog("Edit", "Properties...")
        # Qualitative, in the order a user works.
        plot_changes(walk, "Qualitative", "Fit Background")
        plot_changes(walk, "Qualitative", "Clear Background Fit")
        walk.choose("Qualitative", "Clear Background Fit", enabled=False)
        plot_changes(walk, "Qualitative", "Fit Background")
        # Two more peaks marked with Ctrl clicks, then fitted.
        for fraction in (0.296, 0.323):
            mark_peak_at_top(s, first, rect, fraction)
        plot_changes(walk, "Qualitative", "Fit Marked Peaks")

        def fit_ended():
            if new_windows(s, walk.windows):
                return True
            return not walk.state("Qualitative", "Stop Fit")[0]

        check(poll(fit_ended, 60.0, 0.5), "the fit did not end")
        for w in new_windows(s, walk.windows):
            s.screenshot("fit message")
            walk.done.append(("message", s.window_name(w)))
            walk.close_window(w, "Qualitative, Fit Marked Peaks")
        walk.choose("Qualitative", "Stop Fit", enabled=False)
        plot_changes(walk, "Qualitative", "Clear Fitted Peaks")
        plot_changes(walk, "Qualitative", "Remove Background")
        walk.choose("Qualitative", "Remove Background", enabled=False)
        plot_changes(walk, "Qualitative", "Locate Peaks")
        for name, how in (("Calibrate Energy...", opens), ("Identify Marked Peaks", plot_changes),
                          ("Clear Marked Peak Search Results", plot_changes), ("Identify Patterns", plot_changes),
                          ("Clear Pattern Search Results", plot_changes)):
            as_it_stands(walk, "Qualitative", name, how)
        plot_changes(walk, "Qualitative", "Clear Marked Peaks")
        # Choose Elements shows the periodic table beside the window, with
        # its mark; chosen again it hides it.
        before = s.windows(".+")
        walk.choose("Qualitative", "Choose Elements")
        chooser = walk.new_window(before, "Qualitative, Choose Elements")
        s.screenshot("element chooser")
        check(walk.state("Qualitative", "Choose Elements")[1], "Choose Elements shows no mark while the chooser shows")
        walk.choose("Qualitative", "Choose Elements")
        check(poll(lambda: not set(chooser) & set(s.windows(".+")), 5.0),
              "Qualitative, Choose Elements again leaves the element chooser open")
        check(not walk.state("Qualitative", "Choose Elements")[1], "Choose Elements keeps its mark")
        as_it_stands(walk, "Qualitative", "Clear Displayed Elements", plot_changes)
        walk.dialog("Qualitative", "Create Source Spectrum...")

        # The modules' menus.
        for menu, name in (("Quantitative", "Create Multi-Layer Quantitative Result"),
                           ("Calibrations", "View Calibrations"), ("Calibrations", "Run Standards..."),
                           ("Multi-Layers", "View Multi-Layer Calibrations"), ("Multi-Layers", "Run Standards")):
            as_it_stands(walk, menu, name, opens_window)

        # View: each display switch and result pane shows its check mark.
        for name in EDS_MENUS[walk.index("View")][1][:-1]:
            toggles(walk, "View", name)
        walk.dialog("View", "Customize Toolbar...")
        print("walked %d items in %.0f s: %s" % (len(walk.done), time.time() - started, walk.done))


@case
def menus_eds_file():
    """The spectrum window's File menu, item by item: saving under a new
    name, overlays (the Close Overlay submenu shows while there are any),
    the database, settings and print items, opening a second spectrum and
    closing it, and Exit last."""
    started = time.time()
    with session("menus_eds_file", "thin-standard.txt", "thin-standard-artax.txt") as s:
        wait_curve(s, "opened")
        walk = EDSWalk(s, EDS_MENUS)
        try:
            walk_eds_file_menu(s, walk)
        except Failure as e:
            raise Failure("%s (after %s)" % (e, walk.done[-3:]))
        print("walked %d items in %.0f s: %s" % (len(walk.done), time.time() - started, walk.done))


def walk_eds_file_menu(s, walk):
    saved = s.work / "walked.eds"
    before = s.windows(".+")
    walk.choose("File", "Save As...")
    file_dialog(s, walk.new_window(before, "File, Save As...")[0], saved)
    check(poll(saved.is_file, 10.0), "File, Save As... wrote no walked.eds")
    named = tab_strip(s, walk.bar.closed)
    check(poll(lambda: tab_strip(s, s.look()) != named, 5.0), "File, Save As... left the window's tab as it was")
    for close in ("Close Overlay", "Close All Overlays"):
        check(not shown(walk, "File", "Close Overlay"), "File shows Close Overlay with no overlay open")
        before = s.windows(".+")
        shot = walk.choose("File", "Open Overlay...")
        file_dialog(s, walk.new_window(before, "File, Open Overlay...")[0], saved)
        walk.changed(shot, "File, Open Overlay...")
        s.screenshot("overlay open")
        check(shown(walk, "File", "Close Overlay"), "File shows no Close Overlay with an overlay open")
        if close == "Close Overlay":
            plot_changes(walk, "File", close, sub=0)
        else:
            check(walk.state("File", close)[0], "Close All Overlays is disabled with an overlay open")
            plot_changes(walk, "File", close)
            walk.choose("File", close, enabled=False)
    check(not shown(walk, "File", "Close Overlay"), "File shows Close Overlay once the overlays are closed")
    # Save: nothing to save while the spectrum is as saved (overlays are
    # no part of it); a peak marked with a Ctrl click changes it.
    walk.choose("File", "Save", enabled=False)
    shot = quiet(s)
    mark_peak_at_top(s, shot, plot_area(s, shot), 0.323)
    written = saved.stat().st_mtime_ns
    walk.choose("File", "Save")
    check(poll(lambda: saved.stat().st_mtime_ns != written, 10.0), "File, Save did not write walked.eds")
    # Print Preview shows the page as it prints: the graph with its red
    # axes (a preview drawn at the printer's scale showed an empty frame).
    before = s.windows(".+")
    walk.choose("File", "Print Preview")
    preview = walk.new_window(before, "File, Print Preview")
    check(any(s.window_name(w) == "Print Preview" for w in preview),
          "File, Print Preview opened %s" % [s.window_name(w) for w in preview])
    x, y, w, h = s.geometry(preview[0])
    page = (x, y + 60, w, h - 90)
    # (The preview's scale blends the thin axes with the paper: reddish.)
    axes = poll(lambda: s.look().count(page, lambda r, g, b: r > 150 and r - g > 50 and r - b > 50) > 100, 10.0)
    s.screenshot("File Print Preview")
    check(axes, "File, Print Preview shows no graph on its page")
    for win in preview:
        walk.close_window(win, "File, Print Preview")
    walk.dialog("File", "Print...", "^Print$")
    for name in ("Open Database", "Add to Database", "Remove from Database", "Import Settings...",
                 "Velrix Settings...", "Print Options...", "Display Options...", "Save Velrix Backup..."):
        as_it_stands(walk, "File", name, opens)
    as_it_stands(walk, "File", "New", opens_window)
    # Open... a second spectrum, then Close it: the first shows again.
    walk.bar.park()
    one_tab = tab_strip(s, quiet(s))
    before = s.windows(".+")
    walk.choose("File", "Open...")
    file_dialog(s, walk.new_window(before, "File, Open...")[0], s.work / "thin-standard-artax.txt")
    check(poll(lambda: tab_strip(s, s.look()) != one_tab, 15.0), "File, Open... opened no second spectrum window")
    wait_curve(s, "second spectrum", timeout=10)
    # An imported spectrum opens as a new document to be saved as ".eds":
    # Close asks whether to save it, answered No.
    before = s.windows(".+")
    walk.choose("File", "Close")
    prompt = walk.new_window(before, "File, Close of an imported spectrum")
    check(any("Velrix EDS" == s.window_name(w) for w in prompt),
          "File, Close asked in %s" % [s.window_name(w) for w in prompt])
    s.activate(prompt[0])
    s.key("alt+n")
    check(poll(lambda: tab_strip(s, s.look()) == one_tab, 10.0), "File, Close left the second spectrum open")
    # Exit ends the program (nothing is left unsaved).
    walk.choose("File", "Exit")
    check(poll(lambda: not s.alive(), 20.0), "File, Exit did not end the program")
    check(s.app.returncode == 0, "the program ended with %s" % s.app.returncode)


# Cases of one area each live in a file of their own beside this one
# (cases_<area>.py); they run in this module's namespace, so that they use
# its helpers and its @case as the cases above do.
# A name that one such file defines and another defines again would change
# the first file's cases without a word: refused when the files are read.
_defined_by = {}
for _extra in sorted(Path(__file__).resolve().parent.glob("cases_*.py")):
    _before = dict(globals())
    exec(compile(_extra.read_text(), str(_extra), "exec"), globals())
    for _name, _value in list(globals().items()):
        if _name in _before and _before[_name] is _value:
            continue
        if _name in _defined_by:
            raise SystemExit("%s defines %s again, which %s defines" % (_extra.name, _name, _defined_by[_name]))
        if not _name.startswith("_before") and _name not in ("_extra", "_name", "_value"):
            _defined_by[_name] = _extra.name


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    ARGS = parser.parse_args()
    try:
        CASES[ARGS.case]()
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED: %s: %s" % (ARGS.case, e))
        return 1
    print("passed: %s" % ARGS.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
