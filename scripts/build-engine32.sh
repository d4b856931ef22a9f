#!/usr/bin/env bash
# scripts/build-engine32.sh: installs what is missing and builds engine32 alone (no tests, no
# tools) in build32/, as scripts/test.sh configures that tree. A 64-bit kernel without 32-bit
# support runs it only through the emulator: qemu-i386 build32/engine32.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build32 -DCMAKE_BUILD_TYPE=Release -DZELVO_M32=ON -- engine32
