#!/usr/bin/env python3
"""Write the ELAM X-ray database as an "ElamDB12.txt" text file.

The numbers are those of Elam, Ravel and Sieber, "A new atomic database for
X-ray spectroscopic calculations", Radiation Physics and Chemistry 63 (2002)
121-128, as Debian's python3-xraydb package ships them in its SQLite file
xraydb.sqlite (tables elements, xray_levels, xray_transitions, Coster_Kronig,
photoabsorption and scattering).  Only the Python standard library is used:
the SQLite file is read directly.

Layout of the text (what the element database import reads):
  - a 128-byte header block: two bytes, the name "ElamDB12.txt" from byte 2
    ending in a NUL, the rest a comment ending with CR;
  - lines ending with CR;
  - per element:
      Element <symbol> <Z> <atomic weight> <density g/cm3>
      Edge <level> <energy eV> <fluorescence yield> <jump ratio>
        Lines
          <edge>-<origin> <Siegbahn> <energy eV> <probability>
        CK <level> <probability> ...
        CKtotal <level> <probability> ...
      Photo
        <ln E(eV)> <ln sigma (cm2/g)> <spline second derivative>
      Scatter
        <ln E(eV)> <ln coh> <coh 2nd der.> <ln incoh> <incoh 2nd der.>
      EndElement
  - a closing line "End".

Usage: make_elamdb.py [--db xraydb.sqlite] [--out ElamDB12.txt]
"""

import argparse
import json
import math
import os
import sqlite3
import sys

DEFAULT_DB = "/usr/lib/python3/dist-packages/xraydb/xraydb.sqlite"
CR = "\r"
MAX_ROWS = 100  # rows of one table that the import reads


def find_db():
    try:
        import xraydb  # noqa: F401  (only to locate its data file)
        path = os.path.join(os.path.dirname(xraydb.__file__), "xraydb.sqlite")
        if os.path.exists(path):
            return path
    except ImportError:
        pass
    return DEFAULT_DB


def num(value):
    """Shortest text that reads back as the same double."""
    text = repr(float(value))
    if text.endswith(".0"):
        text = text[:-2]
    return text


def level_key(name):
    return ("KLMNOP".index(name[0]), int(name[1:]) if len(name) > 1 else 1)


def header_block(version_note):
    block = bytearray(b"//ElamDB12.txt\0")
    comment = ("// Elam, Ravel and Sieber X-ray data (" + version_note + ")").encode("ascii")
    block += comment[:127 - len(block)]
    block += b" " * (127 - len(block))
    block += b"\r"
    assert len(block) == 128
    return bytes(block)


def check_photo_table(symbol, edges, lnE):
    """Every edge above the table's first energy must show as a repeated ln E,
    so that the import can split the table at the edges."""
    first_ev = math.exp(lnE[0])
    repeats = [math.exp(a) for a, b in zip(lnE, lnE[1:]) if a == b]
    problems = []
    for level, energy in edges:
        if energy <= first_ev:
            continue
        if not any(abs(r - energy) <= 1e-4 * energy for r in repeats):
            problems.append(f"{symbol} {level} {energy} eV has no repeated row")
    return problems


def write(db_path, out_path):
    con = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    cur = con.cursor()
    version = cur.execute("select tag from Version order by id desc limit 1").fetchone()[0]
    out = []
    out.append("// Elam, Ravel and Sieber, Radiation Physics and Chemistry 63 (2002) 121")
    out.append(f"// from the SQLite file of Debian python3-xraydb, database version {version}")
    out.append("// energies in eV, cross sections in cm2/g, table columns ln E(eV)")
    problems = []
    dropped = 0
    elements = cur.execute(
        "select atomic_number, element, molar_mass, density from elements order by atomic_number"
    ).fetchall()
    for z, symbol, mass, density in elements:
        out.append(f"Element {symbol} {z} {num(mass)} {num(density)}")
        levels = cur.execute(
            "select iupac_symbol, absorption_edge, fluorescence_yield, jump_ratio "
            "from xray_levels where element=?", (symbol,)).fetchall()
        levels.sort(key=lambda r: level_key(r[0]))
        level_names = {r[0] for r in levels}
        transitions = cur.execute(
            "select iupac_symbol, siegbahn_symbol, initial_level, emission_energy, intensity "
            "from xray_transitions where element=? order by id", (symbol,)).fetchall()
        dropped += sum(1 for t in transitions if t[2] not in level_names)
        ck = cur.execute(
            "select initial_level, final_level, transition_probability, "
            "total_transition_probability from Coster_Kronig where element=? order by id",
            (symbol,)).fetchall()
        for level, energy, fyield, jump in levels:
            out.append(f"Edge {level} {num(energy)} {num(fyield)} {num(jump)}")
            lines = [t for t in transitions if t[2] == level]
            if lines:
                out.append("  Lines")
                for iupac, siegbahn, _, energy_ev, intensity in lines:
                    out.append(f"    {iupac} {siegbahn} {num(energy_ev)} {num(intensity)}")
            pieces = [r for r in ck if r[0] == level]
            if pieces:
                out.append("  CK " + " ".join(f"{r[1]} {num(r[2])}" for r in pieces))
                out.append("  CKtotal " + " ".join(f"{r[1]} {num(r[3])}" for r in pieces))
        row = cur.execute(
            "select log_energy, log_photoabsorption, log_photoabsorption_spline "
            "from photoabsorption where element=?", (symbol,)).fetchone()
        lnE, lns, d2 = (json.loads(x) for x in row)
        if len(lnE) > MAX_ROWS:
            problems.append(f"{symbol}: {len(lnE)} photo rows")
        problems += check_photo_table(symbol, [(r[0], r[1]) for r in levels], lnE)
        out.append("Photo")
        for a, b, c in zip(lnE, lns, d2):
            out.append(f"  {num(a)} {num(b)} {num(c)}")
        row = cur.execute(
            "select log_energy, log_coherent_scatter, log_coherent_scatter_spline, "
            "log_incoherent_scatter, log_incoherent_scatter_spline "
            "from scattering where element=?", (symbol,)).fetchone()
        cols = [json.loads(x) for x in row]
        if len(cols[0]) > MAX_ROWS:
            problems.append(f"{symbol}: {len(cols[0])} scatter rows")
        out.append("Scatter")
        for values in zip(*cols):
            out.append("  " + " ".join(num(v) for v in values))
        out.append("EndElement")
    out.append("End")
    if problems:
        for p in problems:
            print("error:", p, file=sys.stderr)
        return 1
    data = header_block(f"xraydb {version}") + (CR.join(out) + CR).encode("ascii")
    with open(out_path, "wb") as f:
        f.write(data)
    print(f"{out_path}: {len(elements)} elements, {len(data)} bytes; "
          f"{dropped} transitions without their edge left out")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--db", default=None, help="xraydb.sqlite (default: the installed one)")
    parser.add_argument("--out", default="ElamDB12.txt")
    args = parser.parse_args()
    return write(args.db or find_db(), args.out)


if __name__ == "__main__":
    sys.exit(main())
