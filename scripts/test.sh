#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test of the
# suite. GUI tests run under xvfb-run when there is no display.
# Usage: scripts/test.sh [extra ctest arguments, e.g. -L platform]
# Then a sanitizer pass and a fuzz pass (see below; VELRIX_SANITIZE_PASS=0
# and VELRIX_FUZZ_PASS=0 skip them).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

# Each phase's time, for the run's log (CI's budget is a total).
started=$(date +%s)
phase_start=$started
phase() {
  local now
  now=$(date +%s)
  echo "test.sh: $1 took $((now - phase_start)) s ($((now - started)) s since the start)"
  phase_start=$now
}

bash scripts/setup.sh
phase "setup"

build="${VELRIX_BUILD_DIR:-$top/build}"
jobs="$(nproc)"
# Optimised without debug information by default: debug information takes
# about 40 % of the compile time (VELRIX_BUILD_TYPE=RelWithDebInfo keeps it).
# The tests and benchmarks on, also in a folder that run.sh configured
# without them.
# The benchmarks, which no test runs, build beside the tests at the lowest
# priority (below) instead of before them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELRIX_BUILD_TYPE:-Release}" \
  -DVELRIX_BUILD_TESTS=ON -DVELRIX_BUILD_BENCH=ON -DVELRIX_BENCH_IN_ALL=OFF -DVELRIX_TEST_PROCESSORS=2 \
  ${VELRIX_CMAKE_ARGS:-}
# A compiler warning fails the run, in this tree and in the clang tree
# below: each build's output is kept in its build.log and searched. (ccache
# repeats a cached compile's warnings, so a fresh build folder shows them
# all; an incremental build shows those of what it compiled.)
warnings() { grep -E '(^|[^A-Za-z])warning:' "$1" | sort -u || true; }
cmake --build "$build" -j "$jobs" 2>&1 | tee "$build/build.log"
if [ -n "$(warnings "$build/build.log")" ]; then
  warnings "$build/build.log" >&2
  echo "The build warns (above; all of it in $build/build.log): mend the warnings." >&2
  exit 1
fi
phase "configuring and the build"

