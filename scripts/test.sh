#!/usr/bin/env bash
# Installs what is missing, builds both programs (and a sanitizer build of the tests),
# and runs every test. "scripts/test.sh --long" runs the long tests instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
select=(-LE long)
if [ "${1:-}" = "--long" ]; then select=(-L long); fi
jobs=$(nproc); if [ "$jobs" -gt 3 ]; then jobs=3; fi  # a shared machine: at most three jobs
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
"$root/scripts/build.sh" build32 -DCMAKE_BUILD_TYPE=Release -DZELVO_M32=ON
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON
status=0
for dir in build build32 build-asan; do
  echo "=== tests of $dir"
  (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" "${select[@]}") || status=1
done
exit $status
