#!/usr/bin/env bash
# scripts/deps.sh [--fast]: installs the Debian packages the build and the tests need, when any is
# missing; with --fast, also the compiler of the fast build (scripts/build-fast.sh).
set -euo pipefail
need=()
packages=(cmake g++ g++-multilib libgtest-dev qemu-user make gaviotatb libgaviotatb-dev)
if [ "${1:-}" = --fast ]; then packages+=(clang llvm); fi
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo "${as_root[@]}"); fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
