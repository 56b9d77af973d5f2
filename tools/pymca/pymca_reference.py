#!/usr/bin/python3
"""Fits a spectrum with PyMca 5.8 (Debian's python3-pymca5) and writes the
reference figures the profile fit's tests and benchmark read: the K-alpha
area (counts) of each element asked for, the chi-square per point of the
fitted model over an energy range, and the seconds PyMca's fit took.

Usage:
  tools/pymca/pymca_reference.py SPECTRUM.txt OUT.ref --excitation KEV
      --elements "Cr K,Mn K,Fe K,Ni K,Cu K" [--range LOW HIGH]
      [--gain EV --offset EV] [--areas Cu,Fe] [--repeat N] [--matrix Fe:67,Cr:22]

SPECTRUM.txt is a spectrum text of the suite ("X-ray Fluorescence EDS
Spectrum", its gain and offset, then one count per line); --gain and
--offset replace its calibration. The fit configuration is fit.cfg beside
this script laid over PyMca's defaults. Channel i's centre is
offset + (i + 0.5) gain, as in the suite. The chi-square per point is
sum (counts - model)^2 / counts over the channels of the range with counts,
divided by their number, the figure the suite's FitChiSquarePerPoint gives.
The times are the best of --repeat runs.

The written file holds one "key value" per line:
  area.Cu  <Cu K-alpha area (KL3 + KL2), counts>
  chi2     <chi-square per point over the range>
  range    <low keV> <high keV>
  seconds  <PyMca's fit time: its estimate, fit and digest of the result>
  seconds.configured <the same with the configuration of the fit (its
           line groups and ratios, the matrix) from the given settings>
"""
import argparse
import os
import sys
import time

import numpy

from PyMca5.PyMcaIO import ConfigDict
from PyMca5.PyMcaPhysics.xrf import ClassMcaTheory

DEFAULTS = "/usr/share/pymca/McaTheory.cfg"


def read_spectrum(path):
    gain = offset = None
    counts = []
    in_counts = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            text = line.strip()
            if in_counts:
                text = text.strip("\x00")
                if text:
                    counts.append(float(text))
                continue
            if text.startswith("Gain"):
                gain = float(text.split("\t")[-1])
            elif text.startswith("Offset"):
                offset = float(text.split("\t")[-1])
            elif text == "Counts":
                in_counts = True
    return numpy.array(counts), gain, offset


