#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds a C program against it
# with pkg-config, runs it, runs the installed programs as they are (no
# LD_LIBRARY_PATH: they find their libraries from their own place, also
# after the tree is moved), and checks that the library exports only the
# system's own names, that the platform library is installed as the
# project's private library (its own folder, found by libvexla.so's run
# path, no development link, no header) and that no installed library
# exports the platform layer's test API; the manual pages are installed
# and render.
set -euo pipefail
build=$1; src=$2
prefix=$(mktemp -d); trap 'rm -rf "$prefix" "$prefix.moved"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
unset LD_LIBRARY_PATH
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch)/pkgconfig"
cflags=$(pkg-config --cflags vexla | sed "s/ *$//")
if [ "$cflags" != "-I$prefix/include/vexla" ]; then echo "pkg-config --cflags vexla gives '$cflags'"; exit 1; fi
cc -std=c99 -Wall -Werror "$src/tests/public/header_c.c" -o "$prefix/prog" $(pkg-config --cflags --libs vexla)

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

# A manual page for each installed program, found by man in the installed
# tree and rendered without a warning from groff.
for page in vexla vexlaplw morbmov vexla-host; do
  [ -f "$prefix/share/man/man1/$page.1" ] || { echo "no manual page $page(1) installed"; exit 1; }
  text=$(man -M "$prefix/share/man" --warnings -E UTF-8 1 "$page" 2>"$prefix/man.err") ||
    { echo "man $page fails:"; cat "$prefix/man.err"; exit 1; }
  if [ -s "$prefix/man.err" ]; then echo "man $page warns:"; cat "$prefix/man.err"; exit 1; fi
  echo "$text" | grep -qE "^ *$page +- " || { echo "man $page shows no NAME line for $page: $(echo "$text" | head -5)"; exit 1; }
done
echo "manual pages ok"

lib=$(find "$prefix" -name 'libvexla.so' | head -1)
libdir=$(dirname "$lib")
# Only libvexla's folder is given: the platform library is found by its run path.
LD_LIBRARY_PATH="$libdir" "$prefix/prog"
# The exported functions are exactly those of exports.txt.
got=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | sort)
if ! diff <(sort "$src/tests/public/exports.txt") <(echo "$got") >"$prefix/exports.diff"; then
  echo "libvexla.so exports differ from tests/public/exports.txt (< missing, > extra):"
  cat "$prefix/exports.diff"; exit 1
fi
bad=$(nm -D --defined-only "$lib" | awk '$2 != "T" {print $3}' | grep -v -E '^(_init|_fini|VEXLA_[0-9.]*)$' || true)
if [ -n "$bad" ]; then echo "libvexla.so exports other names:"; echo "$bad"; exit 1; fi
echo "exports ok: $(echo "$got" | wc -l) functions"
# The installed headers declare exactly those functions: nothing that the
# library lacks, and every one it exports.
declared=$(cat "$prefix/include/vexla/vexla.h" "$prefix/include/vexla/vexlabuf.h" | grep -v '^ *#' | tr '\n' ' ' |
  grep -oE 'VEXLA_API [^;]*;' | sed -E 's/^VEXLA_API [^(]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*) *\(.*$/\1/' | sort -u)
if ! diff <(echo "$declared") <(echo "$got" | sort -u) >"$prefix/headers.diff"; then
  echo "the installed headers declare (<) or lack (>) functions other than libvexla.so exports:"
  cat "$prefix/headers.diff"; exit 1
fi
echo "headers ok: $(echo "$declared" | wc -l) functions declared, each exported"

# The embedding windows: vexlawin.h beside vexla.h, libvexlawin.so through
# pkg-config, exporting its own six names only.
cc -std=c99 -Wall -Werror "$src/tests/public/header_win.c" -o "$prefix/prog_win" $(pkg-config --cflags --libs vexla)
LD_LIBRARY_PATH="$libdir" "$prefix/prog_win"
win=$(find "$prefix" -name 'libvexlawin.so' | head -1)
bad=$(nm -D --defined-only "$win" | awk '{print $3}' | grep -v -E '^VexlaWindow(Create|Pump|Wait|ReadKey|AdoptSdl|Destroy)$' | grep -v -E '^(_init|_fini)$' || true)
if [ -n "$bad" ]; then echo "libvexlawin.so exports other names:"; echo "$bad"; exit 1; fi

