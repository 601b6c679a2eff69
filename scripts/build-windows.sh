#!/usr/bin/env bash
# Cross-builds the Windows programs, 32-bit (i686) and 64-bit (x86_64), with
# Debian's MinGW-w64 compilers, and leaves each architecture's folder in
# dist/windows-ARCH/: vexlaplw.exe, morbmov.exe, vexla-host.exe, vexla.dll, vexlaplat.dll,
# vexlawin.dll (the C and C++ runtimes linked into each), lib/libvexla.dll.a
# (the import library) and include/vexla/ (the headers), ready to copy to a
# Windows machine.  Installs the compilers (and Wine, for the tests) from
# Debian's packages when they are missing.
#
# Usage: scripts/build-windows.sh [--tests]
#   --tests  also builds the test programs (run by scripts/test-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON

packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 cmake ninja-build)
bash scripts/deps.sh "${packages[@]}"

for arch in i686 x86_64; do
  build=build/windows-$arch
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/windows-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLA_BUILD_BENCH=OFF -DVEXLA_BUILD_TESTS=$tests \
    -DVEXLA_NATIVE_BUILD="$PWD/build/default" >/dev/null
  cmake --build "$build" -j "$(nproc)"
  rm -rf "dist/windows-$arch"
  cmake --install "$build" --prefix "dist/windows-$arch" --strip >/dev/null
  echo "dist/windows-$arch: $(cd "dist/windows-$arch" && echo *.exe *.dll)"
done
