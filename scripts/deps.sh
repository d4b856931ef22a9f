#!/usr/bin/env bash
# scripts/deps.sh [--fast]: installs the Debian packages the build and the tests need, when any is
# missing; with --fast, also the compiler of the fast build (scripts/build-fast.sh).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
packages=(cmake g++ g++-multilib libgtest-dev qemu-user make gaviotatb libgaviotatb-dev strace)
if [ "${1:-}" = --fast ]; then packages+=(clang llvm); fi
# One query for all of them: a GUI that starts scripts/run.sh waits for this.
installed=" $(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null |
               awk '$2 == "ii" { printf "%s ", $1 }' || true) "
need=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  say "installing the missing packages: ${need[*]}"
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo "${as_root[@]}"); fi
  "${as_root[@]}" apt-get update >&2
  "${as_root[@]}" apt-get install -y --no-install-recommends "${need[@]}" >&2
fi
