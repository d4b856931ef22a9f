#!/usr/bin/env bash
# Installs what is missing, builds engine64 and starts it as a UCI engine on this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
exec "$root/build/engine64" "$@"
