# The spectrometer's line during a run (run in cases.py's namespace, beside
# the acquisition cases whose helpers it uses).
import os
import subprocess


class Spectrometer:
    """The simulated spectrometer on a pseudo-terminal of its own; kill()
    is a pulled cable: the line goes away in the middle of whatever it
    was answering."""

    def __init__(self):
        program = Path(os.environ.get("VELRIX_FIXTURE_DIR", Path(ARGS.program).resolve().parent.parent /
                                      "tests" / "fixtures")) / "korvan-sim"
        check(program.is_file(), "no spectrometer simulator at %s" % program)
        # Its standard input stays open: the simulator ends when it closes.
        self.process = subprocess.Popen([str(program)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = self.process.stdout.readline().strip()
        check(self.path.startswith("/dev/"), "the simulator printed no line: %r" % self.path)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


def _registry(path, sections):
    """A settings file of the program: each section a key path and its
    values, given as the file writes them."""
    lines = ["Velrix Registry 1", "", "[]", ""]
    made = set()
    for key, values in sections:
        parts = key.split("\\")
        for i in range(1, len(parts) + 1):
            parent = "\\".join(parts[:i])
            if parent not in made:
                made.add(parent)
                lines += ["[%s]" % parent] + (values if i == len(parts) else []) + [""]
    path.write_text("\n".join(lines + ["; end", ""]))


HUNDRED = "hex:00,00,00,00,00,00,59,40"  # the double 100.0


class InstrumentSession(Session):
    """A session whose settings already hold a spectrometer on ASRL1: the
    resource led to the simulator's line, the Korvan driver assigned to it,
    the spectrometer set up with it as source and MCA, and the X-ray tube
    brought up at its fastest rise rates (a run does not spend half a
    minute on the ramp)."""

    def __init__(self, name, line):
        self.line = line
        super().__init__(ARGS.program, ARGS.artifacts, name)

    def _start_program(self, args):
        config = self.home / "config"
        config.mkdir(exist_ok=True)
        _registry(config / "machine.reg", [("Software\\Halvex\\VISA\\ASRL1::INSTR",
                                            ['"Device Path"="%s"' % self.line])])
        eds = "Software\\Halvex\\Velrix EDS"
        _registry(config / "user.reg", [
            (eds + "\\EDS Spectrum Acquisition",
             ['"Source Instrument Name"="ASRL1"', '"Source Channel"=dword:00000000',
              '"MCA Instrument Name"="ASRL1"', '"MCA Channel"=dword:00000000',
              '"Enclosure Instrument Name"=""', '"Enclosure Channel"=dword:ffffffff',
              '"Changer Instrument Name"=""', '"Changer Channel"=dword:ffffffff',
              '"Log Communication"=dword:00000000']),
            (eds + "\\Instrument Drivers\\Assigned Drivers\\ASRL1",
             ['"Description"="RS-232 Port 1"', '"Driver File Name"="korvan.hvd"']),
            (eds + "\\Instrument Drivers\\Korvan Generator",
             ['"I Rise Rate"=' + HUNDRED, '"V Rise Rate"=' + HUNDRED])])
        super()._start_program(args)


def _acquire(s):
    """Acquisition, Acquire Spectrum, OK: a run of the template shown."""
    s.menu("alt+a", "a")
    w = s.wait_window("^Acquire Spectrum")
    s.settle()
    x, y, width, height = s.geometry(w)
    s.click(x + width - 59, y + height - 24)  # OK, in the sheet's lower right corner
    s.wait_window("^Acquire Spectrum", gone=True)


ERROR_BOX = "^Korvan MCA Counts .*Error$"


def _spectrum_columns(s, label):
    """How many columns of the graph the spectrum is drawn in: a first
    read-out of a few counts is a spike or two, a spectrum with its lines
    and continuum spreads over the energy axis."""
    shot = s.screenshot(label)
    try:
        rect = plot_area(s, shot)
    except Failure:  # no graph drawn (yet)
        return 0
    return len(curve_columns(shot, rect))


def _wait_spectrum(s, label, timeout=60):
    wide = poll(lambda: _spectrum_columns(s, label) > 60, timeout, step=1.0)
    check(wide, "%s: no spectrum is drawn after %d s" % (label, timeout))


@case
def pulled_line_then_reconnect():
    """The spectrometer's line goes away during a run: the driver's message
    comes up, the counts acquired so far stay in the window, and once the
    instrument is back on another line, led there in Instrument Settings,
    the next run acquires without a restart of the program."""
    first = Spectrometer()
    second = None
    try:
        with InstrumentSession("pulled_line_then_reconnect", first.path) as s:
            # A template that runs for a minute.
            w, at = _template_sheet(s)
            at(*TPL_ADD)
            at(*TPL_TIME)
            s.key("ctrl+a")
            s.type("60")
            at(*TPL_OK)
            s.wait_window("^Edit Acquisition Templates", gone=True)

            _acquire(s)
            _wait_spectrum(s, "counts coming in")
            first.kill()
            box = s.wait_window(ERROR_BOX, timeout=30)
            s.screenshot("the driver's message")
            s.activate(box)
            s.key("Return")
            s.wait_window(ERROR_BOX, gone=True)
            check(_spectrum_columns(s, "counts kept") > 60, "the counts acquired before the line went away are gone")

            # The instrument comes back on a line of its own; Instrument
            # Settings leads ASRL1 there.
            second = Spectrometer()
            s.menu("alt+a", "i")
            w = s.wait_window("^Instrument Settings")
            s.settle()
            x, y, _, _ = s.geometry(w)
            s.click(x + 63, y + 113)  # the row of ASRL1::INSTR
            s.click(x + 178, y + 322)  # the device file's field
            s.key("ctrl+a")
            s.type(second.path)
            s.click(x + 434, y + 322)  # Set
            s.click(x + 522, y + 397)  # OK
            s.wait_window("^Instrument Settings", gone=True)

            # The next run opens a window of its own and acquires there.
            _acquire(s)
            check(poll(lambda: _spectrum_columns(s, "a new window") <= 60, 10, step=0.2),
                  "the next run opened no window of its own")
            got = poll(lambda: "failed" if s.windows(ERROR_BOX) else _spectrum_columns(s, "the next run") > 60, 60,
                       step=1.0)
            check(got is True, "the next run on the line it was led to: %s" %
                  ("the driver's message came up" if got else "no spectrum is drawn"))
    finally:
        first.kill()
        if second:
            second.kill()
