#!/usr/bin/env bash
# Installs what is missing, builds the suite (without its tests) and starts
# the spectrum program with the given arguments (files to open, switches).
# Usage: scripts/run.sh [file.eds ...]
set -euo pipefail
# It stays in the folder it was started from: file names on the command
# line are relative to it, as the user typed them.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Only what the program needs (not the test tools).
bash "$top/scripts/setup.sh" --program

# A relative VELRIX_BUILD_DIR is a folder of the checkout.
build="${VELRIX_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$top/$build" ;; esac
# A new build folder is configured without the tests and benchmarks, whose
# libraries (GoogleTest, Google Benchmark) setup.sh --program leaves out; a
# folder that scripts/test.sh configured keeps them.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DVELRIX_BUILD_TESTS=OFF -DVELRIX_BUILD_BENCH=OFF)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELRIX_BUILD_TYPE:-Release}" "${options[@]}" ${VELRIX_CMAKE_ARGS:-}
# Only the program, its modules and data: the tests and benchmarks are
# built by scripts/test.sh.
cmake --build "$build" -j "$(nproc)" --target program
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The program is built in $build/bin/, but it needs a desktop session to start:" >&2
  echo "no X or Wayland display is set (DISPLAY, WAYLAND_DISPLAY)." >&2
  exit 1
fi
exec "$build/bin/velrixeds" "$@"
