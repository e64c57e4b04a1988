#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset, clang) and runs each one for a short time on
# its seed corpus, FUZZ_JOBS (default 2) at a time.
# Usage: scripts/fuzz.sh [seconds per harness, default 3] [harness ...]
# New inputs go to build/fuzz/corpus/<harness>/, crashes to build/fuzz/artifacts/, the output
# of each run to build/fuzz/logs/<harness>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3}
shift || true
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/fuzz
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for f in "$bin"/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] && harnesses+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

mkdir -p build/fuzz/artifacts build/fuzz/logs
rm -f build/fuzz/logs/*.failed

run_one() {
  local h=$1 seconds=$2 bin=$3
  local seeds=fuzz/corpus/$h
  case $h in
    decode_*) seeds=fuzz/corpus/decode ;;
    kmcupload_*) seeds=fuzz/corpus/kmcupload ;;
  esac
  local found=build/fuzz/corpus/$h log=build/fuzz/logs/$h.log
  mkdir -p "$found"
  if "$bin/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -artifact_prefix="build/fuzz/artifacts/$h-" "$found" "$seeds" >"$log" 2>&1; then
    echo "fuzz_$h: $(grep -Eo 'Done [0-9]+ runs' "$log" | tail -1)"
  else
    touch "build/fuzz/logs/$h.failed"
    echo "fuzz_$h: FAILED (log: $log)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -20 || true
  fi
}
export -f run_one
printf '%s\n' "${harnesses[@]}" |
  xargs -P "${FUZZ_JOBS:-2}" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$bin"

failed=()
for f in build/fuzz/logs/*.failed; do
  [ -e "$f" ] && failed+=("$(basename "$f" .failed)")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failing harnesses: ${failed[*]}"
  exit 1
fi
