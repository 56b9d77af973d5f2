#!/bin/bash
# Writes the reference figures of the profile fit's comparison with PyMca
# (main/spectrum/fit/tests/data/pymca/NAME.ref) for each spectrum the test
# FitReference.DefaultPathAgreesWithAnIndependentFit compares on.
#
#   tools/pymca/make_references.sh BUILD-DIR
#
# The test writes the spectra it fits (VELRIX_FIT_SPECTRA_OUT); each is
# then fitted by pymca_reference.py with its excitation, its elements and
# the range of its lines. Needs Debian's python3-pymca5.
set -euo pipefail
build=${1:?usage: make_references.sh BUILD-DIR}
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../../main/spectrum/fit/tests/data/pymca
spectra=$(mktemp -d)
trap 'rm -rf "$spectra"' EXIT
VELRIX_FIT_SPECTRA_OUT=$spectra "$build/tests/velrixeds_familyfit_tests" \
  --gtest_filter=FitReference.DefaultPathAgreesWithAnIndependentFit > /dev/null || true
mkdir -p "$out"

# name | excitation keV | elements | compared line's element | lines' range | fitted range | matrix
# K-alpha and K-beta are fitted as groups of their own: their ratio in a
# thick sample is the matrix's, not the tables'.
while IFS='|' read -r name excitation elements area range fitrange matrix; do
  [ -z "$name" ] && continue
  /usr/bin/python3 "$here/pymca_reference.py" "$spectra/$name.txt" "$out/$name.ref" \
    --excitation "$excitation" --elements "$elements" --areas "$area" \
    --range $range --fit-range $fitrange --repeat 5 ${matrix:+--matrix "$matrix"}
  echo "$out/$name.ref"
done <<'CASES'
duplex-steel-curved|40|Cr Ka,Cr Kb,Mn Ka,Mn Kb,Fe Ka,Fe Kb,Ni Ka,Ni Kb,Cu Ka,Cu Kb|Cu|4.5 9.5|3.5 11.0|Fe:66.75,Cr:22.4,Ni:5.6,Mo:3.1,Mn:1.45,Si:0.5,Cu:0.2
austenitic-steel|40|Cr Ka,Cr Kb,Mn Ka,Mn Kb,Fe Ka,Fe Kb,Co Ka,Co Kb,Ni Ka,Ni Kb,Cu Ka,Cu Kb|Cu|4.5 9.5|3.5 11.0|Fe:69.71,Cr:18.2,Ni:9.1,Mn:1.62,Mo:0.42,Si:0.45,Cu:0.35,Co:0.15
leaded-brass|40|Fe Ka,Fe Kb,Cu Ka,Cu Kb,Zn Ka,Zn Kb,Sn L,Pb L|Cu|4.5 13.5|4.0 14.0|Cu:58.5,Zn:38.2,Pb:2.9,Fe:0.25,Sn:0.15
thin|17.5|Ar K,Ca K,Ti K,V K,Cr K,Mn K,Fe K,Co K,Ni K,Cu K,Zn K,As K,Se K,Br K,Sr K,Tl L,Pb L|Cu|2.5 15.0|2.0 15.5|
synchrotron-11.8keV|11.8|Ar K,Ca K,Ti K,Cr K,Mn K,Fe K,Ni K,Cu K,Zn K,Pt L|Cu|4.5 10.6|3.0 10.9|
CASES
