/* vexlabuf: the display buffer of the vexla library.
 *
 * A VexlaBuffer is an 8-bit, palette-indexed picture in memory that belongs
 * to one window and knows how to put itself on the screen.  The movie engine
 * decodes frames into its pixels (VexlaToBuffer with the buffer's Pitch,
 * Height, Pixels and BottomUp); VexlaBufferBlit copies the changed
 * rectangles (VexlaToBufferRect with the buffer's RectMode) to the window
 * or to the full-screen display; VexlaBufferNewPalette and
 * VexlaBufferSetPalette keep the screen's palette right.
 *
 * Callers read the fields of the record and write only into the pixels; the
 * fields themselves are written by the functions of this header alone.
 * Window and device-context arguments are the handles of the platform layer
 * (see vexlawin.h for making a window); on Windows a window that the
 * program made itself (an HWND of the calling thread) works as well, and a
 * blit to such a window may be given the program's own paint context.  Failure is reported by returning
 * none (NULL) or 0; every function accepts a null buffer.  All functions
 * must be called from the thread that owns the buffer's window.
 *
 * This header compiles as C (C99 or later) and as C++.
 */
#ifndef VEXLABUF_H
#define VEXLABUF_H

#include <stdint.h>

#include "vexla.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- Buffer types (second argument of VexlaBufferOpen) -------------------- */
#define BufferAutomatic     0u /* type 5 when it can be had, else type 4 */
#define BufferFullScreen240 1u /* full screen 320 x 240, the picture sent as a copy */
#define BufferFullScreen200 2u /* full screen 320 x 200, the picture sent as a copy */
#define BufferFullScreenMem 3u /* full screen 320 x 200, decoded into display memory */
#define BufferDib           4u /* plain device-independent bitmap, copied stretched */
#define BufferDibSection    5u /* bitmap whose bits are written directly */

/* --- Palette layout flags (VexlaBufferNewPalette, VexlaColorRemap) --------
 * Without a flag an entry is 3 bytes: red, green, blue. */
#define PaletteWide        1u /* every component is 2 bytes, of which the first is read */
#define PaletteBlueFirst   2u /* red and blue change places */
#define PaletteFourBytes   4u /* 4 bytes an entry: red, green, blue, unused */
#define PaletteLeadingByte 8u /* with PaletteFourBytes: the unused byte comes first */
/* A buffer's own palette: four bytes an entry, blue, green, red, 0. */
#define PaletteBufferLayout (PaletteFourBytes | PaletteBlueFirst)

/* VexlaBufferBlit's answer when it has drawn the whole buffer. */
#define BufferRedrawn 256u

/* --- The display-buffer record ----------------------------------------------
 * Fields in their fixed order. */
typedef struct VexlaBuffer {
  uint32_t BottomUp;      /* 1: row 0 of the picture is stored last */
  uint32_t RectMode;      /* VexlaToBufferRect mode for this buffer: 0, 1 or 2 */
  uint32_t Type;          /* 1 to 5 */
  uint32_t FullScreen;    /* 1 for types 1, 2 and 3 */
  uint32_t Width;         /* pixels per row */
  uint32_t Height;        /* rows */
  uint32_t Pitch;         /* bytes from one row to the next: Width raised to a multiple of 4 */
  uint32_t Stretched;     /* 1 when the display size differs from the buffer size */
  uint32_t DisplayWidth;  /* the size in which the picture is shown */
  uint32_t DisplayHeight;
  uint32_t ScreenColors;  /* colours of the screen: 2 to the power of its bits, at most 2^24 */
  uint32_t PaletteSize;   /* entries of the buffer's palette (at most 256) */
  uint32_t FreeEntries;   /* FreeEnd - FirstFree */
  uint32_t FirstFree;     /* first palette entry the movie's colours may use */
  uint32_t FreeEnd;       /* one past the last such entry */
  uint8_t Palette[1024];  /* 256 entries of blue, green, red, 0 */
  uint32_t PaletteType;   /* always PaletteBufferLayout (6) */
  uint32_t RedrawPending; /* the next blit draws the whole buffer */
  uint32_t Drawn;         /* set by every blit and every new palette */
  uint8_t *Pixels;        /* the rows (see BottomUp) */
  uint8_t *SaveArea;      /* type 3: the picture while the full-screen display is inactive */
  void *Bitmap;           /* type 5: the bitmap whose bits are the pixels */
  void *PreviousBitmap;   /* type 5: the bitmap the memory context held before */
  void *PaletteHandle;    /* the logical palette made from Palette, once needed */
  void *MemoryDC;         /* type 5: the memory device context */
  uint32_t Active;        /* full-screen types: 1 while the full-screen window is active */
  void *Window;           /* the owner window given to VexlaBufferOpen */
  void *OwnerPrevProc;      /* full-screen types: the owner's previous window procedure */
  void *FullScreenPrevProc; /* full-screen types: the full-screen window's previous procedure */
  void *FullScreenWindow;   /* full-screen types: the window of class "DisplayDibWindow" */
} VexlaBuffer;

/* --- Buffers ---------------------------------------------------------------
 * Every function is documented in one form, in this order: what it does;
 * Arguments; Result; Failure, what it answers (or leaves) when it fails;
 * Reads, the flags and fields it reads besides its arguments (when any). */

