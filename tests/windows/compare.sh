#!/usr/bin/env bash
# compare.sh NATIVE_BUILD COMMAND...: plays each movie of the native build
# (the demo movie and the whole-movie fuzz seeds, all made by our writer)
# with the native exports_play and with COMMAND MOVIE (the Windows program
# under Wine), and fails on the first movie whose lines differ.
set -euo pipefail
native=$1
shift
movies=("$native/demo.vxl" "$native"/fuzz/seeds/movie/*.vxl)
[ -f "${movies[0]}" ] || { echo "no movie in $native: build it first" >&2; exit 1; }
count=0
for movie in "${movies[@]}"; do
  [ -f "$movie" ] || continue
  expected=$(VEXLA_BACKEND=headless "$native/tests/windows/exports_play" - "$movie")
  actual=$("$@" "$movie" | tr -d '\r')
  if [ "$expected" != "$actual" ]; then
    echo "$(basename "$movie"): the frames differ" >&2
    diff <(echo "$expected") <(echo "$actual") | head -20 >&2
    exit 1
  fi
  count=$((count + 1))
done
echo "$count movies: every frame as the native build decodes it"
