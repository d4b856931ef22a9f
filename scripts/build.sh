#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...]: configures and builds one build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=$(nproc); if [ "$jobs" -gt 3 ]; then jobs=3; fi  # a shared machine: at most three jobs
cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
cmake --build "$root/$dir" -j "$jobs"
