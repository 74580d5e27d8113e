#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in three stages:
#   1. the normal build in build/ and its ctest run (end-to-end tests included);
#   2. scripts/sanitize.sh: the suite again under AddressSanitizer and UBSan, in build-asan/;
#   3. scripts/fuzz.sh: each fuzz target for a short bounded time, in build-fuzz/.
# The last line sums up all stages in ctest's own words; the exit status is 0 only when
# every stage passed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh || exit 1

total=0
failed=0
stages=()

# Adds a ctest run's closing line ("97% tests passed, 1 tests failed out of 35") to the sums.
count_ctest() {
  local name=$1 log=$2 status=$3 line n f
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    n=1; f=1
  else
    n=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    f=$(sed -E 's/^[0-9]+% tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    # A run whose tests passed but that failed anyway (a sanitizer report in a child
    # process, a build error) counts as one more failure.
    if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then n=$((n + 1)); f=1; fi
  fi
  total=$((total + n)); failed=$((failed + f))
  stages+=("$name: $((n - f)) passed, $f failed")
}

mkdir -p build
if cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build; then
  ctest --test-dir build --output-on-failure --timeout 600 2>&1 | tee build/ctest-main.log
  count_ctest "tests" build/ctest-main.log "${PIPESTATUS[0]}"
else
  : >build/ctest-main.log
  count_ctest "tests (build failed)" build/ctest-main.log 1
fi

scripts/sanitize.sh 2>&1 | tee build/sanitize.log
count_ctest "sanitizers" build/sanitize.log "${PIPESTATUS[0]}"

scripts/fuzz.sh 2>&1 | tee build/fuzz.log
fuzz_status=${PIPESTATUS[0]}
fuzz_line=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' build/fuzz.log | tail -1)
if [ -n "$fuzz_line" ]; then
  fp=$(sed -E 's/^fuzz: ([0-9]+) passed.*/\1/' <<<"$fuzz_line")
  ff=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$fuzz_line")
else
  fp=0; ff=1
fi
if [ "$fuzz_status" -ne 0 ] && [ "$ff" -eq 0 ]; then ff=1; fi
total=$((total + fp + ff)); failed=$((failed + ff))
stages+=("fuzz targets: $fp passed, $ff failed")

echo
printf '%s\n' "${stages[@]}"
echo "all stages: $((total - failed)) passed, $failed failed"
echo "$(( total > 0 ? (total - failed) * 100 / total : 0 ))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