/// Makes a display buffer for a window.
/// Arguments: `window`, the owner window (on Windows also an HWND that the
///   calling thread made: taken into the layer while the buffer is open);
///   `type`, a buffer type
///   (BufferAutomatic to BufferDibSection); the picture's `width` x `height`
///   pixels, shown at `stretchWidth` x `stretchHeight` (0 keeps the
///   picture's own size).  Only the low 16 bits of the five numbers count.
/// Result: the buffer, its Type the one it got.
/// Failure: NULL when the type cannot be had here, the picture is too large
///   for a full-screen type, a full-screen type is asked to stretch, a size
///   is 0, or memory or a system object cannot be made; what was made is
///   released.
/// Reads: the screen's colours and reserved palette entries, and which of
///   the modules it uses are there.
VEXLA_API VexlaBuffer *VexlaBufferOpen(void *window, uint32_t type, uint32_t width,
                                       uint32_t height, uint32_t stretchWidth,
                                       uint32_t stretchHeight) VEXLA_NOEXCEPT;
/// Releases everything VexlaBufferOpen made.
/// Arguments: `buffer`, or NULL (ignored).
/// Result: none.
/// Failure: none.
VEXLA_API void VexlaBufferClose(VexlaBuffer *buffer) VEXLA_NOEXCEPT;
/// Sets every pixel of the buffer to one colour.
/// Arguments: `buffer`; `colour`, of which the low 8 bits count.
/// Result: none.
/// Failure: nothing for NULL.
VEXLA_API void VexlaBufferClear(VexlaBuffer *buffer, uint32_t colour) VEXLA_NOEXCEPT;
/// Whether the buffer's display has the keyboard focus (full screen: is
/// active).
/// Arguments: `buffer`.
/// Result: 1 when it has, else 0.
/// Failure: 0 for NULL.
/// Reads: FullScreen and Active.
VEXLA_API uint32_t VexlaBufferFocused(VexlaBuffer *buffer) VEXLA_NOEXCEPT;
/// Writes the name of a buffer type with its terminating zero.
/// Arguments: `text`, room for at most 32 bytes; `type`, a buffer type
///   (above BufferDibSection counts as BufferDibSection).
/// Result: the address of the terminating zero in `text`.
/// Failure: NULL for a NULL `text`.
VEXLA_API char *VexlaBufferString(char *text, uint32_t type) VEXLA_NOEXCEPT;

/* --- Palettes -------------------------------------------------------------- */

/// Makes a 256-entry palette the buffer's palette, keeping the screen's
/// reserved colours in their entries.
/// Arguments: `buffer`; `palette`, laid out as the palette layout `flags`
///   say (PaletteWide, PaletteBlueFirst, PaletteFourBytes,
///   PaletteLeadingByte).
/// Result: none (Palette set; on a true-colour screen the next blit draws
///   the whole buffer).
/// Failure: nothing for a NULL buffer or palette, or a buffer of fewer than
///   256 palette entries.
/// Reads: FirstFree and FreeEnd (the entries the movie's colours may use).
VEXLA_API void VexlaBufferNewPalette(VexlaBuffer *buffer, const void *palette, uint32_t flags) VEXLA_NOEXCEPT;
/// Realizes the buffer's palette in the owner window.
/// Arguments: `buffer`.
/// Result: the number of system-palette entries that changed (0 for a
///   full-screen buffer).
/// Failure: 0 for NULL.
VEXLA_API uint32_t VexlaBufferSetPalette(VexlaBuffer *buffer) VEXLA_NOEXCEPT;

/* --- Blitting -------------------------------------------------------------- */

/// Puts a rectangle of the buffer on the screen.
/// Arguments: `buffer`; `dc`, a device context of the platform layer, or
///   NULL for the owner window's own (as is the program's own context of an
///   owner HWND that the program made, such as its paint context); the rectangle (`x`, `y`, `w`, `h`) of
///   the buffer, `y` counted from the top row, goes to (`dx`, `dy`) plus its
///   place scaled to the display size.  Only the low 16 bits of the six
///   numbers count.
/// Result: BufferRedrawn when it drew the whole buffer because a new palette
///   on a true-colour screen asked for it, else 0.
/// Failure: 0 for NULL.
/// Reads: RedrawPending, Stretched, DisplayWidth and DisplayHeight.
VEXLA_API uint32_t VexlaBufferBlit(VexlaBuffer *buffer, void *dc, uint32_t dx, uint32_t dy,
                                   uint32_t x, uint32_t y, uint32_t w, uint32_t h) VEXLA_NOEXCEPT;

/* --- Display resolution ---------------------------------------------------- */

/// Switches the screen's mode for now (depth and refresh rate kept), or back.
/// Arguments: `mode` 0 goes back to the stored screen mode; 1 to 4 switch to
///   640 x 400, 640 x 480, 800 x 600 or 1024 x 768.
/// Result: 1 when the mode was changed as asked.
/// Failure: 0 for a mode above 4, without a display-settings function, or
///   for a mode the display refuses.
VEXLA_API uint32_t VexlaSetSystemRes(uint32_t mode) VEXLA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VEXLABUF_H */
