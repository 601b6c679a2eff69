#!/usr/bin/env bash
# Installs Debian packages when they are missing: one line per package
# installed, and apt's own output only when a step fails.
#
# Usage: scripts/deps.sh [PACKAGE...]
#   with no names, the packages the build and the tests need; with names,
#   those (the Windows and web builds name theirs).  A name ending in :i386
#   adds the i386 architecture first.
set -euo pipefail
packages=("$@")
((${#packages[@]})) || packages=(cmake ninja-build g++ clang pkg-config libclang-rt-dev
          libsdl2-dev libpng-dev libsndfile1-dev libssl-dev libimagequant-dev libsamplerate0-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth imagemagick xdotool x11-utils libx11-dev bsdutils python3
          man-db groff-base)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing; run as root or install them: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp); trap 'rm -f "$log"' EXIT
# apt's output goes to the log, which is shown when a step fails.
quiet() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "scripts/deps.sh: '$*' failed" >&2
    exit 1
  fi
}
for p in "${missing[@]}"; do
  if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    quiet dpkg --add-architecture i386
  fi
done
quiet apt-get update
for p in "${missing[@]}"; do
  echo "Installing $p"
  quiet apt-get install -y --no-install-recommends "$p"
done