# The platform library: private, in libdir/vexla, with no development link or header.
plat=$(find "$prefix" -name 'libvexlaplat.so.*' -type f | head -1)
if [ -z "$plat" ] || [ "$(dirname "$plat")" != "$libdir/vexla" ]; then
  echo "the platform library is not installed in $libdir/vexla: ${plat:-missing}"; exit 1
fi
if [ -n "$(find "$prefix" -name 'libvexlaplat.so')" ]; then echo "the platform library has a development link"; exit 1; fi
if [ -n "$(find "$prefix/include" -path '*platform*')" ]; then echo "a platform header is installed"; exit 1; fi
if ! readelf -d "$lib" | grep -E 'R(UN)?PATH' | grep -qF '[$ORIGIN/vexla]'; then
  echo "libvexla.so does not find the platform library relative to itself:"; readelf -d "$lib" | grep -E 'R(UN)?PATH'; exit 1
fi

# No test hook (the functions the platform headers declare PLAT_INSPECT: the
# test API of platform/inspect.h and the handle registry) in any installed library.
hooks=$(find "$src/platform" -name '*.h' -exec sed -n 's/^PLAT_INSPECT .*[^A-Za-z0-9_]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' {} + | sort -u)
if [ "$(echo "$hooks" | wc -w)" -lt 10 ]; then echo "too few test hooks found in the platform headers: $hooks"; exit 1; fi
exported() { nm -DC --defined-only "$1" | sed -n 's/^.* [A-Za-z] \(plat::\)\{0,1\}\([A-Za-z_][A-Za-z0-9_]*\)(.*/\2/p' | sort -u; }
# The check itself: the test build of the platform library does export them.
test_plat=$(find "$build/platform" -name 'libvexlaplat_test.so' | head -1)
if [ -z "$(comm -12 <(echo "$hooks") <(exported "$test_plat"))" ]; then
  echo "the hook check finds no hook even in $test_plat"; exit 1
fi
found=0
while IFS= read -r so; do
  leaked=$(comm -12 <(echo "$hooks") <(exported "$so"))
  if [ -n "$leaked" ]; then echo "$so exports test hooks:"; echo "$leaked"; found=1; fi
done < <(find "$prefix" -name '*.so*' -type f)
[ "$found" = 0 ] || exit 1
echo "no test hook installed ($(echo "$hooks" | wc -w) hooks checked)"

# The embedding example, exactly as the library's documentation
# (docs/library.md) shows it, built against the installed tree and run on the
# headless desktop: once to the end of the demo movie, once stopped by a key
# after a few frames.
awk '/^<!-- example: examples\/play_window.c -->$/ {f = 1; next}
     f && /^```c$/ {g = 1; next}
     g && /^```$/ {exit}
     g {print}' "$src/docs/library.md" >"$prefix/play_window.c"
if ! diff -u "$src/examples/play_window.c" "$prefix/play_window.c"; then
  echo "the example in docs/library.md differs from examples/play_window.c"; exit 1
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

# The player and the host program run from the installed prefix as they are
# (no library path given): the demo with its summary, --help, and the host
# handshake between the two programs.
"$prefix/bin/vexlaplw" --help | grep -q '^  SYNTAX: VexlaPly' || { echo "vexlaplw --help prints no usage"; exit 1; }
VEXLA_BACKEND=headless VEXLA_MESSAGES="$prefix/boxes.json" "$prefix/bin/vexlaplw" /S "$build/demo.vxl" 2>/dev/null
grep -q 'Total frames played: 60' "$prefix/boxes.json" || { echo "the installed player showed no summary of the demo"; exit 1; }
rm -f "$prefix/boxes.json"
VEXLA_BACKEND=headless VEXLA_KEYS=300:esc VEXLA_MESSAGES="$prefix/boxes.json" "$prefix/bin/vexlaplw" /S "$build/demo.vxl" 2>/dev/null
played=$(sed -n 's/.*Total frames played: \([0-9]*\).*/\1/p' "$prefix/boxes.json")
if [ -z "$played" ] || [ "$played" -ge 60 ] || [ "$played" -lt 2 ]; then
  echo "Esc at 300 ms did not end the installed player's run early: ${played:-no} frames"; exit 1
fi
hosted=$(VEXLA_BACKEND=headless "$prefix/bin/vexla-host" --refuse "$build/demo.vxl" 2>/dev/null)
case "$hosted" in
  *"copydata kind 0x1234"*) echo "player ok: summary shown, host handshake done" ;;
  *) echo "the installed host program got no version message: $hosted"; exit 1 ;;
esac
