#!/usr/bin/python3
"""Each inner subshell's share of the photo-absorption, from subshell
photoionisation cross sections.

Source: the partial photoionisation cross sections of Kissel's RTAB
database (Scofield's relativistic Hartree-Fock-Slater calculation; L. Kissel,
"RTAB: the Rayleigh scattering database", Radiation Physics and Chemistry 59
(2000) 185-200; J. H. Scofield, UCRL-51326, 1973), as the xraylib library
interpolates them (T. Schoonjans et al., "The xraylib library for X-ray-matter
interactions. Recent developments", Spectrochimica Acta B 66 (2011) 776-784;
BSD licence), read through Debian's python3-xraylib (4.0.0): CS_Photo_Partial.

The ELAM data (ElamDB12.txt) gives a subshell's share only through the jump
ratios, constant between edges; the subshell cross sections fall faster with
energy than the total above the next edges (Pb M5: 0.63 just above its edge,
0.30 at 4 keV, 0.17 at 10 keV).  The share of subshell s at E is
sigma_s(E) / sum_i sigma_i(E), the sum over every subshell whose edge is
below E (not xraylib's total, CS_Photo, which smooths over the M edges).

The table is written on the ELAM edge energies, so that every step of a share
sits where the engine's photo-absorption has its edge: per element one grid
of energies, every K-M5 edge twice (just below it, then just above it) and a
log grid of four points per decade between them up to 200 keV.  Just above an
edge xraylib's partial cross sections rise over a few per cent of the energy
(its tabulation starts a little above the edge, it interpolates from the
edge); the share at an edge is the share at the first point clear of that
rise.  Between, points are added until log-log interpolation is within
0.5 % everywhere.  Only the shells that have lines in
the ELAM data are written (all their subshells: the Coster-Kronig transfers
hand vacancies on to those with lines), and subshells with an edge at or above
0.1 keV: the others' vacancies are never counted.

Output: data/elements/PhotoSharesRTAB.txt:
  Z E e1 e2 ...      the element's grid, keV, ascending (an edge twice)
  Z X s1 s2 ...      subshell X's shares at the LAST n energies of the grid
                     (its first value is just above its own edge)
Run: /usr/bin/python3 tools/elam/make_subshell_shares.py --out data/elements/PhotoSharesRTAB.txt
"""
import argparse
import math
import os

import xraylib as xrl

HERE = os.path.dirname(os.path.abspath(__file__))
ELAM = os.path.join(HERE, "..", "..", "data", "elements", "ElamDB12.txt")
SUBSHELLS = ["K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5"]
XRL_SHELL = {name: getattr(xrl, name + "_SHELL") for name in SUBSHELLS}
TOP = 200.0          # keV
PER_DECADE = 4
TOLERANCE = 0.005  # largest miss of log-log interpolation, relative (absolute below a share of 0.01)
MIN_EDGE = 0.1       # keV
NEAR = 1.02          # grid points closer than this to an edge are left out


def elam_edges(path):
    """{Z: {subshell: edge energy in keV}} of the K-M5 edges of the shells that
    have lines (all subshells of such a shell: Coster-Kronig transfers hand
    their vacancies on to the ones with lines)."""
    out = {}
    lined = {}
    z = None
    edge = None
    with open(path, "rb") as f:
        text = f.read()[128:].decode("latin-1")
    for line in text.replace("\r", "\n").split("\n"):
        words = line.split()
        if len(words) >= 3 and words[0] == "Element":
            z = int(words[2])
            out[z] = {}
            lined[z] = set()
        elif len(words) >= 3 and words[0] == "Edge" and z is not None:
            edge = words[1]
            if edge in SUBSHELLS:
                out[z][edge] = float(words[2]) / 1000.0
        elif len(words) >= 4 and "-" in words[0] and edge in SUBSHELLS:
            lined[z].add(edge[0])  # a line fills this edge: its shell counts
    return {z: {n: e for n, e in edges.items() if n[0] in lined[z]} for z, edges in out.items()}


def xrl_edge(z, shell):
    try:
        return xrl.EdgeEnergy(z, shell)
    except ValueError:
        return 0.0


def partial(z, shell, e):
    try:
        return xrl.CS_Photo_Partial(z, shell, e)
    except ValueError:
        return 0.0


def shares_at(z, e, names):
    """{name: share} at e, the denominator every subshell of xraylib below e."""
    total = 0.0
    for shell in range(31):
        edge = xrl_edge(z, shell)
        if 0.0 < edge < e:
            total += partial(z, shell, e)
    return {n: partial(z, XRL_SHELL[n], e) / total if total > 0.0 else 0.0 for n in names}


