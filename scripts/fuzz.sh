#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset, clang) and runs each one for a short time on
# its seed corpus. Usage: scripts/fuzz.sh [seconds per harness, default 4] [harness ...]
# New inputs go to build/fuzz/corpus/<harness>/, crashes to build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-4}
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
failed=()
for h in "${harnesses[@]}"; do
  seeds=fuzz/corpus/$h
  case $h in decode_*) seeds=fuzz/corpus/decode ;; kmcupload_*) seeds=fuzz/corpus/kmcupload ;; esac
  found=build/fuzz/corpus/$h
  mkdir -p "$found"
  log=build/fuzz/logs/$h.log
  if "$bin/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -artifact_prefix="build/fuzz/artifacts/$h-" "$found" "$seeds" >"$log" 2>&1; then
    echo "fuzz_$h: $(grep -Eo 'Done [0-9]+ runs' "$log" | tail -1)"
  else
    echo "fuzz_$h: FAILED (log: $log)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -20 || true
    failed+=("$h")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failing harnesses: ${failed[*]}"
  exit 1
fi
