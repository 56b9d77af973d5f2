#!/usr/bin/env python3
"""Writes the acceptance suite's spectrum files from the measured spectrum
of a thin multi-element standard (acceptance/data/README.md), one file per
format the program imports: the spectrum text, the Artax text, the Kepler
".spc" file (old revision) and the XML ".dat" file.

The measurement came without an energy calibration; the one written here
is the least-squares line through the K-alpha peaks of Cr, Mn, Fe, Co, Ni,
Cu and Zn, which stand plainly in the spectrum (channels found by this
script as the local maxima nearest their expected places).

Usage: tools/make_acceptance_spectra.py counts-file out-folder
"""
import sys
from pathlib import Path

K_ALPHA = {"Cr": 5.415, "Mn": 5.899, "Fe": 6.404, "Co": 6.930, "Ni": 7.478, "Cu": 8.048, "Zn": 8.639}
# Near channels read off the spectrum (Co lies near channel 1474).
NEAR = {"Cr": 1176, "Mn": 1270, "Fe": 1372, "Co": 1476, "Ni": 1581, "Cu": 1696, "Zn": 1812}


def calibration(counts):
    xs, ys = [], []
    for el, near in NEAR.items():
        top = max(range(near - 8, near + 9), key=lambda i: counts[i])
        xs.append(top + 0.5)
        ys.append(K_ALPHA[el] * 1000.0)
    n = len(xs)
    sx, sy = sum(xs), sum(ys)
    sxx = sum(x * x for x in xs)
    sxy = sum(x * y for x, y in zip(xs, ys))
    gain = (n * sxy - sx * sy) / (n * sxx - sx * sx)
    return gain, (sy - gain * sx) / n


def g(v):
    return "%0.6g" % v


def main():
    counts = [max(0, round(float(t))) for t in Path(sys.argv[1]).read_text().split()]
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    gain, offset = calibration(counts)
    crlf = "\r\n"

    text = ["X-ray Fluorescence EDS Spectrum", "Gain (eV/channel)\t" + g(gain), "Offset E (eV)\t" + g(offset), "",
            "Counts"] + [str(c) for c in counts]
    (out / "thin-standard.txt").write_bytes((crlf.join(text) + crlf).encode())

    artax = ["%0.6f,%d" % (((i + 0.5) * gain + offset) / 1000.0 - gain / 2000.0, c) for i, c in enumerate(counts)]
    (out / "thin-standard-artax.txt").write_bytes((crlf.join(artax) + crlf).encode())

    # The older revision's first line is its format number, 6.
    kepler = ["6", '"Spectrum"', '"Thin multi-element standard"', '""', '""', '"Acceptance"', '"12/17/2026 10:00:00"',
              "17.5", g(gain), "0", "0", "0", "0", "0", "0", "0", "0", "0", "1000", "1000", str(len(counts))]
    kepler += [str(c) for c in counts]
    (out / "thin-standard.spc").write_bytes((crlf.join(kepler) + crlf).encode())

    data = ";".join(str(c) for c in counts)
    xml = ["<?xml version=\"1.0\"?>", "<Data>", "<Items>", "<qwe0>", "<Sources>", "<Mo>", "<Type>35000</Type>",
           "<Phi>0</Phi>", "<Tilt>0.1</Tilt>", "<ActualVoltage>17.5</ActualVoltage>",
           "<ActualCurrent>1</ActualCurrent>", "</Mo>", "</Sources>", "<Detectors>", "<XFlash0>",
           "<Type>XFlashDetector</Type>", "<Phi>0</Phi>", "<Tilt>90</Tilt>", "<AcquisitionTime>1000</AcquisitionTime>",
           "<LiveTime>1000</LiveTime>", "<Gain>" + g(gain) + "</Gain>", "<Offset>" + g(offset) + "</Offset>",
           "<DetectorData>" + data + "</DetectorData>", "</XFlash0>", "</Detectors>", "<Valves>", "<Valve0>",
           "</Valve0>", "</Valves>", "</qwe0>", "</Items>", "</Data>"]
    (out / "thin-standard.dat").write_bytes((crlf.join(xml) + crlf).encode())
    print("gain %.6g eV/channel, offset %.6g eV" % (gain, offset))


if __name__ == "__main__":
    main()