def loglog(x0, y0, x1, y1, x):
    if y0 <= 0.0 or y1 <= 0.0 or x0 == x1:
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0) if x0 != x1 else y0
    return math.exp(math.log(y0) + (math.log(x) - math.log(x0)) / (math.log(x1) - math.log(x0))
                    * (math.log(y1) - math.log(y0)))


def ramp_end(z, a, b, opening):
    """Where xraylib's cross sections of the subshells opening at edge a stop
    rising (at least 1 % above a, at most the middle of the interval)."""
    lo = a * 1.01
    limit = min(a * 1.3, math.sqrt(a * b))
    for n in opening:
        shell = XRL_SHELL[n]
        x = max(a, xrl_edge(z, shell)) * 1.001
        prev = partial(z, shell, x)
        while x < limit:
            nxt = x * 1.002
            cur = partial(z, shell, nxt)
            if cur < prev:
                break
            prev, x = cur, nxt
        lo = max(lo, min(x, limit))
    return lo


def refine(z, points, names, lo, hi, depth=0):
    """The points with midpoints added (in log) wherever log-log interpolation
    of a share between neighbours misses by more than TOLERANCE."""
    out = [points[0]]
    for x0, x1 in zip(points, points[1:]):
        if depth < 8 and x0 >= lo and x1 <= hi and x1 > x0 * 1.01:
            xm = float("%.5g" % math.sqrt(x0 * x1))
            s0, s1, sm = shares_at(z, x0, names), shares_at(z, x1, names), shares_at(z, xm, names)
            bad = any(abs(loglog(x0, s0[n], x1, s1[n], xm) - sm[n]) > TOLERANCE * max(sm[n], 0.01) for n in names)
            if bad:
                out.extend(refine(z, [x0, xm, x1], names, lo, hi, depth + 1)[1:])
                continue
        out.append(x1)
    return out


def element_rows(z, edges):
    names = [n for n in SUBSHELLS if edges.get(n, 0.0) >= MIN_EDGE and xrl_edge(z, XRL_SHELL[n]) > 0.0]
    if not names:
        return None
    steps = sorted({edges[n] for n in names})
    bounds = steps + [TOP]
    grid = []
    values = {n: [] for n in names}
    for i in range(len(steps)):
        a, b = bounds[i], bounds[i + 1]
        open_names = [n for n in names if edges[n] <= a]
        lo, hi = ramp_end(z, a, b, [n for n in names if edges[n] == a]), b * 0.9999
        if hi <= lo:
            # Too narrow to be clear of the ramp: one value, from its upper end.
            s = shares_at(z, b * 0.999, open_names)
            points = [a, b]
            per_point = [s, s]
        else:
            inner = []
            k = math.ceil(math.log10(lo) * PER_DECADE)
            while 10 ** (k / PER_DECADE) < hi:
                x = float("%.5g" % 10 ** (k / PER_DECADE))
                if x > lo * NEAR and x < hi / NEAR:
                    inner.append(x)
                k += 1
            clear = refine(z, [float("%.5g" % lo)] + inner + [hi], open_names, lo * 0.999, hi * 1.001)
            clear_shares = [shares_at(z, x, open_names) for x in clear]
            # The lower edge takes the shares of the first point clear of its
            # ramp; the last point stands for the upper edge.
            points = [a] + clear[:-1] + [b]
            per_point = [clear_shares[0]] + clear_shares
        for x, s in zip(points, per_point):
            grid.append(x)
            for n in open_names:
                values[n].append(s[n])
    lines = ["%d E %s" % (z, " ".join("%.6g" % x for x in grid))]
    for n in names:
        lines.append("%d %s %s" % (z, n, " ".join("%.4g" % v for v in values[n])))
    return lines


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--elam", default=ELAM)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    edges = elam_edges(args.elam)
    out = [
        "# Share of the photo-absorption that ionises each inner subshell, sigma_s / sum sigma_i,",
        "# from the subshell photoionisation cross sections of RTAB (Kissel; Scofield's",
        "# calculation) as xraylib 4.0.0 gives them, on the ELAM edge energies.",
        "# Made by tools/elam/make_subshell_shares.py.  Lines \"Z E energies(keV)\" (an edge",
        "# twice: below, above) and \"Z X shares\" for the last n energies of the element's grid.",
    ]
    for z in sorted(edges):
        rows = element_rows(z, edges[z])
        if rows:
            out.extend(rows)
    with open(args.out, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
