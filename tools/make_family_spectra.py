#!/usr/bin/env python3
"""Writes the realistic spectra of the specsim family into a folder, one
spectrum text per name (NAME.txt) with its true composition beside it
(NAME.composition: "symbol wt%" per line), by running make_spectrum (built
from sim/specsim) for each name.

Usage: tools/make_family_spectra.py MAKE_SPECTRUM OUT-FOLDER [NAME ...] [-- make_spectrum options]
Without names every spectrum of the family is written; options after "--"
go to each make_spectrum call (for example -- --counts 1e6 --seed 3).
"""
import subprocess
import sys
from pathlib import Path


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, out = sys.argv[1], Path(sys.argv[2])
    rest = sys.argv[3:]
    options = []
    if "--" in rest:
        options = rest[rest.index("--") + 1:]
        rest = rest[:rest.index("--")]
    names = rest or subprocess.run([tool, "--list"], check=True, capture_output=True, text=True).stdout.split()
    out.mkdir(parents=True, exist_ok=True)
    for name in names:
        done = subprocess.run([tool, name, str(out / (name + ".txt"))] + options, capture_output=True, text=True)
        if done.returncode != 0:
            print("%s: %s" % (name, done.stderr.strip()), file=sys.stderr)
            return 1
        (out / (name + ".composition")).write_text(done.stdout)
        print(out / (name + ".txt"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
