#!/usr/bin/env bash
# Regenerates the seed corpora fuzz/corpus/<target>/ from the program's own
# writers (fuzz/tools/make_seeds.cpp) in a VELRIX_FUZZ build.
# Usage: fuzz/make_corpus.sh <build folder configured with -DVELRIX_FUZZ=ON>
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build folder}"
cmake --build "$build" --target fuzz_make_seeds
rm -rf "$top/fuzz/corpus"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_make_seeds" "$top/fuzz/corpus"
find "$top/fuzz/corpus" -type f | sort
