#!/usr/bin/env bash
# Installs what is missing, builds the fast engine64 (only that program) and starts it as a UCI
# engine on this terminal. Everything before the engine starts prints to stderr: a GUI that
# starts this script reads stdout as the engine's UCI output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" --fast >&2
"$root/scripts/build-fast.sh" build-fast >&2
exec "$root/build-fast/engine64" "$@"
