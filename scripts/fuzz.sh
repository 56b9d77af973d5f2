#!/usr/bin/env bash
# Runs the fuzz targets of a VELRIX_FUZZ build: each target first over its
# seed corpus (fuzz/corpus/<target>/) and the inputs that once failed
# (fuzz/regressions/<target>/), every input once, then for a fixed
# time. New inputs go to a scratch folder, not into the tree. A crash, leak,
# time-out or failed check stops with the target's report and prints the
# reproducer (its file and its bytes in base64).
# Usage: scripts/fuzz.sh <build folder> <seconds per target> [target ...]
# VELRIX_FUZZ_SEED fixes the fuzzer's random seed and VELRIX_FUZZ_RUNS runs
# that many inputs after the corpus instead of for the given time
# ("smoke": each target's number in fuzz/smoke-runs.txt, "smoke/N" an N-th
# of it): with both, a run
# is the same each time on the same code, which is what the test command
# uses, so that it fails on a change and not on a lucky draw. The code
# under test sees the same names each time too: its configuration folder and
# scratch files lie in <build folder>/fuzz/work under fixed names (one run
# of the script at a time per build folder holds it).
# VELRIX_FUZZ_REPEAT=1 (with a seed) runs each target's counted run twice
# and fails when the two reach other coverage: the check that a run is the
# same each time.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build folder}"
seconds="${2:?seconds per target}"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$top"/fuzz/targets/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

scratch="$(mktemp -d)"
work="$build/fuzz/work"
mkdir -p "$work"
exec 9>"$build/fuzz/work.lock"
if ! flock -n 9; then
  echo "fuzz: another run uses $work; waiting for it" >&2
  flock 9
fi
trap 'rm -rf "$scratch" "$work"' EXIT
export VELRIX_FUZZ_WORK="$work"
# A run from a fixed seed also runs with the same addresses each time (no
# address randomisation) and does not reread its corpus folder every second
# (-reload=0): the fuzzer learns from the values its target compares,
# pointers among them, and builds its next inputs from them, so that the
# addresses of the heap must not depend on the clock either.
# Where the system allows it, the target also runs in a process-id space
# of its own, so that its process id (in the names of the temporary files
# that the settings store writes) is the same each time too.
norandom=()
limit_fixed=()
if [ -n "${VELRIX_FUZZ_SEED:-}" ]; then
  limit_fixed=(-reload=0)
  if setarch -R true 2>/dev/null; then norandom=(setarch -R); fi
  if unshare -r -p -f sh -c true 2>/dev/null; then
    norandom=(unshare -r -p -f sh -c '"$@"' sh "${norandom[@]}")
  fi
fi
repeat="${VELRIX_FUZZ_REPEAT:-0}"
if [ "$repeat" != 0 ] && [ -z "${VELRIX_FUZZ_SEED:-}" ]; then
  echo "fuzz: VELRIX_FUZZ_REPEAT needs a fixed seed (VELRIX_FUZZ_SEED)" >&2
  exit 2
fi
# What the counted run reached: coverage, features and corpus, from
# libFuzzer's last line ("#N DONE cov: .. ft: .. corp: ..").
reached() { grep -E '^#[0-9]+[[:space:]]+DONE' "$1" | tail -1 | grep -oE '(cov|ft|corp): [0-9/a-zA-Z]+' | tr '\n' ' '; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  corpus="$top/fuzz/corpus/$t"
  # Inputs that once failed, kept so that they are run every time.
  inputs=("$corpus")
  [ -d "$top/fuzz/regressions/$t" ] && inputs+=("$top/fuzz/regressions/$t")
  [ -x "$bin" ] || { echo "fuzz: $bin is not built" >&2; exit 2; }
  mkdir -p "$scratch/$t/new" "$scratch/$t/artifacts"
  log="$scratch/$t/log"
  # -runs=0: every input of the corpus once; then the timed (or counted) run.
  limit=(-max_total_time="$seconds")
  runs="${VELRIX_FUZZ_RUNS:-}"
  # "smoke/N": an N-th of it.
  if [ "${runs%%/*}" = smoke ]; then
    share=1
    [ "$runs" != smoke ] && share="${runs#smoke/}"
    runs="$(awk -v t="$t" '$1 == t { print $2 }' "$top/fuzz/smoke-runs.txt")"
    [ -n "$runs" ] || { echo "fuzz: $t has no entry in fuzz/smoke-runs.txt" >&2; exit 2; }
    runs=$(( (runs + share - 1) / share ))
  fi
  [ -n "$runs" ] && limit=(-runs="$runs")
  [ -n "${VELRIX_FUZZ_SEED:-}" ] && limit+=(-seed="$VELRIX_FUZZ_SEED" "${limit_fixed[@]}")
  counted() {
    rm -rf "$scratch/$t/new"
    mkdir -p "$scratch/$t/new"
    "${norandom[@]}" "$bin" "${limit[@]}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$scratch/$t/artifacts/" "$scratch/$t/new" "${inputs[@]}" >"$1" 2>&1
  }
  if "$bin" -runs=0 -artifact_prefix="$scratch/$t/artifacts/" "${inputs[@]}" >"$log" 2>&1 &&
     { rc=0; counted "$log.counted" || rc=$?; cat "$log.counted" >>"$log"; [ "$rc" = 0 ]; }; then
    echo "fuzz: $t: $(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}') executions," \
         "$(grep -oE 'cov: [0-9]+' "$log" | tail -1) edges, clean"
    if [ "$repeat" != 0 ]; then
      first="$(reached "$log.counted")"
      if counted "$log.again" && [ "$(reached "$log.again")" = "$first" ]; then
        echo "fuzz: $t: the same again ($first)"
      else
        status=1
        echo "fuzz: $t FAILED: a second run reached ${first:-nothing} the first time, $(reached "$log.again") the second" >&2
      fi
    fi
  else
    status=1
    echo "fuzz: $t FAILED" >&2
    tail -n 60 "$log" >&2
    for a in "$scratch/$t/artifacts/"*; do
      [ -f "$a" ] || continue
      echo "fuzz: reproducer $(basename "$a") ($(stat -c %s "$a") bytes), base64:" >&2
      base64 -w 76 "$a" >&2
      echo "fuzz: run it again with: $bin <file>" >&2
    done
  fi
done
exit $status
