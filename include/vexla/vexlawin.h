/* vexlawin.h: windows for programs that embed the Vexlar library.
 *
 * A program on Linux has no window of the kind VexlaBufferOpen expects (on
 * Windows the program's own HWND will do).  These functions make one (a top-level window with a caption), or take in a
 * window that the program made itself with SDL2, and give a VexlaWindow that
 * VexlaBufferOpen accepts.  They are plain C, for C and C++ programs; link
 * with the platform library (pkg-config vexla).
 *
 * A VexlaWindow belongs to the thread that made it; call these functions on
 * that thread.
 *
 * A handle is a pointer to an incomplete type that only the platform layer
 * knows; it checks every handle it is given, so a stale one is refused.
 * NULL is no window. */
#ifndef VEXLAWIN_H
#define VEXLAWIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Every function is noexcept for C++ callers. */
#ifndef VEXLA_NOEXCEPT
#ifdef __cplusplus
#define VEXLA_NOEXCEPT noexcept
#else
#define VEXLA_NOEXCEPT
#endif
#endif

typedef struct VexlaWindowTag* VexlaWindow;

/* Key codes of VexlaWindowReadKey beyond the characters 1 to 255: a key that
 * types no character is VEXLA_KEY_VIRTUAL plus its virtual-key code. */
#define VEXLA_KEY_VIRTUAL 0x100
#define VEXLA_KEY_LEFT (VEXLA_KEY_VIRTUAL + 0x25)
#define VEXLA_KEY_UP (VEXLA_KEY_VIRTUAL + 0x26)
#define VEXLA_KEY_RIGHT (VEXLA_KEY_VIRTUAL + 0x27)
#define VEXLA_KEY_DOWN (VEXLA_KEY_VIRTUAL + 0x28)
#define VEXLA_KEY_F1 (VEXLA_KEY_VIRTUAL + 0x70)

/* Every function is documented in one form, in this order: what it does;
 * Arguments; Result; Failure, what it answers (or leaves) when it fails. */

/// Makes a visible top-level window with a caption, centred on the screen.
/// Arguments: `title`, the caption (NULL: none); `width` x `height`, the
///   client area in pixels.
/// Result: the window.
/// Failure: NULL when no window can be made (for example without a display,
///   or without memory) or a size is not 1 to 16384; nothing is left behind.
VexlaWindow VexlaWindowCreate(const char *title, int width, int height) VEXLA_NOEXCEPT;
/// Takes the waiting messages of the calling thread's windows and handles
/// them, without waiting.  A quit message is left for the program's own
/// loop.
/// Arguments: `window`.
/// Result: 1 while the window is open and the user has not asked to close
///   it, 0 once the close button was pressed (the window stays until
///   VexlaWindowDestroy) or the window is gone.
/// Failure: 0 for NULL, a stale window, or when the messages cannot be
///   handled (no memory); the window stays as it was.
int VexlaWindowPump(VexlaWindow window) VEXLA_NOEXCEPT;
/// As VexlaWindowPump, after waiting until a message arrives or the time has
/// passed, giving the processor back meanwhile: the call to make between
/// VexlaWait's calls while the next frame is not due yet.
/// Arguments: `window`; `milliseconds`, the longest wait.
/// Result: as VexlaWindowPump.
/// Failure: as VexlaWindowPump.
int VexlaWindowWait(VexlaWindow window, unsigned milliseconds) VEXLA_NOEXCEPT;
/// The oldest key pressed in the window that has not been read; the 64
/// oldest unread keys are kept.
/// Arguments: `window`.
/// Result: a character code 1 to 255 (Enter 13, Esc 27, the blank 32), or
///   VEXLA_KEY_VIRTUAL plus the virtual-key code for a key that types none;
///   0 when none is waiting.
/// Failure: 0 for NULL or a stale window.
int VexlaWindowReadKey(VexlaWindow window) VEXLA_NOEXCEPT;
/// Takes an SDL_Window* that the program made and shows into the layer.  The
/// program keeps its SDL events (no key presses are read from it) and its
/// window: VexlaWindowDestroy only forgets it.
/// Arguments: `sdlWindow`, the program's SDL_Window*.
/// Result: the window.
/// Failure: NULL for a null or already adopted window, when the platform
///   layer does not run on SDL, or without memory; the program's window is
///   left as it was.
VexlaWindow VexlaWindowAdoptSdl(void *sdlWindow) VEXLA_NOEXCEPT;
/// Destroys a window made by VexlaWindowCreate, or forgets an adopted one.
/// Arguments: `window`, or NULL (ignored).
/// Result: none.
/// Failure: nothing for a stale window.
void VexlaWindowDestroy(VexlaWindow window) VEXLA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
