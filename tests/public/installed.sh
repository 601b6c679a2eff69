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

# The README's embedding example, exactly as the README shows it, built
# against the installed tree and run on the headless desktop: once to the
# end of the demo movie, once stopped by a key after a few frames.
awk '/^<!-- example: examples\/play_window.c -->$/ {f = 1; next}
     f && /^```c$/ {g = 1; next}
     g && /^```$/ {exit}
     g {print}' "$src/README.md" >"$prefix/play_window.c"
if ! diff -u "$src/examples/play_window.c" "$prefix/play_window.c"; then
  echo "the README's example differs from examples/play_window.c"; exit 1
fi
cc -std=c99 -Wall -Wextra -Werror "$prefix/play_window.c" -o "$prefix/play_window" $(pkg-config --cflags --libs vexla)
play() {
  LD_LIBRARY_PATH="$(dirname "$lib")" VEXLA_BACKEND=headless VEXLA_SCREENSHOT="$prefix/shot.png" \
    "$prefix/play_window" "$build/demo.vxl"
}
whole=$(play | sed -n 's/^\([0-9]*\) frames shown$/\1/p')
[ -s "$prefix/shot.png" ] || { echo "the example left no screenshot"; exit 1; }
rm -f "$prefix/shot.png"
some=$(VEXLA_KEYS=300:q play | sed -n 's/^\([0-9]*\) frames shown$/\1/p')
[ -s "$prefix/shot.png" ] || { echo "the example left no screenshot"; exit 1; }
if [ -z "$whole" ] || [ -z "$some" ] || [ "$some" -lt 2 ] || [ "$some" -ge "$whole" ]; then
  echo "the example showed ${whole:-no} frames to the end and ${some:-no} until the key"; exit 1
fi
echo "example ok: $whole frames to the end, $some until a key"
