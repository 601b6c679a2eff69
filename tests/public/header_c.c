/* The public headers compile on their own as C, and a C program links the
 * shared library through them. */
#include "vexlabuf.h"
#include "vexla.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Runs the library's entry points from plain C, mostly with null or unusable arguments, and checks
   structure offsets against fixed numbers. Each failed check returns its own exit code, which
   tells which one broke. */
int main(void) {
  VexlaSummaryData summary;
  if (sizeof summary != 21 * sizeof(uint32_t)) return 1;
  if (offsetof(VexlaMovie, Width) != 4 || offsetof(VexlaMovie, PaletteChanged) != 104) return 2;
  if (VexlaOpen(NULL, 0, 0) != NULL) return 3;
  if (VexlaOpen("/nonexistent/movie.vxl", 0, 0xFFFFFFFFu) != NULL) return 4;
  /* 100000 / 15 is 6666.67, truncated and negated. */
  if (VexlaFrameRate(15) != -6666) return 5;
  VexlaClose(NULL);
  {
    char text[32];
    char *end = VexlaBufferString(text, 3);
    /* The returned pointer is at the terminating zero, 19 characters on. */
    if (strcmp(text, "Full screen 320x200") != 0 || end != text + 19) return 6;
    if (offsetof(VexlaBuffer, Palette) != 60 || offsetof(VexlaBuffer, PaletteType) != 1084) return 7;
    if (VexlaBufferBlit(NULL, NULL, 0, 0, 0, 0, 1, 1) != 0 || VexlaBufferFocused(NULL) != 0) return 8;
    VexlaBufferClose(NULL);
    VexlaBufferClear(NULL, 0);
    VexlaBufferNewPalette(NULL, NULL, 0);
    if (VexlaBufferSetPalette(NULL) != 0) return 9;
  }
  puts("ok");
  return 0;
}
