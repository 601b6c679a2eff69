/* play_window: plays a Vexlar movie, picture and sound, in a window of its
 * own until the movie ends or a key is pressed.
 *
 *   cc play_window.c -o play_window $(pkg-config --cflags --libs vexla)
 *   ./play_window intro.vxl
 */
#include <stdio.h>

#include <vexla.h>
#include <vexlabuf.h>
#include <vexlawin.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s MOVIE\n", argv[0]);
    return 2;
  }
  /* Every sound track the movie has; the automatic read-ahead size. */
  VexlaMovie *movie = VexlaOpen(argv[1], OpenAllTracks, 0xFFFFFFFFu);
  if (!movie) {
    fprintf(stderr, "%s: not a movie that can be played\n", argv[1]);
    return 1;
  }
  VexlaWindow window = VexlaWindowCreate(argv[1], (int)movie->Width, (int)movie->Height);
  VexlaBuffer *buffer =
      window ? VexlaBufferOpen(window, BufferAutomatic, movie->Width, movie->Height, 0, 0) : NULL;
  if (!buffer) {
    fprintf(stderr, "no window to show the movie in\n");
    VexlaWindowDestroy(window);
    VexlaClose(movie);
    return 1;
  }
  /* The decoder writes each frame straight into the buffer's pixels. */
  VexlaToBuffer(movie, 0, 0, (int32_t)buffer->Pitch, buffer->Height, buffer->Pixels,
                buffer->BottomUp);

  int stop = 0;
  uint32_t shown = 0;
  while (!stop) {
    if (movie->PaletteChanged) {
      VexlaBufferNewPalette(buffer, movie->Palette, 0);
      /* On a screen that keeps colours for itself, decode to the nearest
       * colours the buffer really shows. */
      if (buffer->FreeEntries < 256)
        VexlaColorRemap(movie, buffer->Palette, buffer->PaletteSize, buffer->PaletteType);
    }
    VexlaDoFrame(movie); /* sound fed, picture decoded */
    while (VexlaToBufferRect(movie, buffer->RectMode)) /* only what changed */
      if (VexlaBufferBlit(buffer, NULL, 0, 0, (uint32_t)movie->ChangedX, (uint32_t)movie->ChangedY,
                          (uint32_t)movie->ChangedW, (uint32_t)movie->ChangedH))
        break; /* the whole picture was drawn */
    shown++;
    if (movie->FrameIndex + 1 >= movie->FrameCount) break;
    VexlaNextFrame(movie);
    /* Until the next frame is due: keep the window alive, read ahead and
     * feed the sound, and give the processor back in between. */
    if (!VexlaWindowPump(window) || VexlaWindowReadKey(window)) stop = 1;
    while (!stop && VexlaWait(movie))
      if (!VexlaWindowWait(window, 1) || VexlaWindowReadKey(window)) stop = 1;
  }
  printf("%u frames shown\n", (unsigned)shown);
  VexlaBufferClose(buffer);
  VexlaWindowDestroy(window);
  VexlaClose(movie);
  return 0;
}
