#!/usr/bin/python3
"""Intensities of the strata test stacks computed with fisx (Debian python3-fisx).

Each line's intensity in the stack is divided by the intensity of the same
line from a bulk sample of the layer's own composition, so that the
instrument's and the engines' scales drop out.  The beam is the tests' 40 kV
Rh tube: a Kramers continuum (E0/E - 1 per keV) on 2..40 keV in 0.5 keV
steps plus the Rh K alpha line of weight 40; incidence and take-off 45 deg;
secondary fluorescence within each layer.
Output (stdout): one line per stack line, "stack layer element ratio".
Run: /usr/bin/python3 tools/fisx_layers/fisx_layers.py > libs/layersolver/tests/data/fisx_layers.txt
"""
from fisx import Elements, Material, XRF

ELEMENTS = Elements()
ELEMENTS.initializeAsPyMca()

STACKS = {
    # name: [(composition {element: mass fraction}, density g/cm3, thickness cm or 0 for bulk)]
    "AuNiCu": [({"Au": 1.0}, 19.32, 0.5e-4), ({"Ni": 1.0}, 8.908, 3e-4), ({"Cu": 1.0}, 8.96, 0)],
    "ZnNiOnFe": [({"Zn": 0.88, "Ni": 0.12}, 7.14, 2e-4), ({"Fe": 1.0}, 7.874, 0)],
    "CrOnFe": [({"Cr": 1.0}, 7.19, 1e-4), ({"Fe": 1.0}, 7.874, 0)],
}
BULK_CM = 1.0


def beam():
    energies, weights = [], []
    e = 2.0
    while e <= 40.0 + 1e-9:
        energies.append(e)
        weights.append((40.0 / e - 1.0) * 0.5)
        e += 0.5
    energies.append(20.216)
    weights.append(40.0)
    return energies, weights


def family(element):
    return element + (" L3" if element == "Au" else " K")


def line_rate(result, fam, layer):
    """Sum of the rates of the family's main line group in one layer."""
    lines = result[fam][layer]
    want = "L3M5" if fam.endswith("L3") else "KL3"
    pair = "L3M4" if fam.endswith("L3") else "KL2"
    return sum(v["rate"] for k, v in lines.items() if k in (want, pair))


def intensities(layers):
    xrf = XRF()
    xrf.setBeam(*beam())
    xrf.setGeometry(45.0, 45.0)
    sample = []
    for i, (comp, rho, t) in enumerate(layers):
        name = "".join("%s%g" % kv for kv in comp.items())
        material = Material(name, rho, t if t > 0 else BULK_CM)
        material.setComposition(comp)
        ELEMENTS.addMaterial(material, errorOnReplace=0)
        sample.append([name, rho, t if t > 0 else BULK_CM])
    xrf.setSample(sample)
    fams = sorted({family(el) for comp, _, _ in layers for el in comp})
    return xrf.getMultilayerFluorescence(fams, ELEMENTS, secondary=1, useMassFractions=1)


def main():
    for name, layers in STACKS.items():
        stack = intensities(layers)
        for i, (comp, rho, t) in enumerate(layers):
            bulk = intensities([(comp, rho, 0)])
            for el in comp:
                fam = family(el)
                ratio = line_rate(stack, fam, i) / line_rate(bulk, fam, 0)
                print("%s %d %s %.6g" % (name, i, el, ratio))


if __name__ == "__main__":
    main()
