#!/usr/bin/python3
"""Intensities of the strata test stacks computed with fisx (Debian python3-fisx).

Each line's intensity in the stack is divided by the intensity of the same
line from a bulk sample of the layer's own composition, so that the
instrument's and the engines' scales drop out.  The beam is the tests' 40 kV
Rh tube: a continuum whose spectral density is E0/E - 1 per keV at the 0.5 keV
points of 2..40 keV, linear in between, plus the Rh K alpha line of weight 40;
incidence and take-off 45 deg; secondary fluorescence within and between the
layers.

fisx takes a beam of discrete energies.  The continuum is given to it as the
midpoints of 0.05 keV cells with the cell's integral as weight, so that its
sum is the integral over the continuous spectrum that physcore evaluates on
its edge-split grid (a 0.5 keV comb would put the photons just below an
absorption edge above it).  fisx reports the secondary terms by origin for
the last beam energy only, so the beam is computed one energy at a time;
without --effects only the terms of characteristic lines are summed.
Output (stdout): one line per stack line, "stack layer element ratio".
Run: /usr/bin/python3 tools/fisx_layers/fisx_layers.py > libs/layersolver/tests/data/fisx_layers.txt
(--only=NAME,NAME computes only the stacks named.)

With --effects every effect fisx has is counted: the excitation by the
coherently scattered beam and tertiary fluorescence as well (fisx 1.2 has no
incoherent term; its tertiary runs only through the line families asked for,
so every family of the stack is asked for at once):
  /usr/bin/python3 tools/fisx_layers/fisx_layers.py --effects --elam-shells > libs/layersolver/tests/data/fisx_layers_effects.txt
With --elam-shells fisx is given the K- and L-shell fluorescence yields, the
L-shell Coster-Kronig probabilities and the K lines' probabilities of the
ELAM database physcore uses (data/elements/ElamDB12.txt) for the stacks'
elements, so that the comparison measures the two models and not their
atomic data (Zn K yield: ELAM 0.469, fisx 0.486; Au L1 -> L3 Coster-Kronig:
ELAM 0.53, fisx 0.646, which shapes the Au L3 excitation above the L1 edge;
Cu K beta: ELAM 0.1275 of the K lines, fisx 0.118).

With --origins the excitation of each stack line by the coherently scattered
beam is given by the layer the photons were scattered in, as a share of the
line's primary: one line per stack line and layer of origin, "stack layer
element origin share":
  /usr/bin/python3 tools/fisx_layers/fisx_layers.py --origins > libs/layersolver/tests/data/fisx_layers_scatter.txt
With --line-origins the same for the excitation by the characteristic lines
of each layer (secondary fluorescence, within the line's own layer and from
the others; tertiary left out):
  /usr/bin/python3 tools/fisx_layers/fisx_layers.py --line-origins --elam-shells > libs/layersolver/tests/data/fisx_layers_lines.txt
"""
import os
import sys
import tempfile
from fisx import Elements, Material, XRF

ELEMENTS = Elements()
ELEMENTS.initializeAsPyMca()

STACKS = {
    # name: [(composition {element: mass fraction}, density g/cm3, thickness cm or 0 for bulk)]
    "AuNiCu": [({"Au": 1.0}, 19.32, 0.5e-4), ({"Ni": 1.0}, 8.908, 3e-4), ({"Cu": 1.0}, 8.96, 0)],
    "ZnNiOnFe": [({"Zn": 0.88, "Ni": 0.12}, 7.14, 2e-4), ({"Fe": 1.0}, 7.874, 0)],
    "CrOnFe": [({"Cr": 1.0}, 7.19, 1e-4), ({"Fe": 1.0}, 7.874, 0)],
    "AuNiCuThick": [({"Au": 1.0}, 19.32, 2e-4), ({"Ni": 1.0}, 8.908, 5e-4), ({"Cu": 1.0}, 8.96, 0)],
    "SnOnCu": [({"Sn": 1.0}, 7.287, 3e-4), ({"Cu": 1.0}, 8.96, 0)],
}
BULK_CM = 1.0
EFFECTS = "--effects" in sys.argv
ELAM_SHELLS = "--elam-shells" in sys.argv
ELAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "elements", "ElamDB12.txt")
ORIGINS = "--origins" in sys.argv
LINE_ORIGINS = "--line-origins" in sys.argv
# --only A,B: only the stacks named.
ONLY = next((a.split("=", 1)[1].split(",") for a in sys.argv if a.startswith("--only=")), None)


