#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++-14 (AddressSanitizer and UndefinedBehaviorSanitizer
# on) in build-fuzz and runs each for a bounded time, starting from its seed corpus in
# tests/fuzz/corpus. New inputs found go to build-fuzz/corpus, never into the tree; a crash
# input lands in build-fuzz/artifacts and fails the run.
#
# Usage: scripts/fuzz.sh [seconds-per-target]     (default 12; a long run: scripts/fuzz.sh 600)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-12}
build=build-fuzz
jobs=${TARVIMO_JOBS:-2}

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTARVIMO_FUZZ=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" --target fuzzers -j "$jobs" || { echo "fuzz: build failed"; exit 1; }

targets=(FuzzParseDateTime FuzzCycle FuzzTick FuzzScheduleFile FuzzLegacyImport FuzzCrontabLine FuzzJournalLine)
declare -A extra=([FuzzLegacyImport]="-max_len=8192")
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
export TZ=Europe/Berlin LANG=C.UTF-8 LC_ALL=C.UTF-8

passed=0
failed=0
summary=()
for target in "${targets[@]}"; do
  exe="$build/bin/$target"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $target was not built"
    failed=$((failed + 1)); summary+=("$target: not built"); continue
  fi
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  log="$build/$target.log"
  # -timeout: one input running longer than this is a hang and fails the run.
  "$exe" "$work" "tests/fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1 ${extra[$target]:-} >"$log" 2>&1
  status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1)); summary+=("$target: ${execs:-?} executions, ok")
  else
    failed=$((failed + 1)); summary+=("$target: ${execs:-?} executions, FAILED (exit $status, log $log)")
    tail -40 "$log"
  fi
done

echo "fuzz: ${seconds} s per target"
printf '  %s\n' "${summary[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
