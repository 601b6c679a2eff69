/* The public header compiles on its own as C, and a C program links the
 * shared library through it. */
#include "vexla.h"

#include <stddef.h>
#include <stdio.h>

int main(void) {
  VexlaSummaryData summary;
  if (sizeof summary != 21 * sizeof(uint32_t)) return 1;
  if (offsetof(VexlaMovie, Width) != 4 || offsetof(VexlaMovie, PaletteChanged) != 104) return 2;
  if (VexlaOpen(NULL, 0, 0) != NULL) return 3;
  if (VexlaOpen("/nonexistent/movie.vxl", 0, 0xFFFFFFFFu) != NULL) return 4;
  if (VexlaFrameRate(15) != -6666) return 5;
  VexlaClose(NULL);
  puts("ok");
  return 0;
}
