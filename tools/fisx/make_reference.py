#!/usr/bin/python3
"""Reference X-ray fluorescence intensities computed with fisx.

fisx (ESRF, MIT licence; Debian package python3-fisx) is a published,
independent fundamental-parameters library.  This script computes with it the
primary and secondary fluorescence of a set of samples, beams and geometries,
and writes the numbers that the physcore tests compare against:

  libs/physcore/tests/data/fisx_reference.txt   intensities per case and line group
  libs/physcore/tests/data/tube_beam.txt        the polychromatic beam used (input of both)
  libs/physcore/tests/data/fisx_timing.txt      fisx's time for the benchmark inputs

Run it by hand (the build and the tests never run it):

  /usr/bin/python3 tools/fisx/make_reference.py [output folder]

The atomic data sets differ (fisx: EPDL97 cross sections and its own shell
constants; physcore: the ELAM database), so the tests compare what does not
depend on the absolute scale: intensities relative to the pure element and the
secondary-enhancement ratio (primary + secondary) / primary.

Only the secondary excitation by the sample's own characteristic lines is
counted as "secondary" here, and fisx's tertiary is left out: these are the
references of the comparison with physcore's further effects off (the
cascade, which K lines do not feel, tertiary fluorescence and the scattered
beam).  make_effects_reference.py writes the references with every effect.
"""

import math
import os
import sys
import time

import fisx

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "..", "libs", "physcore", "tests", "data")

# Line groups: the lines summed for one measured peak, as fisx names them.
GROUPS = {
    "Ka": ["KL2", "KL3"],
    "Kb": ["KM2", "KM3"],
}

# Peak energies (keV) of the groups, written beside each row so that the C++
# test can build its analyte window without another table.
GEOMETRIES = {"45/45": (45.0, 45.0), "60/30": (60.0, 30.0)}

DENSITY = {"Fe": 7.874, "Ni": 8.908, "Cu": 8.96, "Zn": 7.14, "Mo": 10.22,
           "Cr": 7.19, "Mn": 7.3, "Si": 2.33, "Ca": 1.55}


def tube_beam(elements):
    """A 40 kV rhodium-anode tube through 125 um of beryllium.

    Continuum: Kramers' law, spectral density ~ (E0 - E)/E per keV, on a
    0.1 keV grid from 1 to 40 keV.  Lines: Rh K alpha 1, alpha 2 and beta 1.
    Returns (continuum [(E, density)], lines [(E, intensity)]).
    """
    e0 = 40.0
    grid = [round(1.0 + 0.1 * i, 4) for i in range(int(round((e0 - 1.0) / 0.1)) + 1)]
    mu_be = elements.getMassAttenuationCoefficients("Be", grid)["total"]
    rho_t_be = 1.848 * 0.0125
    continuum = []
    for e, mu in zip(grid, mu_be):
        density = max(e0 - e, 0.0) / e * math.exp(-mu * rho_t_be)
        continuum.append((e, density))
    line_e = [20.216, 20.074, 22.724]
    line_w = [2.0, 1.0, 0.55]
    mu_l = elements.getMassAttenuationCoefficients("Be", line_e)["total"]
    lines = [(e, w * math.exp(-mu * rho_t_be)) for e, w, mu in zip(line_e, line_w, mu_l)]
    return continuum, lines


def beam_arrays(beam, continuum, lines):
    """fisx beam (energies, weights, characteristic flags) for a beam name."""
    if beam.startswith("mono"):
        return [float(beam[4:])], [1.0], [0]
    # Trapezoid weights on the continuum grid, so that fisx's discrete sum is
    # the same integral physcore evaluates on the grid.
    energies, weights, flags = [], [], []
    n = len(continuum)
    for i, (e, d) in enumerate(continuum):
        left = continuum[i][0] - continuum[i - 1][0] if i > 0 else 0.0
        right = continuum[i + 1][0] - continuum[i][0] if i + 1 < n else 0.0
        w = d * 0.5 * (left + right)
        if w > 0.0:
            energies.append(e)
            weights.append(w)
            flags.append(0)
    for e, w in lines:
        energies.append(e)
        weights.append(w)
        flags.append(1)
    return energies, weights, flags


def mass_fractions(elements, formulas):
    """Element mass fractions of a mixture given as {formula: mass fraction}."""
    out = {}
    for formula, frac in formulas.items():
        comp = elements.getComposition(formula)
        for el, w in comp.items():
            out[el] = out.get(el, 0.0) + frac * w
    total = sum(out.values())
    return {el: w / total for el, w in out.items()}


