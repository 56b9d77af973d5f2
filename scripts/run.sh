#!/usr/bin/env bash
# Installs what is missing, builds the suite (without its tests) and starts
# the spectrum program with the given arguments (files to open, switches).
# Usage: scripts/run.sh [file.eds ...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VELRIX_BUILD_DIR:-$top/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELRIX_BUILD_TYPE:-Release}" ${VELRIX_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
exec "$build/bin/velrixeds" "$@"
