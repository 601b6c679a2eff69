#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds a C program against it
# with pkg-config, runs it, and checks that the library exports only the
# system's own names.
set -euo pipefail
build=$1; src=$2
prefix=$(mktemp -d); trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch)/pkgconfig"
cc -std=c99 -Wall -Werror "$src/tests/public/header_c.c" -o "$prefix/prog" $(pkg-config --cflags --libs vexla)
LD_LIBRARY_PATH="$(dirname "$(find "$prefix" -name 'libvexla.so' | head -1)")" "$prefix/prog"
lib=$(find "$prefix" -name 'libvexla.so' | head -1)
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(Vexla[A-Z][A-Za-z]*|TimerFunc|donemarker|SetDirectSoundHWND)$' | grep -v -E '^(_init|_fini|VEXLA_[0-9.]*)$' || true)
if [ -n "$bad" ]; then echo "libvexla.so exports other names:"; echo "$bad"; exit 1; fi
echo "exports ok: $(nm -D --defined-only "$lib" | grep -c ' T ') functions"
