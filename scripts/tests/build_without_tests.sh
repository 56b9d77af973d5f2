#!/usr/bin/env bash
# A tree configured with -DVELRIX_BUILD_TESTS=OFF -DVELRIX_BUILD_BENCH=OFF
# builds the program, its libraries, modules and data, and nothing that
# only the tests use: no test program, test module, fixture or simulator.
# (Configured only: what its default target would build is read from the
# generated build files.)
# Usage: build_without_tests.sh [cmake]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cmake="${1:-cmake}"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
"$cmake" -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELRIX_BUILD_TESTS=OFF -DVELRIX_BUILD_BENCH=OFF \
  >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log"; echo "build_without_tests: configuring failed"; exit 1; }
# Every file the default target's commands write.
built="$(cd "$tree" && ninja -t commands all | grep -oE ' -o [^ ]+' | awk '{ print $2 }' | sort -u)"
for want in bin/velrixeds bin/drivers/korvan.hvd; do
  grep -qx "$want" <<<"$built" || { echo "build_without_tests: the build without tests does not make $want"; exit 1; }
done
test_only="$(grep -E '^(tests|sim)/|/tests/|_tests$|(^|/)lib[a-z_]*sim\.(a|so)$|test_module|fakevisa' <<<"$built" || true)"
if [ -n "$test_only" ]; then
  echo "build_without_tests: the build without tests makes what only the tests use:"
  echo "$test_only" | head -20
  exit 1
fi
echo "build_without_tests: the build without tests makes only the program"