def configuration(excitation_kev, elements, xmin, xmax, zero_kev, gain_kev, matrix=None):
    config = ConfigDict.ConfigDict()
    config.read(DEFAULTS)
    own = ConfigDict.ConfigDict()
    own.read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fit.cfg"))
    for section, values in own.items():
        config.setdefault(section, {})
        config[section].update(values)
    config["fit"]["energy"] = [excitation_kev]
    config["fit"]["energyweight"] = [1.0]
    config["fit"]["energyflag"] = [1]
    config["fit"]["energyscatter"] = [0]
    config["fit"]["xmin"] = xmin
    config["fit"]["xmax"] = xmax
    # The SNIP background's width: one and a half times a line's FWHM
    # (160 eV near 6 keV) in channels, narrow enough to follow the valleys
    # between neighbouring lines.
    config["fit"]["snipwidth"] = max(3, int(round(1.5 * 0.160 / gain_kev)))
    config["detector"]["zero"] = zero_kev
    config["detector"]["gain"] = gain_kev
    config["detector"]["deltazero"] = 0.05
    config["detector"]["deltagain"] = 0.02 * gain_kev
    peaks = {}
    for item in elements:
        symbol, family = item.split()
        peaks.setdefault(symbol, []).append(family)
    config["peaks"] = {s: (f if len(f) > 1 else f[0]) for s, f in peaks.items()}
    if matrix:
        # A thick sample of the given composition (mass fractions) at 45 and
        # 45 degrees: the lines of each family then carry the ratios the
        # matrix's absorption leaves them.
        items = [item.split(":") for item in matrix.split(",")]
        total = sum(float(w) for _, w in items)
        config.setdefault("materials", {})
        config["materials"]["Sample"] = {
            "Comment": "the sample of the reference fit",
            "CompoundList": [symbol + "1" for symbol, _ in items],
            "CompoundFraction": [float(w) / total for _, w in items],
            "Density": 8.0,
            "Thickness": 0.1,
        }
        config["attenuators"]["Matrix"] = [1, "Sample", 8.0, 0.1, 45.0, 45.0]
    return config


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("spectrum")
    ap.add_argument("out")
    ap.add_argument("--excitation", type=float, required=True, help="highest excitation energy, keV")
    ap.add_argument("--elements", required=True, help='comma-separated "Symbol Family" items')
    ap.add_argument("--range", type=float, nargs=2, metavar=("LOW", "HIGH"), help="keV; default: the fit's range")
    ap.add_argument("--fit-range", type=float, nargs=2, metavar=("LOW", "HIGH"), help="keV fitted")
    ap.add_argument("--gain", type=float, help="eV per channel")
    ap.add_argument("--offset", type=float, help="eV")
    ap.add_argument("--areas", default="Cu", help="comma-separated symbols whose K-alpha area is written")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--matrix", help='the sample as comma-separated "Symbol:weight" items (a thick sample)')
    args = ap.parse_args()

    counts, gain, offset = read_spectrum(args.spectrum)
    if args.gain is not None:
        gain = args.gain
    if args.offset is not None:
        offset = args.offset
    if not gain:
        sys.exit("%s: no energy calibration" % args.spectrum)
    zero_kev = (offset + 0.5 * gain) / 1000.0
    gain_kev = gain / 1000.0
    channels = numpy.arange(len(counts), dtype=float)
    low, high = args.fit_range or args.range
    xmin = int(round((low - zero_kev) / gain_kev))
    xmax = int(round((high - zero_kev) / gain_kev))
    elements = [e.strip() for e in args.elements.split(",") if e.strip()]

    best = best_configured = None
    result = None
    config = configuration(args.excitation, elements, xmin, xmax, zero_kev, gain_kev, args.matrix)
    for _ in range(max(1, args.repeat)):
        fit = ClassMcaTheory.McaTheory()
        begin = time.perf_counter()
        fit.configure(config)
        start = time.perf_counter()
        fit.setData(x=channels, y=counts, xmin=xmin, xmax=xmax)
        fit.estimate()
        fit.startfit(digest=0)
        result = fit.digestresult()
        end = time.perf_counter()
        best = end - start if best is None else min(best, end - start)
        best_configured = end - begin if best_configured is None else min(best_configured, end - begin)

    energy = numpy.ravel(result["energy"])
    ydata = numpy.ravel(result["ydata"])
    model = numpy.ravel(result["yfit"])
    rlow, rhigh = args.range or (low, high)
    pick = (energy >= rlow) & (energy <= rhigh) & (ydata > 0)
    chi2 = float(numpy.sum((ydata[pick] - model[pick]) ** 2 / ydata[pick]) / max(1, numpy.count_nonzero(pick)))

    with open(args.out, "w") as out:
        out.write("# PyMca %s fit of %s (tools/pymca/pymca_reference.py)\n" %
                  (ClassMcaTheory.__dict__.get("__version__", "5.8"), os.path.basename(args.spectrum)))
        out.write("# elements: %s; excitation %.3f keV; fitted %.3f to %.3f keV\n" %
                  (", ".join(elements), args.excitation, low, high))
        for symbol in [s.strip() for s in args.areas.split(",") if s.strip()]:
            group = result.get(symbol + " Ka") or result.get(symbol + " K")
            if not group:
                continue
            area = sum(group[p]["fitarea"] for p in group["peaks"] if p.startswith("KL"))
            out.write("area.%s %.6g\n" % (symbol, area))
        out.write("chi2 %.6g\n" % chi2)
        out.write("range %.4f %.4f\n" % (rlow, rhigh))
        out.write("seconds %.4g\n" % best)
        out.write("seconds.configured %.4g\n" % best_configured)
    return 0


if __name__ == "__main__":
    sys.exit(main())
