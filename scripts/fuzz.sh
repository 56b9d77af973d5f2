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
# ("smoke": each target's number in fuzz/smoke-runs.txt): with both, a run
# is the same each time on the same code, which is what the test command
# uses, so that it fails on a change and not on a lucky draw.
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
trap 'rm -rf "$scratch"' EXIT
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
  if [ "$runs" = smoke ]; then
    runs="$(awk -v t="$t" '$1 == t { print $2 }' "$top/fuzz/smoke-runs.txt")"
    [ -n "$runs" ] || { echo "fuzz: $t has no entry in fuzz/smoke-runs.txt" >&2; exit 2; }
  fi
  [ -n "$runs" ] && limit=(-runs="$runs")
  [ -n "${VELRIX_FUZZ_SEED:-}" ] && limit+=(-seed="$VELRIX_FUZZ_SEED")
  if "$bin" -runs=0 -artifact_prefix="$scratch/$t/artifacts/" "${inputs[@]}" >"$log" 2>&1 &&
     "$bin" "${limit[@]}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$scratch/$t/artifacts/" "$scratch/$t/new" "${inputs[@]}" >>"$log" 2>&1; then
    echo "fuzz: $t: $(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}') executions," \
         "$(grep -oE 'cov: [0-9]+' "$log" | tail -1) edges, clean"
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
