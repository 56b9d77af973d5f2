#!/usr/bin/python3
"""Vacancies that the non-radiative decay of an inner-shell vacancy hands on
to the outer shells, from the EADL97 non-radiative transition rates.

Source: the EADL97 tables of D. E. Cullen et al., "Tables and Graphs of
Atomic Subshell and Relaxation Data Derived from the LLNL Evaluated Atomic
Data Library (EADL), Z = 1 - 100", Lawrence Livermore National Laboratory,
UCRL-50400, Vol. 30, October 1991, as converted by the fisx package (Debian
python-fisx-common: /usr/share/fisx/EADL97_*ShellNonradiativeRates.dat; the
author permits redistribution with the credit kept).

A transition "X-YZ" fills a vacancy in X with an electron from Y and ejects
one from Z: it leaves vacancies in Y and in Z.  For each initial subshell X
(K, L1-L3, M1-M5) this script writes, per non-radiative decay of X, the mean
number of vacancies left in each subshell of the shells outside X's own
(L and M for K, M for L): both the Auger transitions and the spectator
vacancy of the Coster-Kronig transitions (L1-L2M4 leaves one in M4).  The
Coster-Kronig transfers within a shell and the fluorescence yields come from
the ELAM data (ElamDB12.txt); the radiative transfers from its lines.

Output: data/elements/AugerEADL97.txt, lines "Z X Y:n Y:n ...".
Run: /usr/bin/python3 tools/elam/make_auger.py --out data/elements/AugerEADL97.txt
"""
import argparse
import os
import re

FISX = "/usr/share/fisx"
FILES = {"K": "EADL97_KShellNonradiativeRates.dat", "L": "EADL97_LShellNonradiativeRates.dat",
         "M": "EADL97_MShellNonradiativeRates.dat"}
KEEP = ["L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5"]
ORDER = "KLMNOPQ"


def subshells(name):
    m = re.fullmatch(r"([KLMNOPQ]\d*)-([KLMNOPQ]\d*)([KLMNOPQ]\d*)", name)
    return m.groups() if m else None


def read(path):
    """{(initial, Z): {final subshell: vacancies per non-radiative decay}}."""
    out = {}
    columns = None
    for line in open(path):
        if line.startswith("#L"):
            columns = line.split()[1:]
        elif line and line[0].isdigit() and columns:
            values = line.split()
            z = int(values[0])
            row = dict(zip(columns[2:], (float(v) for v in values[2:])))
            total = {}
            for name, rate in row.items():
                parts = subshells(name)
                if not parts or rate <= 0.0:
                    continue
                x, y, w = parts
                entry = total.setdefault(x, {"sum": 0.0})
                entry["sum"] += rate
                for s in (y, w):
                    if ORDER.index(s[0]) > ORDER.index(x[0]) and s in KEEP:
                        entry[s] = entry.get(s, 0.0) + rate
            for x, entry in total.items():
                if entry["sum"] > 0.0:
                    out[(x, z)] = {s: v / entry["sum"] for s, v in entry.items() if s != "sum"}
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "data", "elements",
                                                  "AugerEADL97.txt"))
    args = ap.parse_args()
    table = {}
    for shell, name in FILES.items():
        table.update(read(os.path.join(FISX, name)))
    with open(args.out, "w") as f:
        f.write("# Vacancies per non-radiative decay of an inner-shell vacancy, in the subshells of the\n")
        f.write("# outer shells (Auger and Coster-Kronig spectator vacancies), from EADL97 (Cullen et al.,\n")
        f.write("# UCRL-50400 Vol. 30, 1991; redistribution permitted with this credit).\n")
        f.write("# Made by tools/elam/make_auger.py.  Z initial final:vacancies ...\n")
        for (x, z) in sorted(table, key=lambda k: (k[1], ["K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5"].index(k[0])
                                                   if k[0] in ["K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5"] else 99)):
            if x not in ["K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5"]:
                continue
            parts = ["%s:%.6g" % (s, v) for s, v in sorted(table[(x, z)].items(), key=lambda kv: KEEP.index(kv[0]))
                     if v > 0.0]
            if parts:
                f.write("%d %s %s\n" % (z, x, " ".join(parts)))


if __name__ == "__main__":
    main()