# The second pass: the window-free test programs built with AddressSanitizer
# and UndefinedBehaviorSanitizer (no recovery), then every fuzz target over
# its seed corpus and for a short fixed time. Both use one clang build folder
# of their own, built while the main tests run and used after them.
# Developers skip them with VELRIX_SANITIZE_PASS=0 and VELRIX_FUZZ_PASS=0;
# CI runs both.
sanitize_pass="${VELRIX_SANITIZE_PASS:-1}"
fuzz_pass="${VELRIX_FUZZ_PASS:-1}"
sbuild="${VELRIX_SANITIZE_BUILD_DIR:-$top/build-sanitize}"
if [ "$sanitize_pass" != 0 ] || [ "$fuzz_pass" != 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$sbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELRIX_SANITIZE=ON -DVELRIX_FUZZ=ON -DVELRIX_BUILD_BENCH=OFF
  targets=(atomdata_database)
  if [ "$sanitize_pass" != 0 ]; then
    # Every window-free test program (none needs a display). The numerics
    # among them build at -O1 without the fuzzers' counters
    # (VELRIX_SANITIZE_OPTIMISED), or the fit's and the FP engine's tests
    # would take many minutes here. VELRIX_SANITIZE_TESTS (a blank-separated
    # list) chooses others.
    default_tests="platform_tests kolmmath_tests kolmmath_alloc_tests atomdata_tests physcore_tests strata_tests
      kolmmfc_tests cellix_model_tests plotix_model_tests velrix_app_tests velrix_science_tests velrixcore_tests
      velrixeds_core_tests velrixeds_fit_tests material_tests assay_tests layers_tests harvest_tests
      devices_tests devices_builtin_tests visa32_tests korvan_tests"
    read -r -a sanitize_tests <<<"$(echo ${VELRIX_SANITIZE_TESTS:-$default_tests})"
    targets+=("${sanitize_tests[@]}")
  fi
  [ "$fuzz_pass" != 0 ] && targets+=(fuzz_all fuzz_make_seeds)
fi
# Beside the main tests, which mostly wait on the display, at the lowest
# priority so that they take only the CPU the tests leave: the clang build
# (its status in build.rc when it ends), then the benchmarks of the main
# tree (bench.log).
rm -f "$sbuild/build.rc"
(
  if [ "$sanitize_pass" != 0 ] || [ "$fuzz_pass" != 0 ]; then
    rc=0
    nice -n 19 cmake --build "$sbuild" -j "$jobs" --target "${targets[@]}" >"$sbuild/build.log" 2>&1 || rc=$?
    echo "$rc" >"$sbuild/build.rc"
  fi
  nice -n 19 cmake --build "$build" -j "$jobs" --target benchmarks >"$build/bench.log" 2>&1
) &
background_pid=$!
# On an early end: the background's builds (its cmake children) and itself.
trap 'pkill -P "$background_pid" 2>/dev/null; kill "$background_pid" 2>/dev/null || true' EXIT

# Each test program counts as two of ctest's slots (VELRIX_TEST_PROCESSORS),
# an acceptance case, which mostly waits on its display, as one: twice the
# cores' slots run as many test programs as there are cores, or twice as
# many acceptance cases.
# At most 16 slots: on a large machine more acceptance cases at once than
# that only load the X servers, and the cases' waits are not meant for it.
slots=$((2 * jobs))
[ "$slots" -gt 16 ] && slots=16
ctest_args=(--test-dir "$build" --output-on-failure -j "$slots" "$@")
status=0
if [ -z "${DISPLAY:-}" ]; then
  export NO_AT_BRIDGE=1
  # -noreset: by default the X server resets whenever its last client leaves,
  # and a test program that connects during that reset is refused and cannot
  # start its toolkit. Parallel tests meet that moment often enough.
  xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest "${ctest_args[@]}" || status=$?
else
  ctest "${ctest_args[@]}" || status=$?
fi

phase "ctest"

if [ "$sanitize_pass" != 0 ] || [ "$fuzz_pass" != 0 ]; then
  while [ ! -f "$sbuild/build.rc" ] && kill -0 "$background_pid" 2>/dev/null; do sleep 2; done
  if [ "$(cat "$sbuild/build.rc" 2>/dev/null)" != 0 ]; then
    cat "$sbuild/build.log"
    echo "The sanitizer and fuzz build failed." >&2
    exit 1
  fi
  phase "the rest of the clang build after ctest"
  tail -n 1 "$sbuild/build.log"
  if [ -n "$(warnings "$sbuild/build.log")" ]; then
    warnings "$sbuild/build.log" >&2
    echo "The clang build warns (above; all of it in $sbuild/build.log): mend the warnings." >&2
    exit 1
  fi
  if [ "$sanitize_pass" != 0 ]; then
    # Only the programs built here run: each is one test named after it
    # (and <program>.clipboard for its clipboard cases, or
    # <program>.<suite>.<case> for a program whose cases run one by one).
    built="$(IFS='|'; echo "${sanitize_tests[*]}")"
    ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
      ctest --test-dir "$sbuild" --output-on-failure -j "$jobs" -R "^(${built})(\\..*)?$" \
        -E '_NOT_BUILT$' -LE acceptance || status=1
    phase "the sanitizer pass"
  fi
  if [ "$fuzz_pass" != 0 ]; then
    # The document readers' seeds are documents the program opens.
    ASAN_OPTIONS=detect_leaks=0 "$sbuild/fuzz/fuzz_make_seeds" --check "$top/fuzz/corpus" || status=1
    # A fixed seed and a fixed number of inputs per target: the pass is the
    # same on the same code. VELRIX_FUZZ_SECONDS asks for a timed run with a
    # fresh seed instead.
    if [ -n "${VELRIX_FUZZ_SECONDS:-}" ]; then
      bash scripts/fuzz.sh "$sbuild" "$VELRIX_FUZZ_SECONDS" || status=1
    else
      VELRIX_FUZZ_SEED="${VELRIX_FUZZ_SEED:-1}" VELRIX_FUZZ_RUNS="${VELRIX_FUZZ_RUNS:-smoke}" \
        bash scripts/fuzz.sh "$sbuild" 0 || status=1
      # That the pass is the same each time: every target twice over a
      # tenth of its run from the same seed, which must reach the same
      # coverage each time.
      VELRIX_FUZZ_SEED="${VELRIX_FUZZ_SEED:-1}" VELRIX_FUZZ_RUNS=smoke/10 VELRIX_FUZZ_REPEAT=1 \
        bash scripts/fuzz.sh "$sbuild" 0 || status=1
    fi
    phase "the fuzz pass"
  fi
fi

if ! wait "$background_pid"; then
  cat "$build/bench.log"
  echo "The benchmarks' build failed." >&2
  exit 1
fi
trap - EXIT
if [ -n "$(warnings "$build/bench.log")" ]; then
  warnings "$build/bench.log" >&2
  echo "The benchmarks' build warns (above; all of it in $build/bench.log): mend the warnings." >&2
  exit 1
fi
phase "the rest of the benchmarks' build"
exit $status
