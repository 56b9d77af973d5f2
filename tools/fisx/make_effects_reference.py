#!/usr/bin/python3
"""fisx reference intensities with every effect on: primary (fisx counts the
cascade and the Coster-Kronig transfers in it), secondary by the sample's
lines and by the coherently scattered beam, and tertiary fluorescence.

fisx reports the secondary terms by origin and the tertiary for the last beam
energy only, so a polychromatic beam is computed one energy at a time and
summed with its weights.  fisx 1.2 has no excitation by incoherently
scattered photons: the tests compare with physcore's incoherent term off.

Output: libs/physcore/tests/data/fisx_effects.txt, one row per case and line
group: case beam geometry composition element family lines peak_keV
primary secondary_lines secondary_coherent tertiary (fisx's scale, mass
fractions applied).  Cases: light analytes in heavy matrices, L and M lines
of heavy elements whose K or L edges the beam excites, and the pure elements
they are compared relative to.

Run: /usr/bin/python3 tools/fisx/make_effects_reference.py
"""
import os
import sys

import fisx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_reference import tube_beam, beam_arrays  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "libs", "physcore", "tests", "data", "fisx_effects.txt")

# family, fisx line names of the group
GROUPS = {"Ka": ("K", ["KL2", "KL3"]), "La": ("L3", ["L3M4", "L3M5"]), "Ma": ("M5", ["M5N6", "M5N7"])}

STEEL = {"Fe": 0.70, "Cr": 0.18, "Ni": 0.10, "Si": 0.02}
SUPERALLOY = {"Ni": 0.58, "Cr": 0.20, "Mo": 0.10, "Co": 0.06, "Ti": 0.03, "Al": 0.03}
LEADED_BRASS = {"Cu": 0.60, "Zn": 0.35, "Pb": 0.05}
SOLDER = {"Sn": 0.60, "Pb": 0.40}
WC = {"W": 0.88, "Co": 0.12}

CASES = [
    # case, beam, composition, [(element, group)]
    ("steel", "mono17.4", STEEL, [("Si", "Ka"), ("Cr", "Ka"), ("Fe", "Ka")]),
    ("steel", "tube", STEEL, [("Si", "Ka"), ("Cr", "Ka"), ("Fe", "Ka")]),
    ("superalloy", "tube", SUPERALLOY, [("Ti", "Ka"), ("Cr", "Ka"), ("Al", "Ka"), ("Mo", "La")]),
    ("superalloy", "mono25", SUPERALLOY, [("Ti", "Ka"), ("Mo", "La")]),
    ("brass", "tube", LEADED_BRASS, [("Pb", "Ma"), ("Pb", "La"), ("Cu", "Ka")]),
    ("solder", "tube", SOLDER, [("Sn", "La"), ("Pb", "Ma")]),
    ("carbide", "tube", WC, [("W", "La"), ("Co", "Ka")]),
]
PURE = {"Si": 2.33, "Cr": 7.19, "Fe": 7.874, "Ti": 4.5, "Al": 2.7, "Mo": 10.22, "Pb": 11.34, "Cu": 8.96,
        "Sn": 7.31, "W": 19.3, "Co": 8.9}


def main():
    elements = fisx.Elements()
    elements.initializeAsPyMca()
    continuum, lines = tube_beam(elements)
    rows = []
    count = [0]

    def material(comp, density):
        count[0] += 1
        name = "E%d" % count[0]
        m = fisx.Material(name, density, 1.0)
        m.setComposition(dict(comp))
        elements.addMaterial(m)
        return name

    def compute(case, beam, comp, density, targets):
        energies, weights, flags = beam_arrays(beam, continuum, lines)
        name = material(comp, density)
        wsum = sum(weights)
        fams = sorted({"%s %s" % (el, GROUPS[g][0]) for el, g in targets})
        total = {}
        for e, w, fl in zip(energies, weights, flags):
            xrf = fisx.XRF()
            xrf.setBeam([e], [1.0], [fl], [0.0])
            xrf.setSample([[name, density, 1.0, 1.0]])
            xrf.setGeometry(45.0, 45.0)
            out = xrf.getMultilayerFluorescence(fams, elements, secondary=2, useGeometricEfficiency=0,
                                                useMassFractions=1)
            for el, g in targets:
                fam = "%s %s" % (el, GROUPS[g][0])
                rowset = out.get(fam, {}).get(0, out.get(fam, {}).get("0", {}))
                for lname in GROUPS[g][1]:
                    row = rowset.get(lname)
                    if row is None:
                        continue
                    coh = sum(v for k, v in row.items() if k.startswith("coherent"))
                    key = (el, g)
                    t = total.setdefault(key, [0.0, 0.0, 0.0, 0.0, 0.0])
                    f = w / wsum
                    t[0] += f * row["primary"]
                    t[1] += f * (row["secondary"] - coh)
                    t[2] += f * coh
                    t[3] += f * row["tertiary"]
                    t[4] = max(t[4], row["energy"])
        for (el, g), t in sorted(total.items()):
            comptext = ",".join("%s:%.8g" % (k, comp[k]) for k in sorted(comp))
            rows.append("%s %s 45/45 %s %s %s %.6g %.10g %.10g %.10g %.10g" %
                        (case, beam, comptext, el, g, t[4], t[0], t[1], t[2], t[3]))

    for case, beam, comp, targets in CASES:
        compute(case, beam, comp, 8.0, targets)
        for el, g in targets:
            compute("pure", beam, {el: 1.0}, PURE[el], [(el, g)])
    seen = set()
    with open(OUT, "w") as f:
        f.write("# fisx %s with every effect (tools/fisx/make_effects_reference.py), one energy at a time.\n"
                % fisx.version())
        f.write("# case beam geometry composition element group energy_keV primary secondary_lines "
                "secondary_coherent tertiary\n")
        for r in rows:
            if r in seen:
                continue
            seen.add(r)
            f.write(r + "\n")
    print("%d rows" % len(seen))


if __name__ == "__main__":
    main()