def elam_shell_constants(symbols):
    """{symbol: {shell: {"omega": yield, "f12"/"f13"/"f23": Coster-Kronig
    probability}}} of the K and L shells in the ELAM text database; the K
    shell's entry also holds its lines' probabilities by final subshells
    ("L3", "M2", "N2,3", ...)."""
    out = {}
    element = edge = None
    with open(ELAM, encoding="latin-1") as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[0] == "Element":
                element, edge = words[1], None
            elif element not in symbols:
                continue
            elif len(words) >= 4 and words[0] == "Edge":
                edge = words[1] if words[1] in ("K", "L1", "L2", "L3") else None
                if edge:
                    out.setdefault(element, {})[edge] = {"omega": float(words[3])}
            elif edge == "K" and len(words) == 4 and words[0].startswith("K-"):
                # "K-M3 Kb1 8903.9 0.0840096": a K line and its probability.
                out[element][edge][words[0][2:]] = float(words[3])
            elif edge and words and words[0] == "CK":
                # "CK L2 0.08 L3 0.53": the transfers to the higher subshells.
                for name, value in zip(words[1::2], words[2::2]):
                    out[element][edge]["f%s%s" % (edge[1], name[1])] = float(value)
    return out


# The columns of fisx's shell constants files (after Z), by file section.
SHELL_COLUMNS = {"K": {"K": ["omega"]},
                 "L": {"L1": ["gamma", "gamma", "f12", "f13", "omega"], "L2": ["gamma", "gamma", "f23", "omega"],
                       "L3": ["gamma", "gamma", "omega"]}}


def use_elam_shell_constants():
    """Gives fisx copies of its K- and L-shell constants and K-shell rates
    with ELAM's fluorescence yields, Coster-Kronig probabilities and K line
    probabilities of the stacks' elements."""
    symbols = {el for layers in STACKS.values() for comp, _, _ in layers for el in comp}
    elam = elam_shell_constants(symbols)
    by_z = {ELEMENTS.getAtomicNumber(el): shells for el, shells in elam.items()}
    for main, sections in SHELL_COLUMNS.items():
        lines = []
        section = "K" if main == "K" else None
        with open(ELEMENTS.getShellConstantsFile(main)) as f:
            for line in f:
                words = line.split()
                if line.startswith("#S") and len(words) >= 3:
                    section = words[2]
                elif words and not line.startswith("#") and words[0].isdigit() and section in sections:
                    shell = by_z.get(int(words[0]), {}).get(section)
                    columns = sections[section]
                    if shell and len(words) == len(columns) + 1:
                        values = [shell.get(c, 0.0) if c != "gamma" else float(w)
                                  for c, w in zip(columns, words[1:])]
                        line = words[0] + "".join("  %.6g" % v for v in values) + "\n"
                lines.append(line)
        out = tempfile.NamedTemporaryFile("w", suffix=main + "ShellConstants.dat", delete=False)
        out.writelines(lines)
        out.close()
        ELEMENTS.setShellConstantsFile(main, out.name)
    # The K lines' probabilities: fisx's columns that ELAM has (ELAM's
    # K-N2,3 shared 1:2, as the subshells' electrons); the lines fisx has no
    # column for (K-L1, K-M4,5, K-N4,5) it does not emit.
    lines = []
    with open(ELEMENTS.getShellRadiativeTransitionsFile("K")) as f:
        for line in f:
            words = line.split()
            shell = by_z.get(int(words[0]), {}).get("K") if words and words[0].isdigit() else None
            if shell and len(words) == 10 and not line.startswith("#"):
                p = {"L2": shell.get("L2", 0.0), "L3": shell.get("L3", 0.0), "M2": shell.get("M2", 0.0),
                     "M3": shell.get("M3", 0.0), "N2": shell.get("N2,3", 0.0) / 3.0,
                     "N3": 2.0 * shell.get("N2,3", 0.0) / 3.0}
                values = [p["L2"], p["L3"], p["M2"], p["M3"], p["N2"], p["N3"], 0.0, 0.0]
                line = words[0] + "  " + words[1] + "".join("  %.6g" % v for v in values) + "\n"
            lines.append(line)
    out = tempfile.NamedTemporaryFile("w", suffix="KShellRates.dat", delete=False)
    out.writelines(lines)
    out.close()
    ELEMENTS.setShellRadiativeTransitionsFile("K", out.name)


if ELAM_SHELLS:
    use_elam_shell_constants()

CELL_KEV = 0.05


def beam():
    points = [2.0 + 0.5 * i for i in range(77)]
    density = [40.0 / e - 1.0 for e in points]
    energies, weights = [], []
    cells = int(round((points[-1] - points[0]) / CELL_KEV))
    for i in range(cells):
        e = points[0] + (i + 0.5) * CELL_KEV
        k = min(int((e - points[0]) / 0.5), len(points) - 2)
        t = (e - points[k]) / 0.5
        energies.append(e)
        weights.append((density[k] + t * (density[k + 1] - density[k])) * CELL_KEV)
    energies.append(20.216)
    weights.append(40.0)
    return energies, weights


