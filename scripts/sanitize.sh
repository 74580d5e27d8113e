#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan
# and runs it with ctest: core, storage, launcher, cli and the offscreen window tests (the
# end-to-end tests under a real X server stay in the normal build). Any sanitizer report
# fails the run, also one from a child process whose exit status nobody looks at: address
# and leak reports are written to log files, undefined-behaviour reports (which this
# runtime always prints to stderr) are looked for in ctest's full log, and a run that
# leaves either is a failure. Leak reports from system libraries are suppressed by
# scripts/lsan.supp, nothing else.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build-asan
jobs=${TARVIMO_JOBS:-2}

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIMO_SANITIZE=ON \
  -DTARVIMO_BUILD_E2E=OFF -DTARVIMO_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; echo "sanitize: configure failed"; exit 1; }
cmake --build "$build" -j "$jobs" || { echo "sanitize: build failed"; exit 1; }

reports="$PWD/$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

rm -f "$build/Testing/Temporary/LastTest.log"
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}

if grep -q -E "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$build/Testing/Temporary/LastTest.log" 2>/dev/null; then
  echo "sanitize: sanitizer reports in the tests' output:"
  grep -n -B2 -A12 -E "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$build/Testing/Temporary/LastTest.log" | head -200
  status=1
fi

if compgen -G "$reports/*" >/dev/null; then
  echo "sanitize: sanitizer reports:"
  for f in "$reports"/*; do echo "--- $f"; cat "$f"; done
  status=1
fi
[ "$status" -eq 0 ] && echo "sanitize: no sanitizer reports"
exit "$status"