def composition_text(comp):
    return ",".join("%s:%.8g" % (el, comp[el]) for el in sorted(comp))


class Runner:
    def __init__(self):
        self.elements = fisx.Elements()
        self.elements.initializeAsPyMca()
        self.continuum, self.lines = tube_beam(self.elements)
        self.count = 0

    def material(self, comp, density):
        self.count += 1
        name = "M%d" % self.count
        m = fisx.Material(name, density, 1.0)
        m.setComposition(dict(comp))
        self.elements.addMaterial(m)
        return name

    def compute(self, beam, geometry, layers, targets, secondary, split=True):
        """layers: [(composition, density, thickness cm)], top first.
        targets: [(element, group)].  Returns {(element, group, layer): (P, S)}.

        fisx reports the per-line breakdown of the secondary excitation for
        the last beam energy only, so with split (the default) a
        polychromatic beam is computed one energy at a time and summed."""
        energies, weights, flags = beam_arrays(beam, self.continuum, self.lines)
        sample = [[self.material(c, d), d, t, 1.0] for c, d, t in layers]
        if not split or len(energies) == 1:
            return self.compute_beam(energies, weights, flags, geometry, sample, targets, secondary)
        # fisx normalises the beam weights to a sum of 1.
        total = {}
        wsum = sum(weights)
        for e, w, fl in zip(energies, weights, flags):
            part = self.compute_beam([e], [1.0], [fl], geometry, sample, targets, secondary)
            for key, (p, s, energy) in part.items():
                p *= w / wsum
                s *= w / wsum
                p0, s0, _ = total.get(key, (0.0, 0.0, 0.0))
                total[key] = (p0 + p, s0 + s, max(energy, total.get(key, (0, 0, 0))[2]))
        return total

    def compute_beam(self, energies, weights, flags, geometry, sample, targets, secondary):
        xrf = fisx.XRF()
        xrf.setBeam(energies, weights, flags, [0.0] * len(energies))
        xrf.setSample(sample)
        a_in, a_out = GEOMETRIES[geometry]
        xrf.setGeometry(a_in, a_out)
        families = sorted({"%s K" % el for el, _ in targets})
        fluo = xrf.getMultilayerFluorescence(families, self.elements,
                                             secondary=secondary,
                                             useGeometricEfficiency=0,
                                             useMassFractions=1)
        out = {}
        for el, group in targets:
            for layer, lines in fluo.get("%s K" % el, {}).items():
                p = s = 0.0
                energy = 0.0
                for name in GROUPS[group]:
                    if name not in lines:
                        continue
                    row = lines[name]
                    p += row["primary"]
                    energy = max(energy, row["energy"])
                    # Only the matrix's own characteristic lines count.
                    for key, value in row.items():
                        parts = key.split()
                        # Keys "<element> <line> <layer>", for example "Fe KL3 00".
                        if len(parts) == 3 and parts[2].isdigit() and \
                                parts[0] not in ("coherent", "incoherent", "Compton"):
                            s += value
                out[(el, group, layer)] = (p, s, energy)
        return out


