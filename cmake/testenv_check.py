#!/usr/bin/env python3
"""Whether a test run leaves the user's home and the system's temporary
folder as it found them.

Every test process runs with a home, XDG folders and a temporary folder of
its own below the build's test environment folder (cmake/testmain), which it
removes when it ends. This check runs first and last in a CTest run (a
fixture):

  testenv_check.py before <env folder>   empties the folder, notes what the
                                         home and /tmp hold
  testenv_check.py after <env folder>    fails on what the run left

It fails on
  - folders of test processes left in the environment folder (a process
    that did not remove what it made, or a test that wrote there after),
    and a program's folder left empty (its last process removes it);
  - entries of the home's recent-files list (GTK's recently-used.xbel) that
    the run added for files of this build or source tree;
  - entries that appeared in /tmp, $TMPDIR or the home whose names carry the
    process id of one of the run's test processes (pids.log).
Other processes of the machine (builds, other users' runs) write into /tmp
and the home at the same time: what cannot be told to be the run's is not
counted, so the check does not fail on their files.
"""
import json
import os
import re
import shutil
import sys
import tempfile
from pathlib import Path
from xml.etree import ElementTree

HOME_FOLDERS = ["", ".config", ".local/share", ".local/state", ".cache"]


def temp_folders():
    folders = {"/tmp"}
    if os.environ.get("TMPDIR"):
        folders.add(os.environ["TMPDIR"])
    folders.add(tempfile.gettempdir())
    return sorted(f for f in folders if os.path.isdir(f))


def home():
    return Path(os.environ.get("HOME") or os.path.expanduser("~"))


def listing():
    """Names in /tmp, $TMPDIR and the home's first levels."""
    names = set()
    for folder in temp_folders() + [str(home() / h) for h in HOME_FOLDERS]:
        try:
            for entry in os.scandir(folder):
                names.add(os.path.join(folder, entry.name))
        except OSError:
            pass
    return names


def recent_files():
    """The hrefs of the home's recent-files list."""
    hrefs = set()
    for xbel in (home() / ".local/share/recently-used.xbel",):
        try:
            for bookmark in ElementTree.parse(xbel).getroot().iter("bookmark"):
                hrefs.add(bookmark.get("href", ""))
        except (OSError, ElementTree.ParseError):
            pass
    return hrefs


def before(env, trees):
    del trees
    shutil.rmtree(env, ignore_errors=True)
    env.mkdir(parents=True)
    (env / "snapshot.json").write_text(json.dumps({"names": sorted(listing()), "recent": sorted(recent_files())}))
    return 0


def after(env, trees):
    problems = []
    try:
        snapshot = json.loads((env / "snapshot.json").read_text())
    except (OSError, ValueError):
        print("testenv: no snapshot of the run's start (the fixture's first test did not run)")
        return 1
    # Folders of test processes left in the environment folder.
    for program in sorted(p for p in env.iterdir() if p.is_dir()):
        left = sorted(program.iterdir())
        for folder in left:
            problems.append("a test process of %s left its folder %s" % (program.name, folder))
        if not left:
            problems.append("the test processes of %s left their program's folder %s, empty" % (program.name, program))
    # The run's own test processes, by id.
    pids = set()
    try:
        pids = {line.strip() for line in (env / "pids.log").read_text().splitlines() if line.strip()}
    except OSError:
        pass
    if pids:
        for name in sorted(listing() - set(snapshot["names"])):
            # The X servers' locks carry display numbers, not process ids.
            if re.fullmatch(r"\.X\d+-lock", os.path.basename(name)):
                continue
            numbers = set(re.findall(r"\d+", os.path.basename(name)))
            if numbers & pids:
                problems.append("a test process left %s" % name)
    # Recent files of this build or source tree.
    roots = tuple("file://" + str(Path(t).resolve()) for t in trees) + ("file://" + str(env.resolve()),)
    for href in sorted(recent_files() - set(snapshot["recent"])):
        if href.startswith(roots):
            problems.append("a test put %s into the home's recent files (%s)" % (href, home()))
    for p in problems:
        print("testenv: " + p)
    if problems:
        return 1
    print("testenv: the run left the home (%s) and the temporary folder as it found them" % home())
    return 0


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("before", "after"):
        print("usage: testenv_check.py before|after <env folder> [tree ...]")
        return 2
    env = Path(sys.argv[2])
    return (before if sys.argv[1] == "before" else after)(env, sys.argv[3:])


if __name__ == "__main__":
    sys.exit(main())
