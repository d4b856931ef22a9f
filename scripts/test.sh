#!/usr/bin/env bash
# Installs what is missing, builds both programs (and a sanitizer build of the tests), and runs
# every test; "scripts/test.sh --long" runs the long tests instead. It ends with one line: the
# trees, the test programs, the test cases that ran (counted from each program's own report,
# skipped ones shown apart) and the failures (failed test cases, and programs that failed
# without a failed case: a crash, a time-out, a leak found at exit). ZELVO_JOBS=N sets the number
# of build and test jobs (by default, every processor); ZELVO_WERROR=ON makes every warning of the
# compiler or the linker an error, as CI (.ci/run) builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
"$root/scripts/deps.sh"
select=(-LE long)
if [ "${1:-}" = "--long" ]; then select=(-L long); fi
jobs=$(build_jobs)
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
"$root/scripts/build.sh" build32 -DCMAKE_BUILD_TYPE=Release -DZELVO_M32=ON
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON
trees=(build build32 build-asan)

# The first number an attribute has in a report: the root element's, which sums its file.
first_number() {
  local number
  number=$(grep -o -m1 "$1=\"[0-9]*\"" "$2" 2>/dev/null | head -1 | tr -dc 0-9 || true)
  echo "${number:-0}"
}

programs=0 cases=0 skipped=0 failures=0
tally() {
  local reports=$1 report failed_programs reporting_failures=0 n
  programs=$((programs + $(first_number tests "$reports/ctest.xml")))
  failed_programs=$(first_number failures "$reports/ctest.xml")
  for report in "$reports"/gtest/*.xml; do
    [ -e "$report" ] || continue
    cases=$((cases + $(first_number tests "$report")))
    skipped=$((skipped + $(grep -c 'result="skipped"' "$report" || true)))
    n=$(first_number failures "$report")
    failures=$((failures + n))
    if [ "$n" -gt 0 ]; then reporting_failures=$((reporting_failures + 1)); fi
  done
  # A program that crashed or timed out wrote no report; one that failed at exit reports no
  # failed case: each counts as one failure.
  if [ "$failed_programs" -gt "$reporting_failures" ]; then
    failures=$((failures + failed_programs - reporting_failures))
  fi
}

status=0
for dir in "${trees[@]}"; do
  echo "=== tests of $dir"
  reports=$root/$dir/Testing/reports
  rm -rf "$reports"
  mkdir -p "$reports/gtest"
  (cd "$root/$dir" && GTEST_OUTPUT="xml:$reports/gtest/" \
     ctest --output-on-failure --output-junit "$reports/ctest.xml" -j "$jobs" "${select[@]}") || status=1
  tally "$reports"
done
echo "tests: ${#trees[@]} trees, $programs test programs, $cases test cases ($skipped skipped), $failures failures"
exit $status
