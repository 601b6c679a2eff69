#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds a C program against it
# with pkg-config, runs it, runs the installed programs as they are (no
# LD_LIBRARY_PATH: they find their libraries from their own place, also
# after the tree is moved), and checks that the library exports only the
# system's own names.
set -euo pipefail
build=$1; src=$2
prefix=$(mktemp -d); trap 'rm -rf "$prefix" "$prefix.moved"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
unset LD_LIBRARY_PATH
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch)/pkgconfig"
cflags=$(pkg-config --cflags vexla | sed "s/ *$//")
if [ "$cflags" != "-I$prefix/include/vexla" ]; then echo "pkg-config --cflags vexla gives '$cflags'"; exit 1; fi
cc -std=c99 -Wall -Werror "$src/tests/public/header_c.c" -o "$prefix/prog" $(pkg-config --cflags --libs vexla)
LD_LIBRARY_PATH="$(dirname "$(find "$prefix" -name 'libvexla.so' | head -1)")" "$prefix/prog"

# The installed programs, from the prefix and from the tree moved elsewhere.
run_programs() {
  local root=$1
  "$root/bin/vexla" --version | grep -q '^vexla [0-9]'
  "$root/bin/vexla" info "$build/demo.vxl" | grep -q 'picture      320 x 200'
  "$root/bin/vexla" hash "$build/demo.vxl" | grep -q '^frame 60 '
  local out status=0
  out=$(cd "$root" && VEXLA_DRIVES= "$root/bin/morbmov" crst /nogetch </dev/null 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then echo "installed morbmov exits $status: $out"; exit 1; fi
  echo "$out" | grep -q 'CD' || { echo "installed morbmov says: $out"; exit 1; }
}
run_programs "$prefix"
mv "$prefix" "$prefix.moved"
run_programs "$prefix.moved"
mv "$prefix.moved" "$prefix"
echo "installed programs run"

lib=$(find "$prefix" -name 'libvexla.so' | head -1)
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(Vexla[A-Z][A-Za-z]*|TimerFunc|donemarker|SetDirectSoundHWND)$' | grep -v -E '^(_init|_fini|VEXLA_[0-9.]*)$' || true)
if [ -n "$bad" ]; then echo "libvexla.so exports other names:"; echo "$bad"; exit 1; fi
echo "exports ok: $(nm -D --defined-only "$lib" | grep -c ' T ') functions"
