/* vexlawin.h compiles on its own as C, and a C program makes, pumps and
 * destroys a window through it (on the headless desktop). */
#include "vexlawin.h"

#include <stdio.h>

int main(void) {
  VexlaWindow w = VexlaWindowCreate("Embedded", 64, 48);
  if (!w) return 1;
  if (VexlaWindowPump(w) != 1) return 2;
  if (VexlaWindowReadKey(w) != 0) return 3;
  if (VexlaWindowWait(w, 1) != 1) return 7;
  if (VexlaWindowCreate("too big", 64, 0) != NULL) return 4;
  if (VexlaWindowAdoptSdl(NULL) != NULL) return 5;
  VexlaWindowDestroy(w);
  if (VexlaWindowPump(w) != 0) return 6;
  VexlaWindowDestroy(NULL);
  puts("ok");
  return 0;
}
