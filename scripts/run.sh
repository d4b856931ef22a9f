#!/usr/bin/env bash
# Builds the fast engine64 when its sources changed (installing what is missing first; see
# scripts/build-fast.sh) and starts it as a UCI engine on this terminal. Everything before the
# engine starts prints to stderr, a line for each stage: a GUI that starts this script reads
# stdout as the engine's UCI output. Build once first (scripts/build-fast.sh): a GUI does not
# wait minutes for its "uciok".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
"$root/scripts/build-fast.sh" build-fast >&2
say "starting build-fast/engine64"
exec "$root/build-fast/engine64" "$@"
