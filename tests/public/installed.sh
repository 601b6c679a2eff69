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
# The exported functions are exactly those of exports.txt.
got=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | sort)
if ! diff <(sort "$src/tests/public/exports.txt") <(echo "$got") >"$prefix/exports.diff"; then
  echo "libvexla.so exports differ from tests/public/exports.txt (< missing, > extra):"
  cat "$prefix/exports.diff"; exit 1
fi
bad=$(nm -D --defined-only "$lib" | awk '$2 != "T" {print $3}' | grep -v -E '^(_init|_fini|VEXLA_[0-9.]*)$' || true)
if [ -n "$bad" ]; then echo "libvexla.so exports other names:"; echo "$bad"; exit 1; fi
echo "exports ok: $(echo "$got" | wc -l) functions"
