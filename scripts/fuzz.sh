#!/usr/bin/env bash
# Runs the fuzz targets of a VELRIX_FUZZ build: each target first over its
# seed corpus (fuzz/corpus/<target>/, every input once), then for a fixed
# time. New inputs go to a scratch folder, not into the tree. A crash, leak,
# time-out or failed check stops with the target's report and prints the
# reproducer (its file and its bytes in base64).
# Usage: scripts/fuzz.sh <build folder> <seconds per target> [target ...]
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
  [ -x "$bin" ] || { echo "fuzz: $bin is not built" >&2; exit 2; }
  mkdir -p "$scratch/$t/new" "$scratch/$t/artifacts"
  log="$scratch/$t/log"
  # -runs=0: every input of the corpus once; then the timed run.
  if "$bin" -runs=0 -artifact_prefix="$scratch/$t/artifacts/" "$corpus" >"$log" 2>&1 &&
     "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$scratch/$t/artifacts/" "$scratch/$t/new" "$corpus" >>"$log" 2>&1; then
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
