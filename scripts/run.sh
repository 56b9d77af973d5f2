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
# Only the program, its modules and data: the tests and benchmarks are
# built by scripts/test.sh.
cmake --build "$build" -j "$(nproc)" --target program
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The program is built in $build/bin/, but it needs a desktop session to start:" >&2
  echo "no X or Wayland display is set (DISPLAY, WAYLAND_DISPLAY)." >&2
  exit 1
fi
exec "$build/bin/velrixeds" "$@"