def family(element):
    return element + (" L3" if element == "Au" else " K")


def group_lines(fam):
    return ("L3M5", "L3M4") if fam.endswith("L3") else ("KL3", "KL2")


def line_rate(rows, fam):
    """Primary plus secondary by characteristic lines of the family's main
    line group leaving the sample, from one energy's result rows of one layer."""
    total = 0.0
    for name in group_lines(fam):
        row = rows.get(name)
        if row is None:
            continue
        rate = row["primary"]
        if EFFECTS:
            rate += row["secondary"] + row["tertiary"]
        else:
            for key, value in row.items():
                parts = key.split()
                # "<element> <line> <layer>", for example "Fe KL3 01".
                if len(parts) == 3 and parts[2].isdigit() and parts[0] not in ("coherent", "incoherent", "Compton"):
                    rate += value
        # The efficiency holds the line's transmission through the layers above.
        total += rate * row["efficiency"]
    return total


NAMES = {}


def material_name(comp):
    """A name fisx cannot read as a chemical formula: given one such as
    "Zn0.88Ni0.12" it takes the formula's atomic ratios (89.1 % Zn by mass)
    over the material's mass fractions."""
    key = tuple(sorted(comp.items()))
    return NAMES.setdefault(key, "M%d" % (len(NAMES) + 1))


def origin_shares(rows, fam, origins):
    """Per layer of origin: the coherently scattered beam's excitation (with
    --line-origins the excitation by the characteristic lines, secondary
    fluorescence) and the primary, summed over the family's main line group
    (with the efficiency, which they share)."""
    out = {}
    for name in group_lines(fam):
        row = rows.get(name)
        if row is None:
            continue
        eff = row["efficiency"]
        out["primary"] = out.get("primary", 0.0) + row["primary"] * eff
        for j in range(origins):
            if LINE_ORIGINS:
                # "<element> <line> <layer>", for example "Cu KM3 02".
                value = sum(v for k, v in row.items() if len(k.split()) == 3 and k.split()[2] == "%02d" % j
                            and k.split()[0] not in ("coherent", "incoherent", "Compton"))
            else:
                value = row.get("coherent scattering %02d" % j, 0.0)
            out[j] = out.get(j, 0.0) + value * eff
    return out


def intensities(layers):
    """{(family, layer): rate} of every element of the stack (with
    --origins or --line-origins, {(family, layer): {origin or "primary":
    rate}})."""
    sample = []
    for comp, rho, t in layers:
        name = material_name(comp)
        material = Material(name, rho, t if t > 0 else BULK_CM)
        material.setComposition(comp)
        ELEMENTS.addMaterial(material, errorOnReplace=0)
        sample.append([name, rho, t if t > 0 else BULK_CM])
    fams = sorted({family(el) for comp, _, _ in layers for el in comp})
    energies, weights = beam()
    total = {}
    for e, w in zip(energies, weights):
        xrf = XRF()
        xrf.setBeam([e], [1.0])
        xrf.setGeometry(45.0, 45.0)
        xrf.setSample(sample)
        result = xrf.getMultilayerFluorescence(fams, ELEMENTS, secondary=2, useGeometricEfficiency=0,
                                               useMassFractions=1)
        for fam, per_layer in result.items():
            for layer, rows in per_layer.items():
                key = (fam, int(layer))
                if ORIGINS or LINE_ORIGINS:
                    acc = total.setdefault(key, {})
                    for k, v in origin_shares(rows, fam, len(layers)).items():
                        acc[k] = acc.get(k, 0.0) + w * v
                else:
                    total[key] = total.get(key, 0.0) + w * line_rate(rows, fam)
    return total


def main():
    for name, layers in STACKS.items():
        if ONLY and name not in ONLY:
            continue
        stack = intensities(layers)
        if ORIGINS or LINE_ORIGINS:
            for i, (comp, rho, t) in enumerate(layers):
                for el in comp:
                    terms = stack[(family(el), i)]
                    for j in range(len(layers)):
                        print("%s %d %s %d %.6g" % (name, i, el, j, terms.get(j, 0.0) / terms["primary"]))
            continue
        for i, (comp, rho, t) in enumerate(layers):
            bulk = intensities([(comp, rho, 0)])
            for el in comp:
                fam = family(el)
                ratio = stack[(fam, i)] / bulk[(fam, 0)]
                print("%s %d %s %.6g" % (name, i, el, ratio))


if __name__ == "__main__":
    main()
