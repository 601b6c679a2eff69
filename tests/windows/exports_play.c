/* Plays a movie through the library's exported functions and prints what
 * it decoded: one line per frame with a hash of the frame's pixels (decoded
 * into this program's own buffer) and of its palette.
 *
 *   exports_play MODULE MOVIE
 *
 * On Windows MODULE is loaded by name with LoadLibrary (the player,
 * "vexlaplw.exe", or "vexla.dll") and every one of the exported names is
 * taken with GetProcAddress, as a program that drives the player does;
 * elsewhere the program is linked with the library and MODULE is not read.
 * The same source built for Linux gives the lines to compare with. */
#include "vexlabuf.h"
#include "vexla.h"
#include "exports.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif


typedef char *(*BufferStringFn)(char *, uint32_t);

static uint64_t Hash(uint64_t h, const uint8_t *bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull; /* FNV-1a */
  return h;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: exports_play MODULE MOVIE\n");
    return 2;
  }
  AnyFn found[EXPORT_COUNT];
#ifdef _WIN32
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    fprintf(stderr, "exports_play: cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  for (size_t i = 0; i < EXPORT_COUNT; ++i) {
    found[i] = (AnyFn)GetProcAddress(module, kExports[i]);
    if (!found[i]) {
      fprintf(stderr, "exports_play: %s exports no %s\n", argv[1], kExports[i]);
      return 1;
    }
  }
#else
  {
    AnyFn linked[EXPORT_COUNT] = {
        (AnyFn)VexlaOpen, (AnyFn)VexlaClose, (AnyFn)VexlaSimulate, (AnyFn)VexlaDoFrame,
        (AnyFn)VexlaNextFrame, (AnyFn)VexlaWait, (AnyFn)VexlaGoto, (AnyFn)VexlaFrameRate,
        (AnyFn)VexlaSummary, (AnyFn)VexlaToBuffer, (AnyFn)VexlaToScreen, (AnyFn)VexlaToBufferRect,
        (AnyFn)VexlaColorRemap, (AnyFn)VexlaColorTrans, (AnyFn)VexlaSoundCheck, (AnyFn)VexlaSoundOnOff,
        (AnyFn)VexlaVolumePan, (AnyFn)VexlaSoundInTrack, (AnyFn)VexlaGetTrackData,
        (AnyFn)VexlaSoundUseWin, (AnyFn)VexlaSoundUseDirectSound, (AnyFn)SetDirectSoundHWND,
        (AnyFn)TimerFunc, (AnyFn)donemarker, (AnyFn)VexlaBufferOpen, (AnyFn)VexlaBufferClose,
        (AnyFn)VexlaBufferClear, (AnyFn)VexlaBufferFocused, (AnyFn)VexlaBufferString,
        (AnyFn)VexlaBufferNewPalette, (AnyFn)VexlaBufferSetPalette, (AnyFn)VexlaBufferBlit,
        (AnyFn)VexlaSetSystemRes};
    memcpy(found, linked, sizeof found);
  }
#endif
  printf("exports %u\n", (unsigned)EXPORT_COUNT);
  {
    char text[32];
    ((BufferStringFn)found[28])(text, 3);
    printf("buffer string 3: %s\n", text);
  }

  VexlaMovie *movie = ((OpenFn)found[0])(argv[2], OpenNeverSkip, 0);
  if (!movie) {
    fprintf(stderr, "exports_play: cannot open %s\n", argv[2]);
    return 1;
  }
  printf("movie %ux%u, %u frames\n", (unsigned)movie->Width, (unsigned)movie->Height,
         (unsigned)movie->FrameCount);
  const size_t size = (size_t)movie->Width * movie->Height;
  uint8_t *pixels = calloc(size ? size : 1, 1);
  if (!pixels || !((ToBufferFn)found[9])(movie, 0, 0, (int32_t)movie->Width, movie->Height, pixels, 0)) {
    fprintf(stderr, "exports_play: no decoding target\n");
    return 1;
  }
  for (uint32_t f = 0; f < movie->FrameCount; ++f) {
    ((DoFrameFn)found[3])(movie);
    unsigned rects = 0;
    while (((ToBufferRectFn)found[11])(movie, 0)) ++rects;
    uint64_t h = Hash(14695981039346656037ull, pixels, size);
    const uint64_t p = Hash(14695981039346656037ull, movie->Palette, sizeof movie->Palette);
    printf("frame %u: pixels %016llx palette %016llx rectangles %u\n", (unsigned)movie->FrameIndex,
           (unsigned long long)h, (unsigned long long)p, rects);
    ((NextFrameFn)found[4])(movie);
  }
  ((CloseFn)found[1])(movie);
  free(pixels);
  return 0;
}
