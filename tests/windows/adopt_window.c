/* A Windows program with a window of its own, made with user32 and its own
 * window procedure, that hands that window (its HWND) to the library, as a
 * game drives the player: it loads the player by name, takes the exported
 * functions with GetProcAddress, opens a movie, opens a display buffer on
 * its window and shows every frame with VexlaToBuffer and VexlaBufferBlit
 * while it pumps its own messages.
 *
 *   adopt_window MODULE MOVIE TYPE FOLDER
 *
 * TYPE is the buffer type asked for (0, 4 or 5).  The movie plays twice:
 * at its own size, then, after the program made its window's client area
 * twice as large, into a buffer stretched to that size.  After each run the
 * last frame stays in the window and "shown N" is written to FOLDER/log
 * (N = 1, 2); the program then waits for the file FOLDER/go-N (a screenshot
 * has been taken) while it goes on pumping.  On the way it checks, and
 * names in the log what fails:
 * - the picture comes back when VexlaBufferSetPalette invalidates the
 *   window (the program has painted over it) and the program's paint
 *   message blits with the system's paint context (the first screenshot);
 * - the buffer's Window field is the HWND given, and while the buffer is
 *   open another procedure stands in front of the program's, which has its
 *   procedure back when the buffer is closed;
 * - the program's procedure still gets its window's messages: a message it
 *   posts itself, WM_SIZE when it sizes the window, WM_PAINT, the focus;
 * - VexlaBufferFocused answers 1 while the window has the keyboard focus
 *   and 0 while the program's second window has it;
 * - a full-screen buffer on the window minimizes it; the library's procedure
 *   in front of the program's gets its messages first (a restore command
 *   stops there) and the full-screen display's activation message (0x5A78)
 *   reaches the program's;
 * - with a procedure of the program's own put in front of the library's,
 *   closing the buffer leaves the chain working, and the window can be
 *   taken in again;
 * - SetDirectSoundHWND accepts the window while a movie's sound plays on
 *   DirectSound (and refuses a number that is no window);
 * - destroying the window with a buffer open lets it go: the program's
 *   procedure gets WM_DESTROY and WM_NCDESTROY once, and the buffer closes.
 * The exit status is 0 when every check held. */
#include "vexlabuf.h"
#include "vexla.h"
#include "exports.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

typedef uint8_t (*UseDirectSoundFn)(void *);
typedef uint32_t (*SetHwndFn)(void *);
typedef VexlaBuffer *(*BufferOpenFn)(void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*BufferCloseFn)(VexlaBuffer *);
typedef uint32_t (*BufferFocusedFn)(VexlaBuffer *);
typedef void (*NewPaletteFn)(VexlaBuffer *, const void *, uint32_t);
typedef uint32_t (*SetPaletteFn)(VexlaBuffer *);
typedef uint32_t (*BlitFn)(VexlaBuffer *, void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

static struct {
  OpenFn open;
  CloseFn close;
  DoFrameFn doFrame;
  NextFrameFn nextFrame;
  ToBufferFn toBuffer;
  ToBufferRectFn toBufferRect;
  UseDirectSoundFn useDirectSound;
  SetHwndFn setHwnd;
  BufferOpenFn bufferOpen;
  BufferCloseFn bufferClose;
  BufferFocusedFn bufferFocused;
  NewPaletteFn newPalette;
  SetPaletteFn setPalette;
  BlitFn blit;
} V;

static FILE *g_log;
static int g_failed;
static const char *g_folder;

static void Log(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(g_log, format, args);
  va_end(args);
  fputc('\n', g_log);
  fflush(g_log);
}

static void Check(int ok, const char *what) {
  if (ok) return;
  Log("FAILED: %s", what);
  g_failed = 1;
}

/* What the program's own procedure saw. */
static struct {
  int posted, size, paint, setFocus, destroy, ncDestroy, activation, restore;
} g_seen;
#define POSTED_MESSAGE (WM_APP + 7)
static VexlaBuffer *g_painted; /* the buffer the paint message shows, when any */

static LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case POSTED_MESSAGE:
      if (wp == 1234) ++g_seen.posted;
      return 0;
    case WM_SIZE: ++g_seen.size; break;
    case 0x5A78: ++g_seen.activation; return 0; /* the full-screen display's activation */
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_RESTORE) ++g_seen.restore;
      break;
    case WM_SETFOCUS: ++g_seen.setFocus; break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      /* With the system's paint context, as a program does. */
      if (g_painted) V.blit(g_painted, dc, 0, 0, 0, 0, g_painted->Width, g_painted->Height);
      EndPaint(hwnd, &ps);
      ++g_seen.paint;
      return 0;
    }
    case WM_DESTROY: ++g_seen.destroy; break;
    case WM_NCDESTROY: ++g_seen.ncDestroy; break;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wp, lp);
}

