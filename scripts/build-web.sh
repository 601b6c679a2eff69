#!/usr/bin/env bash
# Builds the web player: the movie library, its decoders and sound tracks
# with the web backend of the platform layer, compiled to WebAssembly by
# Debian's emscripten, and the page around it.  Writes a folder of static
# files, dist/web/ (the page, its scripts, the .wasm), that any static web
# server can serve: e.g. `cd dist/web && python3 -m http.server --bind 127.0.0.1`.
#
#   bash scripts/build-web.sh          the page, into dist/web/
#   bash scripts/build-web.sh tests    also the unit tests that apply, into
#                                      build-web/tests/ (run under Node)
#
# Installs emscripten when it is missing (as root).  Objects go to
# build-web/ and are rebuilt when their source or a header is newer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-page}

bash scripts/deps.sh emscripten
# emcc runs its tools with the machine's node; with one that is not Debian's
# it finds Debian's JavaScript packages only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

out=build-web
dist=dist/web
mkdir -p "$out/obj" "$dist"

# The sources of a layer of the library: those its CMakeLists.txt names.
layer() { tr '\n' ' ' <"$1/CMakeLists.txt" | grep -o '[A-Za-z0-9_]*\.cpp' | sed "s|^|$1/|"; }
# The library as the native build has it, less what the page does not use:
# the display buffer (the page draws into its canvas) and the DirectSound
# driver (the page plays through wave output); with the cores of the
# platform services the web backend has.
mapfile -t library < <(layer common; layer video; layer audio | grep -v '^audio/dsound\.cpp$'; layer engine
  # The platform cores of the clock, files (with the drives they map names
  # through), wave output, the video window and the handle registry.
  tr ' ' '\n' <platform/CMakeLists.txt | grep -xE '(core/)?(clock|files|wave|vidmem|handles|handle_registry|drives|drives_posix)\.cpp' |
    sed 's|^|platform/|')
library+=(platform/web/web_backend.cpp platform/web/web_clock.cpp platform/web/web_files.cpp platform/web/web_wave.cpp)
page=(web/page.cpp player/summary.cpp tools/vexla/movie_layout.cpp)

flags=(-std=c++20 -O2 -fexceptions -I"$root" -I"$root/include/vexla" -DVEXLA_BUILDING_LIBRARY -Wall -Wno-unused-function)

# compile SOURCE...: the objects, in parallel, each only when out of date
# (by the dependency file the compiler wrote).
compile() {
  local todo=()
  for src in "$@"; do
    local obj="$out/obj/${src//\//_}.o" dep="$out/obj/${src//\//_}.d"
    if [ -f "$obj" ] && [ -f "$dep" ]; then
      local stale=0
      for f in $(sed -e 's/\\$//' -e 's/^[^:]*://' "$dep"); do
        { [ ! -e "$f" ] || [ "$f" -nt "$obj" ]; } && { stale=1; break; }
      done
      ((stale)) || continue
    fi
    todo+=("$src")
  done
  ((${#todo[@]})) || return 0
  printf '%s\n' "${todo[@]}" | xargs -P "$(nproc)" -I{} sh -c '
    src={}; obj="$0/obj/$(echo "$src" | tr / _).o"
    em++ "$@" -MMD -MF "${obj%.o}.d" -c "$src" -o "$obj" || exit 255' "$out" "${flags[@]}"
}
objects() { for src in "$@"; do echo "$out/obj/${src//\//_}.o"; done; }

compile "${library[@]}" "${page[@]}"
exports=$(grep -o 'vexla_page_[a-z_]*(' web/page.cpp | tr -d '(' | sort -u | sed 's/^/_/' | paste -sd, -)
em++ -O2 -fexceptions $(objects "${library[@]}" "${page[@]}") -o "$dist/vexla.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createVexla -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB \
  -sENVIRONMENT=web,worker,node \
  -sEXPORTED_FUNCTIONS="$exports,_malloc,_free" -sEXPORTED_RUNTIME_METHODS=UTF8ToString

if [ "$what" = tests ]; then
  # The unit tests that need no platform below the library (the video and
  # audio decoders, with the writer that makes their fixtures), each a Node
  # program whose exit status is the test's.
  gtest=/usr/src/googletest/googletest
  [ -d "$gtest" ] || { echo "scripts/build-web.sh: GoogleTest's sources ($gtest) are missing: install googletest" >&2; exit 1; }
  mapfile -t writer < <(layer tools/writer | grep -v '/mkdemo\.cpp$')
  tests=(tests/video/trees_test.cpp tests/video/decode_test.cpp tests/video/movie_test.cpp tests/audio/decode_test.cpp)
  flags+=(-I"$root/tests" -I"$gtest/include" -I"$gtest" -DGTEST_HAS_PTHREAD=0)
  compile "${writer[@]}" "${tests[@]}" "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc"
  mkdir -p "$out/tests"
  for t in "${tests[@]}"; do
    name=$(echo "$t" | sed -e 's|^tests/||' -e 's|/|_|' -e 's|\.cpp$||')
    em++ -O2 -fexceptions $(objects "${library[@]}" "${writer[@]}" "$t" "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc") \
      -o "$out/tests/$name.js" -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sEXIT_RUNTIME=1
  done
fi

cp web/index.html web/player.js web/host.js web/worklet.js web/style.css "$dist/"
echo "The page is in $dist/"
