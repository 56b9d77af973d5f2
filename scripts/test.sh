#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test of the
# suite. GUI tests run under xvfb-run when there is no display.
# Usage: scripts/test.sh [extra ctest arguments, e.g. -L platform]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

bash scripts/setup.sh

build="${VELRIX_BUILD_DIR:-$top/build}"
jobs="$(nproc)"
# Optimised without debug information by default: debug information takes
# about 40 % of the compile time (VELRIX_BUILD_TYPE=RelWithDebInfo keeps it).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELRIX_BUILD_TYPE:-Release}" ${VELRIX_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

ctest_args=(--test-dir "$build" --output-on-failure -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ]; then
  export NO_AT_BRIDGE=1
  # -noreset: by default the X server resets whenever its last client leaves,
  # and a test program that connects during that reset is refused and cannot
  # start its toolkit. Parallel tests meet that moment often enough.
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest "${ctest_args[@]}"
else
  exec ctest "${ctest_args[@]}"
fi
