# The program as a user meets it on a machine of his own: started from a
# folder of spectra with the names as typed there, and installed.
# (Run in cases.py's namespace: case, check, poll, Session, data, ARGS, ...)
import os
import re
import shutil
import tempfile


def _tabs(s, shot):
    """The number of document tabs: runs of dark label text in the tab strip, apart by more than a label's gaps."""
    rows = tab_strip(s, shot)
    width = len(rows[0]) // 3 if rows else 0
    dark = [x for x in range(width) if any(max(row[3 * x:3 * x + 3]) < 110 for row in rows)]
    runs = 0
    last = None
    for x in dark:
        if last is None or x - last > 25:
            runs += 1
        last = x
    return runs


def _log(s):
    s.log.flush()
    return (s.artifacts / "program.log").read_text(errors="replace")


@case
def open_from_working_folder():
    """Files named relative to the folder the program starts in open, each of them; a missing one is named, with
    why, and the others still open."""
    names = ["thin-standard.txt", "thin-standard.spc", "missing.txt"]
    with Session(ARGS.program, ARGS.artifacts, "open_from_working_folder", args=names,
                 files=[data("thin-standard.txt"), data("thin-standard.spc")]) as s:
        # The message about the missing file comes first, over the hidden main window.
        box = s.wait_window("^Velrix EDS$", timeout=60)
        s.screenshot("the message about the missing file")
        s.activate(box)
        s.key("Return")
        check(poll(lambda: "missing.txt" in _log(s), 10.0), "the program did not say which file could not be opened")
        log = _log(s)
        check('the file "missing.txt" could not be opened' in log, "no word of missing.txt: %r" % log[-500:])
        for opened in names[:2]:
            check('"%s" could not be opened' % opened not in log, "%s did not open: %r" % (opened, log[-500:]))
        # Then the main window, with both spectra open, each in a tab of its own.
        s.main = s.wait_window("^Velrix EDS", timeout=30)
        _, shot, _ = wait_curve(s, "both files opened")
        check(poll(lambda: _tabs(s, s.screenshot("the tabs")) == 2, 20.0),
              "not two spectrum windows open: %d tabs" % _tabs(s, s.screenshot("the tabs")))
        check(s.alive(), "the program ended")
        # The start under a window manager, with spectra open, uses no widget of the toolkit amiss.
        toolkit = [line for line in _log(s).splitlines() if re.search(r"Gtk-(CRITICAL|WARNING)", line)]
        check(not toolkit, "the toolkit complained at the start: %s" % toolkit[:5])
    # A start that opens none of its files says so and ends with a status that tells a script it failed.
    with Session(ARGS.program, ARGS.artifacts, "open_nothing", args=["missing.txt"]) as s:
        box = s.wait_window("^Velrix EDS$", timeout=60)
        s.activate(box)
        s.key("Return")
        check(poll(lambda: not s.alive(), 30.0), "the program still runs after opening none of its files")
        check(s.app.returncode not in (0, None), "the program ended with status 0 after opening none of its files")


def _installed(build, root):
    """Installs the built tree as a user does without a package, with root/usr as its prefix; the installed
    launcher."""
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    usr = root / "usr"
    _run([shutil.which("cmake") or "cmake", "--install", str(build), "--prefix", str(usr)], env=env, timeout=180)
    folder = usr / "lib" / "velrix"
    launcher = usr / "bin" / "velrixeds"
    check(launcher.is_symlink() and launcher.resolve() == (folder / "velrixeds").resolve(),
          "bin/velrixeds does not lead to lib/velrix/velrixeds")
    for wanted in ["velrixeds", "drivers/korvan.hvd", "atomdatav6.edb", "help/index.htm"]:
        check((folder / wanted).is_file(), "the program folder has no %s" % wanted)
    for wanted in ["share/applications/velrixeds.desktop", "share/mime/packages/velrixeds.xml",
                   "share/icons/hicolor/scalable/apps/velrixeds.svg"]:
        check((usr / wanted).is_file(), "%s is not installed" % wanted)
    # The install told the desktop's caches: the suite's files have their types, and the program opens them.
    xdg = dict(env, XDG_DATA_DIRS=str(usr / "share"), XDG_DATA_HOME=str(root / "no-home"))
    sample = root / "sample.cal"
    sample.write_bytes(b"\0\1")
    kind = _run(["gio", "info", "--attributes=standard::content-type", str(sample)], env=xdg, check=False)
    check("standard::content-type: application/x-velrix-cal" in kind,
          "the installed types do not know a .cal file: %r" % kind)
    handlers = usr / "share" / "applications" / "mimeinfo.cache"
    check(handlers.is_file() and "application/x-velrix-cal=velrixeds.desktop" in handlers.read_text(),
          "the desktop's list of programs per file type does not name the program for .cal files")
    sample.unlink()
    installed = [p for p in root.rglob("*") if p.is_file()]
    # Test fixtures stay out: simulated vendor libraries, stand-in VISA libraries, test programs.
    fixtures = [str(p) for p in installed if "sim" in p.stem and p.suffix == ".so" or "fake" in p.name
                or p.name.endswith("_tests")]
    check(not fixtures, "test fixtures are installed: %s" % fixtures)
    # No installed file finds its libraries through the build tree.
    for p in installed:
        if p.suffix in (".so", ".hvd") or p.name == "velrixeds":
            dynamic = _run(["readelf", "-d", str(p)], check=False)
            check(str(build) not in dynamic, "%s runs its libraries from the build tree" % p)
    return launcher


@case
def installed_program():
    """The built tree installed into a scratch root: the program folder laid out as the program expects it, and the
    installed program opens a spectrum."""
    build = Path(ARGS.program).resolve().parent.parent
    root = Path(tempfile.mkdtemp(prefix="velrix-install-"))
    try:
        launcher = _installed(build, root)
        with Session(launcher, ARGS.artifacts, "installed_program", args=["thin-standard.spc"],
                     files=[data("thin-standard.spc")]) as s:
            _, shot, _ = wait_curve(s, "the installed program opened a spectrum")
            check(_tabs(s, shot) == 1, "not one spectrum window open: %d tabs" % _tabs(s, shot))
            log = _log(s)
            check("could not be opened" not in log, "the installed program could not open the spectrum: %r" % log)
        # The README's uninstall leaves the prefix as it found it: nothing but its own bin, lib and share.
        _run([shutil.which("cmake") or "cmake", "-P", str(build / "velrix_uninstall.cmake")], timeout=120)
        left = sorted(str(p.relative_to(root)) for p in root.rglob("*"))
        check(left == ["usr", "usr/bin", "usr/lib", "usr/share"], "the uninstall left %s" % left[:20])
    finally:
        shutil.rmtree(root, ignore_errors=True)