def main():
    out_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT)
    os.makedirs(out_dir, exist_ok=True)
    run = Runner()
    rows = []

    beams = ["mono17.4", "mono25", "tube"]

    def add(case, beam, geometry, layers, targets, secondary=1):
        res = run.compute(beam, geometry, layers, targets, secondary)
        for (el, group, layer), (p, s, energy) in sorted(res.items()):
            if p <= 0.0:
                continue
            top = layers[0]
            rows.append((case, beam, geometry, layer,
                         composition_text(top[0]), "%.8g" % (top[1] * top[2] if len(layers) > 1 or top[2] < 1.0 else 0.0),
                         composition_text(layers[1][0]) if len(layers) > 1 else "-",
                         el, group, "%.6g" % energy, "%.10g" % p, "%.10g" % s))

    def bulk(comp, density=7.0):
        return [(comp, density, 1.0)]

    for geometry in GEOMETRIES:
        for beam in beams:
            # Pure elements: the reference of every relative intensity.
            for el in ["Cr", "Mn", "Fe", "Ni", "Cu", "Zn", "Mo", "Si", "Ca"]:
                if beam == "mono17.4" and el == "Mo":
                    continue
                add("pure", beam, geometry, bulk({el: 1.0}, DENSITY[el]), [(el, "Ka"), (el, "Kb")])
            # Binaries across their range.
            for w in [0.1, 0.3, 0.5, 0.7, 0.9]:
                add("FeNi", beam, geometry, bulk({"Fe": w, "Ni": 1.0 - w}),
                    [("Fe", "Ka"), ("Ni", "Ka")])
                add("CuZn", beam, geometry, bulk({"Cu": w, "Zn": 1.0 - w}),
                    [("Cu", "Ka"), ("Zn", "Ka")])
            steel = {"Fe": 0.68, "Cr": 0.18, "Ni": 0.10, "Mn": 0.02, "Mo": 0.02}
            targets = [("Cr", "Ka"), ("Mn", "Ka"), ("Fe", "Ka"), ("Ni", "Ka")]
            if beam != "mono17.4":
                targets.append(("Mo", "Ka"))
            add("steel", beam, geometry, bulk(steel), targets)
            oxide = mass_fractions(run.elements, {"SiO2": 0.60, "CaO": 0.25, "Fe2O3": 0.15})
            add("oxide", beam, geometry, bulk(oxide, 2.6), [("Si", "Ka"), ("Ca", "Ka"), ("Fe", "Ka")])
            # Films: 1 um Ni on Fe and on a light substrate (SiO2); a thickness
            # series of Ni on SiO2; a 5 um Fe-Ni film whose Ni K lines enhance
            # its Fe inside the film.
            silica = mass_fractions(run.elements, {"SiO2": 1.0})
            for um in [0.1, 1.0, 5.0, 20.0]:
                add("Ni_on_SiO2", beam, geometry,
                    [({"Ni": 1.0}, DENSITY["Ni"], um * 1e-4), (silica, 2.2, 1.0)], [("Ni", "Ka")])
            add("Ni_on_Fe", beam, geometry,
                [({"Ni": 1.0}, DENSITY["Ni"], 1e-4), ({"Fe": 1.0}, DENSITY["Fe"], 1.0)],
                [("Ni", "Ka"), ("Fe", "Ka")])
            add("FeNi_film", beam, geometry,
                [({"Fe": 0.5, "Ni": 0.5}, 8.4, 5e-4), (silica, 2.2, 1.0)], [("Fe", "Ka"), ("Ni", "Ka")])

    with open(os.path.join(out_dir, "fisx_reference.txt"), "w") as f:
        f.write("# Reference fluorescence from fisx %s (tools/fisx/make_reference.py).\n" % fisx.version())
        f.write("# Intensities per unit beam and unit solid angle fraction, fisx's scale.\n")
        f.write("# case beam geometry(in/out deg) layer top_composition(mass fractions) "
                "top_mass_thickness(g/cm2, 0 = bulk) substrate element group energy_keV primary secondary\n")
        for r in rows:
            f.write(" ".join(str(x) for x in r) + "\n")

    with open(os.path.join(out_dir, "tube_beam.txt"), "w") as f:
        f.write("# 40 kV Rh tube, 125 um Be: Kramers continuum (spectral density per keV) and lines.\n")
        f.write("voltage 40\n")
        for e, d in run.continuum:
            f.write("continuum %.4f %.10g\n" % (e, d))
        for e, w in run.lines:
            f.write("line %.4f %.10g\n" % (e, w))

    # Timing of the benchmark inputs: the stainless steel with secondary
    # enhancement for the tube beam, and the intensities one concentration
    # iteration of an 8-analyte alloy needs.
    steel = {"Fe": 0.68, "Cr": 0.18, "Ni": 0.10, "Mn": 0.02, "Mo": 0.02}
    targets = [("Cr", "Ka"), ("Mn", "Ka"), ("Fe", "Ka"), ("Ni", "Ka"), ("Mo", "Ka")]
    alloy = {"Fe": 0.50, "Cr": 0.15, "Ni": 0.15, "Mn": 0.05, "Mo": 0.05, "Cu": 0.04, "Co": 0.04, "Ti": 0.02}
    alloy_targets = [(el, "Ka") for el in sorted(alloy)]
    timings = []
    for label, comp, tg in [("steel_tube_secondary", steel, targets),
                            ("alloy8_tube_secondary", alloy, alloy_targets)]:
        reps = 20
        t0 = time.perf_counter()
        for _ in range(reps):
            run.compute("tube", "45/45", bulk(comp), tg, 1, split=False)
        dt = (time.perf_counter() - t0) / reps
        timings.append((label, dt))
    with open(os.path.join(out_dir, "fisx_timing.txt"), "w") as f:
        f.write("# fisx %s: seconds per intensity evaluation (mean of 20), this machine.\n" % fisx.version())
        for label, dt in timings:
            f.write("%s %.6g\n" % (label, dt))
    print("%d rows written to %s" % (len(rows), out_dir))
    for label, dt in timings:
        print("fisx %s: %.3f ms" % (label, dt * 1e3))


if __name__ == "__main__":
    main()
