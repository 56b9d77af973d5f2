#!/usr/bin/python3
"""Reference X-ray tube continua computed with PyMca's XRayTubeEbel.

PyMca (ESRF, MIT licence; Debian package python3-pymca5) implements Ebel's
published model of the tube spectrum (H. Ebel, X-Ray Spectrometry 28 (1999)
255-266).  This script computes with it the continuum's spectral flux
density (photons / (sr mA keV s)) of a few tubes behind a 125 um beryllium
window at 45 degrees electron incidence and 45 degrees take-off, and writes
the table the tube generator's test compares against:

  base/science/tests/data/ebel_tube_continuum.txt

Run it by hand (the build and the tests never run it):

  /usr/bin/python3 tools/tube/make_ebel_reference.py [output file]

The energies keep clear of the anodes' absorption edges, where the two
atomic data sets (PyMca's and the suite's ELAM database) place the steps a
few eV apart.  Beside each density the table gives PyMca's transmission of
the window: below about 2.5 keV the two data sets' beryllium attenuation
differ by a few per cent, which the window's exponential turns into several,
so the test can compare the models with each one's own window taken out.
"""

import os
import sys

from PyMca5.PyMcaPhysics.xrf import Elements, XRayTubeEbel

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "..", "base", "science", "tests", "data",
                           "ebel_tube_continuum.txt")

TUBES = [("Rh", 30.0), ("Rh", 50.0), ("W", 40.0)]
WINDOW = ["Be", 1.848, 0.0125]  # formula, g/cm3, cm
ANGLES = (45.0, 45.0)           # electron incidence, X-ray take-off (degrees)
ENERGIES = [2.0, 2.5, 3.5, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.5,
            14.0, 15.0, 16.0, 17.0, 18.0, 19.0, 20.0]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    rows = []
    window = Elements.getMaterialTransmission(WINDOW[0], 1.0, ENERGIES, density=WINDOW[1],
                                              thickness=WINDOW[2], listoutput=False)["transmission"]
    for anode, kv in TUBES:
        flux = XRayTubeEbel.continuumEbel(anode, kv, ENERGIES, window=WINDOW,
                                          alphae=ANGLES[0], alphax=ANGLES[1])
        for e, f, t in zip(ENERGIES, flux, window):
            rows.append("%s\t%g\t%g\t%.6e\t%.6f" % (anode, kv, e, f, t))
    with open(out, "w") as f:
        f.write("# Ebel's tube continuum by PyMca's XRayTubeEbel (tools/tube/make_ebel_reference.py)\n")
        f.write("# Be window 125 um, 45 deg electron incidence, 45 deg take-off\n")
        f.write("# anode\tkV\tkeV\tphotons/(sr mA keV s)\twindow transmission\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