/* A procedure the program puts in front of the library's, handing on. */
static WNDPROC g_next;
static int g_chained;
static LRESULT CALLBACK ChainProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == POSTED_MESSAGE) ++g_chained;
  return CallWindowProcA(g_next, hwnd, message, wp, lp);
}

static void Pump(void) {
  MSG m;
  while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

/* Pumps until the file FOLDER/go-N appears (at most a minute). */
static void WaitForGo(int n) {
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\go-%d", g_folder, n);
  Log("shown %d", n);
  for (int i = 0; i < 3000 && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES; ++i) {
    Pump();
    MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
  }
  Check(GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES, "no screenshot was taken within a minute");
}

/* Sizes the window so that its client area is width x height. */
static void SizeClient(HWND hwnd, int width, int height) {
  RECT r = {0, 0, width, height};
  AdjustWindowRectEx(&r, (DWORD)GetWindowLongPtrA(hwnd, GWL_STYLE), FALSE, 0);
  SetWindowPos(hwnd, NULL, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

static void Focus(HWND hwnd) {
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  Pump();
}

/* Every frame of the movie into the buffer and onto the window, the
 * changed rectangles one by one, pumping between frames. */
static void Play(VexlaMovie *movie, VexlaBuffer *b) {
  V.toBuffer(movie, 0, 0, (int32_t)b->Pitch, b->Height, b->Pixels, b->BottomUp);
  for (uint32_t f = 0; f < movie->FrameCount; ++f) {
    if (movie->PaletteChanged) V.newPalette(b, movie->Palette, 0);
    V.doFrame(movie);
    while (V.toBufferRect(movie, b->RectMode))
      if (V.blit(b, NULL, 0, 0, (uint32_t)movie->ChangedX, (uint32_t)movie->ChangedY, (uint32_t)movie->ChangedW,
                 (uint32_t)movie->ChangedH))
        break; /* the whole buffer was drawn */
    V.nextFrame(movie);
    Pump();
  }
}


static AnyFn Take(HMODULE module, const char *name) {
  AnyFn f = (AnyFn)GetProcAddress(module, name);
  if (!f) {
    Log("FAILED: the module exports no %s", name);
    exit(1);
  }
  return f;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: adopt_window MODULE MOVIE TYPE FOLDER\n");
    return 2;
  }
  g_folder = argv[4];
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\log", g_folder);
  g_log = fopen(path, "wb"); /* lines end in \n alone, as the script reads them */
  if (!g_log) {
    fprintf(stderr, "adopt_window: cannot write %s\n", path);
    return 1;
  }
  const uint32_t type = (uint32_t)atoi(argv[3]);
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    Log("FAILED: cannot load %s (error %lu)", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  for (size_t i = 0; i < EXPORT_COUNT; ++i) Take(module, kExports[i]); /* all of them are there */
  V.open = (OpenFn)Take(module, "VexlaOpen");
  V.close = (CloseFn)Take(module, "VexlaClose");
  V.doFrame = (DoFrameFn)Take(module, "VexlaDoFrame");
  V.nextFrame = (NextFrameFn)Take(module, "VexlaNextFrame");
  V.toBuffer = (ToBufferFn)Take(module, "VexlaToBuffer");
  V.toBufferRect = (ToBufferRectFn)Take(module, "VexlaToBufferRect");
  V.useDirectSound = (UseDirectSoundFn)Take(module, "VexlaSoundUseDirectSound");
  V.setHwnd = (SetHwndFn)Take(module, "SetDirectSoundHWND");
  V.bufferOpen = (BufferOpenFn)Take(module, "VexlaBufferOpen");
  V.bufferClose = (BufferCloseFn)Take(module, "VexlaBufferClose");
  V.bufferFocused = (BufferFocusedFn)Take(module, "VexlaBufferFocused");
  V.newPalette = (NewPaletteFn)Take(module, "VexlaBufferNewPalette");
  V.setPalette = (SetPaletteFn)Take(module, "VexlaBufferSetPalette");
  V.blit = (BlitFn)Take(module, "VexlaBufferBlit");

  Check(V.useDirectSound(NULL) == 1, "the DirectSound driver was not installed");
  VexlaMovie *movie = V.open(argv[2], OpenNeverSkip | OpenTrack0, 0);
  if (!movie) {
    Log("FAILED: cannot open %s", argv[2]);
    return 1;
  }
  Check((movie->EffectiveFlags & OpenTrack0) != 0, "the movie's sound did not open on DirectSound (no sound device?)");
  const int width = (int)movie->Width, height = (int)movie->Height;

  WNDCLASSA c;
  memset(&c, 0, sizeof c);
  c.lpfnWndProc = OwnProc;
  c.hInstance = GetModuleHandleA(NULL);
  c.hCursor = LoadCursor(NULL, IDC_ARROW);
  c.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
  c.lpszClassName = "AdoptTestWindow";
  if (!RegisterClassA(&c)) {
    Log("FAILED: RegisterClass");
    return 1;
  }
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND other = CreateWindowExA(0, c.lpszClassName, "the other window", style, 500, 420, 200, 100, NULL, NULL,
                               c.hInstance, NULL);
  HWND hwnd = CreateWindowExA(0, c.lpszClassName, "the program's window", style, 20, 20, 100, 100, NULL, NULL,
                              c.hInstance, NULL);
  if (!hwnd || !other) {
    Log("FAILED: CreateWindowEx");
    return 1;
  }
  SizeClient(hwnd, width, height);
  ShowWindow(other, SW_SHOWNOACTIVATE);
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  Focus(hwnd);
  const LONG_PTR own = GetWindowLongPtrA(hwnd, GWLP_WNDPROC);

  /* The sound object's window: SetDirectSoundHWND with the program's
   * window, while the movie's track plays on DirectSound. */
  Check(V.setHwnd(hwnd) == 0, "SetDirectSoundHWND refused the program's window");
  Check(V.setHwnd((void *)(uintptr_t)0x7FFF0) != 0, "SetDirectSoundHWND took a number that is no window");
  Check(V.setHwnd(NULL) == 0, "SetDirectSoundHWND refused no window");

  /* 1: at the movie's own size. */
  VexlaBuffer *b = V.bufferOpen(hwnd, type, (uint32_t)width, (uint32_t)height, 0, 0);
  if (!b) {
    Log("FAILED: VexlaBufferOpen on the program's window");
    return 1;
  }
  Log("buffer type %u", (unsigned)b->Type);
  Check(b->Window == (void *)hwnd, "the buffer's Window is not the HWND given");
  Check(GetWindowLongPtrA(hwnd, GWLP_WNDPROC) != own, "no procedure in front of the program's");
  Check(V.bufferFocused(b) == 1, "VexlaBufferFocused is 0 while the window has the focus");
  const int sizes = g_seen.size, paints = g_seen.paint;
  PostMessageA(hwnd, POSTED_MESSAGE, 1234, 0);
  Play(movie, b);
  Check(g_seen.posted == 1, "the program's procedure did not get the message posted to its window");
  /* The program paints over its window; VexlaBufferSetPalette (the buffer
   * has been drawn) invalidates it, and the paint message draws the
   * picture again through the system's paint context. */
  {
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    FillRect(dc, &client, (HBRUSH)GetStockObject(GRAY_BRUSH));
    ReleaseDC(hwnd, dc);
    g_painted = b;
    const int before = g_seen.paint;
    V.setPalette(b);
    Pump();
    Check(g_seen.paint > before, "VexlaBufferSetPalette did not have the window painted");
  }
  WaitForGo(1);
  g_painted = NULL;

  Focus(other);
  Check(V.bufferFocused(b) == 0, "VexlaBufferFocused is 1 while the other window has the focus");
  Focus(hwnd);
  Check(V.bufferFocused(b) == 1, "VexlaBufferFocused is 0 once the window has the focus again");
  Check(g_seen.setFocus >= 2, "the program's procedure did not get WM_SETFOCUS");
  V.bufferClose(b);
  Check(GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == own, "the program's procedure was not put back at close");

  /* A full-screen buffer on the window: the library minimizes it and puts
   * its procedure in front, which keeps a restore command from the
   * program's procedure; the full-screen display's activation reaches it. */
  {
    VexlaBuffer *full = V.bufferOpen(hwnd, BufferFullScreen200, (uint32_t)width, (uint32_t)height, 0, 0);
    Pump();
    Check(full != NULL, "no full-screen buffer on the program's window");
    Check(IsIconic(hwnd), "the full-screen buffer left the window as it was (not minimized)");
    Check(g_seen.activation >= 1, "the full-screen display's activation message did not reach the program");
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    Check(g_seen.restore == 0 && IsIconic(hwnd), "a restore command passed the library's procedure");
    V.bufferClose(full);
    Check(GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == own, "the program's procedure was not put back (full screen)");
    ShowWindow(hwnd, SW_RESTORE);
    Focus(hwnd);
  }

  /* The program puts a procedure of its own in front of the library's:
   * closing the buffer cannot put the program's first one back, so the
   * library's stays in the chain, handing messages on; a buffer opened
   * again takes the window in again. */
  {
    VexlaBuffer *again = V.bufferOpen(hwnd, type, (uint32_t)width, (uint32_t)height, 0, 0);
    g_next = (WNDPROC)SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)ChainProc);
    V.bufferClose(again);
    Check(GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == (LONG_PTR)ChainProc, "closing the buffer took out the program's second procedure");
    const int posted = g_seen.posted;
    PostMessageA(hwnd, POSTED_MESSAGE, 1234, 0);
    Pump();
    Check(g_chained == 1 && g_seen.posted == posted + 1, "a message did not go through the chain to the program's first procedure");
    again = V.bufferOpen(hwnd, type, (uint32_t)width, (uint32_t)height, 0, 0);
    Focus(other);
    Focus(hwnd);
    Check(again && V.bufferFocused(again) == 1, "the window was not taken in again (VexlaBufferFocused is 0)");
    V.bufferClose(again);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)g_next); /* the program takes its second procedure out */
  }

  /* 2: the window made twice as large, the buffer stretched to it. */
  SizeClient(hwnd, 2 * width, 2 * height);
  InvalidateRect(hwnd, NULL, TRUE);
  UpdateWindow(hwnd);
  Pump();
  Check(g_seen.size > sizes, "the program's procedure did not get WM_SIZE");
  Check(g_seen.paint > paints, "the program's procedure did not get WM_PAINT");
  V.close(movie);
  movie = V.open(argv[2], OpenNeverSkip, 0);
  b = movie ? V.bufferOpen(hwnd, type, (uint32_t)width, (uint32_t)height, (uint32_t)(2 * width),
                           (uint32_t)(2 * height))
            : NULL;
  if (!b) {
    Log("FAILED: the stretched VexlaBufferOpen");
    return 1;
  }
  Check(b->Stretched == 1 && b->DisplayWidth == (uint32_t)(2 * width), "the buffer is not stretched");
  Play(movie, b);
  WaitForGo(2);

  /* The window destroyed with the buffer still open: let go, and the
   * program's procedure sees its last messages once. */
  DestroyWindow(hwnd);
  Pump();
  Check(g_seen.destroy == 1 && g_seen.ncDestroy == 1, "WM_DESTROY and WM_NCDESTROY did not come once each");
  Check(V.bufferFocused(b) == 0, "VexlaBufferFocused is 1 for a destroyed window");
  V.bufferClose(b);
  V.close(movie);
  DestroyWindow(other);
  Log(g_failed ? "done, with failures" : "done");
  fclose(g_log);
  return g_failed;
}
