#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
bash scripts/setup.sh
build="${VELRIX_BUILD_DIR:-$top/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELRIX_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
exec "$build/bin/velrixeds" "$@"
