// Windows and messages: window classes, top-level windows with their styles,
// frames and z-order, window procedures and subclassing, one message queue
// per thread, keyboard focus and activation, invalidation and painting, the
// system menu, the key state, message boxes, and the screen's size and the
// system version.
//
// The messages, styles and commands carry the numbers of the system the
// library was designed against, and every message passes through the queues
// and procedures unchanged, private ones included (e.g. 0x2723 or 0x5A78).
//
// All windows are top-level windows (pop-up or overlapped, optionally owned
// by another window); child windows are not offered.  A window belongs to the
// thread that created it: its procedure runs on that thread only, inside
// DispatchMessage, inside SendMessage made on that thread, or inside
// PeekMessage/GetMessage while another thread's SendMessage is delivered.
// Any thread may post to any window; a SendMessage to a window of another
// thread waits until that thread has handled it.
//
// Backends: headless (the window list as plain data; keys from VEXLA_KEYS or
// from tests, message boxes to VEXLA_MESSAGES, see platform/inspect.h)
// and sdl (every top-level window an SDL window whose size
// is its client area; the frame is the layer's own, see AdjustWindowRectEx).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/handle_types.h"
#include "platform/platform.h"

namespace plat {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

/// A window procedure.
using WindowProc = LResult (*)(WindowHandle window, uint32_t message, WParam w, LParam l);

struct Point {
  int32_t x, y;
};
struct Rect {
  int32_t left, top, right, bottom;
};

/// A message as taken from a queue.
struct Message {
  WindowHandle window;  ///< none for a thread message (and WM_QUIT)
  uint32_t message;
  WParam w;
  LParam l;
  uint32_t time;        ///< the platform clock (ClockMs) when it was posted
  Point point;          ///< the mouse position then (always 0, 0 here)
};

// ----------------------------------------------------------------- numbers

inline constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002,
                          WM_MOVE = 0x0003, WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006,
                          WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_SETTEXT = 0x000C,
                          WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
                          WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012,
                          WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018,
                          WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
                          WM_COPYDATA = 0x004A, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
                          WM_NCHITTEST = 0x0084, WM_NCACTIVATE = 0x0086, WM_KEYDOWN = 0x0100,
                          WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
                          WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_SYSCOMMAND = 0x0112,
                          WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
                          WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                          WM_QUERYNEWPALETTE = 0x030F, WM_PALETTECHANGED = 0x0311,
                          WM_USER = 0x0400;

/// WM_ACTIVATE: low word of w.  The high word is 1 when the window is minimized.
inline constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
/// WM_SIZE: w.
inline constexpr uint32_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1;
/// WM_SYSCOMMAND: w (the low four bits are the system's own and are ignored).
inline constexpr uint32_t SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020,
                          SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
/// WM_NCHITTEST answers.
inline constexpr LResult HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTBORDER = 18;

/// Window styles.
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000,
                          WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
                          WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                          WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                          WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000,
                          WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                          WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
                          WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                          WS_OVERLAPPEDWINDOW = 0x00CF0000;
/// Extended window styles.
inline constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_TOPMOST = 0x00000008,
                          WS_EX_TOOLWINDOW = 0x00000080;
/// The position that lets the layer choose (CreateWindowEx x and width).
inline constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

/// ShowWindow commands.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2,
                     SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
                     SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9;

/// SetWindowPos flags.
inline constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004,
                          SWP_NOREDRAW = 0x0008, SWP_NOACTIVATE = 0x0010,
                          SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
                          SWP_HIDEWINDOW = 0x0080;
/// SetWindowPos places (the window to put this one behind, or one of these).
inline const WindowHandle HWND_TOP = HandleFromValue<WindowHandle>(0);
inline const WindowHandle HWND_BOTTOM = HandleFromValue<WindowHandle>(1);
inline const WindowHandle HWND_TOPMOST = HandleFromValue<WindowHandle>(0xFFFFFFFFu);
inline const WindowHandle HWND_NOTOPMOST = HandleFromValue<WindowHandle>(0xFFFFFFFEu);

/// The record WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED point to (l).  A
/// procedure may change it in WM_WINDOWPOSCHANGING: the change is made as it
/// then stands.
struct WindowPos {
  WindowHandle window;
  WindowHandle insertAfter;
  int32_t x, y, cx, cy;
  uint32_t flags;
};

/// GetWindow relations.
inline constexpr uint32_t GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2,
                          GW_HWNDPREV = 3, GW_OWNER = 4;
/// GetWindowLongPtr / SetWindowLongPtr fields.
inline constexpr int GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_STYLE = -16,
                     GWL_EXSTYLE = -20, GWL_USERDATA = -21;
/// PeekMessage.
inline constexpr uint32_t PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;
/// Menu items: how EnableMenuItem / GetMenuState name an item, and its states.
inline constexpr uint32_t MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_ENABLED = 0x0000,
                          MF_GRAYED = 0x0001, MF_DISABLED = 0x0002;
/// MessageBox types and answer.
inline constexpr uint32_t MB_OK = 0x00000000, MB_ICONHAND = 0x00000010,
                          MB_ICONERROR = MB_ICONHAND;
inline constexpr int IDOK = 1;
/// GetSystemMetrics.
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CYCAPTION = 4, SM_CXBORDER = 5,
                     SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8,
                     SM_CXFRAME = 32, SM_CYFRAME = 33;

/// Virtual-key codes (letters and digits are their upper-case characters).
inline constexpr uint32_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                          VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
                          VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                          VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                          VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                          VK_F1 = 0x70, VK_F10 = 0x79, VK_F12 = 0x7B, VK_OEM_1 = 0xBA,
                          VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                          VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
                          VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE;

/// The record of WM_COPYDATA (l points to it; w is the sending window).
struct CopyData {
  uintptr_t kind;      ///< the data kind, the receiver's to interpret
  uint32_t bytes;
  const void* data;
};

// ------------------------------------------------------------------ classes

/// A window class.
struct WindowClass {
  uint32_t style = 0;
  WindowProc proc = nullptr;
  int32_t classExtra = 0, windowExtra = 0;  ///< kept, not used
  InstanceHandle instance = nullptr;
  uintptr_t icon = 0, cursor = 0, background = 0;  ///< kept, not drawn
  const char* menuName = nullptr;                  ///< kept, not used
  const char* className = nullptr;
};

/// Registers a class (names are compared without regard to letter case).
/// Answers the class's atom, or 0 when the name is taken, missing or the
/// procedure is none.
PLAT_API uint16_t RegisterClass(const WindowClass& cls);
/// Answers false when no such class exists or a window of it still exists.
PLAT_API bool UnregisterClass(const char* className, InstanceHandle instance);
/// Fills `cls` (its className points at the caller's name) and answers true
/// when the class exists.
PLAT_API bool GetClassInfo(InstanceHandle instance, const char* className, WindowClass* cls);

// ------------------------------------------------------------------ windows

/// Creates a top-level window of a registered class: WM_NCCREATE, WM_CREATE
/// (l points to a CreateParams), WM_SIZE and WM_MOVE are sent, and with
/// WS_VISIBLE the window is then shown and activated.  x, y, width and height
/// are the outer rectangle in screen coordinates; CW_USEDEFAULT for x puts it
/// at (0, 0), for width makes it 320 × 240.  Answers none when the class is
/// unknown, the style asks for a child window, the owner is not a window,
/// the layer's table of 1021 windows is full, the backend cannot make it, or
/// WM_NCCREATE answers 0 or WM_CREATE answers -1.
PLAT_API WindowHandle CreateWindowEx(uint32_t exStyle, const char* className, const char* title,
                                     uint32_t style, int32_t x, int32_t y, int32_t width,
                                     int32_t height, WindowHandle owner, MenuHandle menu,
                                     InstanceHandle instance, void* param);
/// What WM_CREATE and WM_NCCREATE point to.
struct CreateParams {
  void* param;
  InstanceHandle instance;
  WindowHandle owner;
  int32_t cy, cx, y, x;
  uint32_t style;
  const char* title;
  const char* className;
  uint32_t exStyle;
};
/// Destroys the window after the windows it owns: the drawing service's
/// last look at the screen (its screenshot), hiding (activation
/// moves to the next window), WM_DESTROY, WM_NCDESTROY.  Its queued messages
/// are dropped.
PLAT_API bool DestroyWindow(WindowHandle window);
PLAT_API bool IsWindow(WindowHandle window);
/// Shows, hides, minimizes or restores; answers whether it was visible before.
PLAT_API bool ShowWindow(WindowHandle window, int command);
PLAT_API bool IsWindowVisible(WindowHandle window);
PLAT_API bool IsIconic(WindowHandle window);
/// Moves, sizes, re-stacks, shows or hides (SWP_* flags), with
/// WM_WINDOWPOSCHANGING before and WM_WINDOWPOSCHANGED after; a new size
/// invalidates the whole client area unless SWP_NOREDRAW.
PLAT_API bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                           int32_t cx, int32_t cy, uint32_t flags);
PLAT_API bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width,
                         int32_t height, bool repaint);
/// The outer rectangle in screen coordinates.
PLAT_API bool GetWindowRect(WindowHandle window, Rect* rect);
/// The client area: (0, 0) to its size; 0 × 0 while minimized.
PLAT_API bool GetClientRect(WindowHandle window, Rect* rect);
PLAT_API bool ClientToScreen(WindowHandle window, Point* point);
PLAT_API bool ScreenToClient(WindowHandle window, Point* point);
/// Grows a client rectangle into the outer rectangle for these styles.  The
/// frame: a thick frame (WS_THICKFRAME) is 4 pixels on each side, a dialog
/// frame (WS_DLGFRAME, so also WS_CAPTION, or WS_EX_DLGMODALFRAME) 3, a plain
/// border (WS_BORDER alone) 1; a caption (WS_CAPTION) adds 18 rows at the
/// top.  `menu` must be false (windows have no menu bar).
PLAT_API bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle);
/// The caption text (WM_SETTEXT / WM_GETTEXT).  GetWindowText copies at most
/// max - 1 characters and a terminating zero and answers the count copied.
PLAT_API bool SetWindowText(WindowHandle window, const char* text);
PLAT_API int GetWindowText(WindowHandle window, char* text, int max);
PLAT_API int GetWindowTextLength(WindowHandle window);
/// The top-level window (highest in the z-order first) of that class and
/// title; a null class or title matches any.
PLAT_API WindowHandle FindWindow(const char* className, const char* title);
/// The window of the relation GW_* to `window` in the z-order (or its owner).
PLAT_API WindowHandle GetWindow(WindowHandle window, uint32_t relation);
/// The top-level window at the top of the z-order (`parent` must be none).
PLAT_API WindowHandle GetTopWindow(WindowHandle parent);
/// The number that names a window outside the program (on a command line):
/// bits 31 to 10 the identifier of the process that made it, bits 9 to 0 a
/// slot of that process's window table (1 to 1021).  0 for none.
PLAT_API uint32_t WindowNumber(WindowHandle window);
/// The window of this process that a number names, or none (also for the
/// number of another process's window).
PLAT_API WindowHandle WindowFromNumber(uint32_t number);
/// The thread that owns the window (0 when it is not a window), and its
/// process in `process` when given.
PLAT_API uint32_t GetWindowThreadProcessId(WindowHandle window, uint32_t* process);
PLAT_API uint32_t GetCurrentThreadId();
PLAT_API uint32_t GetCurrentProcessId();
/// GWL_STYLE, GWL_EXSTYLE, GWL_USERDATA, GWL_HINSTANCE and GWL_WNDPROC (the
/// procedure as a number).  Set answers the previous value (0 on error).
/// Changing WS_EX_TOPMOST here does not re-stack the window (SetWindowPos does).
PLAT_API intptr_t GetWindowLongPtr(WindowHandle window, int index);
PLAT_API intptr_t SetWindowLongPtr(WindowHandle window, int index, intptr_t value);
/// Subclassing: puts `proc` in front of the window's procedure and answers the
/// one it replaced, which `proc` hands the messages it does not handle to
/// with CallWindowProc.
PLAT_API WindowProc SetWindowProc(WindowHandle window, WindowProc proc);
PLAT_API WindowProc GetWindowProc(WindowHandle window);
PLAT_API LResult CallWindowProc(WindowProc proc, WindowHandle window, uint32_t message,
                                WParam w, LParam l);
/// The default handling: WM_CLOSE destroys the window; WM_SYSCOMMAND
/// minimizes (SC_MINIMIZE), restores (SC_RESTORE) or closes (SC_CLOSE: sends
/// WM_CLOSE); WM_SYSKEYDOWN of Alt+F4 closes; WM_PAINT validates through
/// BeginPaint/EndPaint; WM_ACTIVATE gives the focus to a window being
/// activated that is not minimized; WM_WINDOWPOSCHANGED sends WM_MOVE and
/// WM_SIZE; WM_NCHITTEST answers the part of the window under the point;
/// WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH set and read the caption;
/// WM_NCCREATE, WM_NCACTIVATE and WM_QUERYENDSESSION answer 1; all else 0.
PLAT_API LResult DefWindowProc(WindowHandle window, uint32_t message, WParam w, LParam l);

// -------------------------------------------------------------- system menu

/// The window's system menu: items by position 0 restore (SC_RESTORE), 1 move
/// (SC_MOVE), 2 size (SC_SIZE), 3 minimize (SC_MINIMIZE), 4 maximize
/// (SC_MAXIMIZE), 5 a separator, 6 close (SC_CLOSE); all enabled at first.
/// `revert` puts them back to that.  None without WS_SYSMENU.
PLAT_API MenuHandle GetSystemMenu(WindowHandle window, bool revert);
/// Sets an item (MF_BYPOSITION or MF_BYCOMMAND) to MF_ENABLED, MF_GRAYED or
/// MF_DISABLED; answers its previous state, or -1 when there is no such item.
PLAT_API int32_t EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t flags);
/// The state of an item, or -1.
PLAT_API int32_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags);
PLAT_API int GetMenuItemCount(MenuHandle menu);
/// The command of the item at `position` (0 for the separator), or 0xFFFFFFFF.
PLAT_API uint32_t GetMenuItemID(MenuHandle menu, int position);

// ----------------------------------------------------------------- messages

/// Queues a message for the window's thread (none: the calling thread).
PLAT_API bool PostMessage(WindowHandle window, uint32_t message, WParam w, LParam l);
PLAT_API bool PostThreadMessage(uint32_t thread, uint32_t message, WParam w, LParam l);
/// Marks the calling thread's queue: WM_QUIT with `code` in w is taken once
/// every posted message before it has been.
PLAT_API void PostQuitMessage(int code);
/// Calls the window's procedure and answers its answer (0 for no window).
PLAT_API LResult SendMessage(WindowHandle window, uint32_t message, WParam w, LParam l);
/// Takes (PM_REMOVE) or looks at the next message of the calling thread
/// without waiting: first delivers messages sent from other threads, then
/// the posted messages in order (with key input), then WM_QUIT, then WM_PAINT
/// for a window of the thread with something invalid.  `filter` none takes
/// any window's; `first`/`last` 0, 0 take any message number.  Answers false
/// when nothing is there.  Every call also turns waiting events of the
/// backend (SDL events, scripted keys) into messages.
PLAT_API bool PeekMessage(Message* message, WindowHandle filter, uint32_t first, uint32_t last,
                          uint32_t remove);
/// As PeekMessage with PM_REMOVE but waits for a message; answers 0 for
/// WM_QUIT, -1 for a bad filter, else 1.
PLAT_API int GetMessage(Message* message, WindowHandle filter, uint32_t first, uint32_t last);
/// Waits until a message is there for the calling thread or `timeoutMs` has
/// passed, giving the processor back meanwhile (on the headless backend the
/// hand-driven clock is moved on instead, to the next scripted key when that
/// comes sooner).  Answers true when a message is there.
PLAT_API bool WaitMessageTimeout(uint32_t timeoutMs);
/// For WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character (with the
/// Shift, Ctrl and Caps states of the time; a United States keyboard), posts
/// WM_CHAR / WM_SYSCHAR with that character, the same l.  Answers whether the
/// message was a key message.
PLAT_API bool TranslateMessage(const Message* message);
/// The character a key types with these modifiers (the table of
/// TranslateMessage), or 0 when it types none.
PLAT_API uint8_t KeyToCharacter(uint32_t virtualKey, bool shift, bool ctrl, bool caps);
/// Calls the procedure of the message's window (nothing for thread messages);
/// WM_PAINT for a window that was not validated gets the default handling.
PLAT_API LResult DispatchMessage(const Message* message);

// ------------------------------------------------------ focus and activation

/// Gives the keyboard focus to the window (activating it first when another
/// window is active): WM_KILLFOCUS to the window that loses it, WM_SETFOCUS to
/// the one that gains it.  Answers the window that had it.
PLAT_API WindowHandle SetFocus(WindowHandle window);
PLAT_API WindowHandle GetFocus();
/// Activates the window and brings it to the top of its band of the z-order:
/// WM_NCACTIVATE and WM_ACTIVATE (WA_INACTIVE, l the new window) to the one
/// that was active, then WM_NCACTIVATE and WM_ACTIVATE (WA_ACTIVE, l the old
/// window) to this one.  Answers the window that was active.
PLAT_API WindowHandle SetActiveWindow(WindowHandle window);
PLAT_API WindowHandle GetActiveWindow();
PLAT_API bool SetForegroundWindow(WindowHandle window);
PLAT_API WindowHandle GetForegroundWindow();

// ----------------------------------------------------------------- painting

/// The paint record of BeginPaint.
struct PaintStruct {
  DcHandle dc;
  bool erase;   ///< true when the background was to be erased and was not
  Rect paint;   ///< the invalid part of the client area
};
/// Adds the rectangle (none: the whole client area) to the update region.
PLAT_API bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase);
PLAT_API bool ValidateRect(WindowHandle window, const Rect* rect);
/// The update region's bounds; false when nothing is invalid.
PLAT_API bool GetUpdateRect(WindowHandle window, Rect* rect, bool erase);
/// Sends WM_PAINT at once when something is invalid.
PLAT_API bool UpdateWindow(WindowHandle window);
/// Sends WM_ERASEBKGND when asked for, validates the window and answers the
/// window's device context (GetDc of platform/gdi.h); EndPaint releases it.
PLAT_API DcHandle BeginPaint(WindowHandle window, PaintStruct* paint);
PLAT_API bool EndPaint(WindowHandle window, const PaintStruct* paint);

// ------------------------------------------------------ keys, boxes, system

/// 0x8000 set while the key is down now, bit 0 set when it was pressed since
/// the last call.  GetKeyState: 0x8000 while down, bit 0 the toggle.
PLAT_API int16_t GetAsyncKeyState(int key);
PLAT_API int16_t GetKeyState(int key);
/// A modal box with an OK button and the error icon (MB_ICONERROR) or none;
/// answers IDOK when the user has closed it.  With VEXLA_MESSAGES=FILE set
/// (on either backend) the box is appended to FILE as one line of JSON,
/// {"title": ..., "text": ..., "icon": "error" | "none"}, and answers IDOK at
/// once without being shown.  Every box is also printed to standard error.
/// On the SDL backend the box is SDL's own, or where SDL has no way to show
/// one, the X toolkit's plain box (xmessage).
PLAT_API int MessageBox(WindowHandle owner, const char* text, const char* title, uint32_t type);
/// The screen's size (from the drawing service's screen) and the frame sizes
/// of AdjustWindowRectEx.
PLAT_API int GetSystemMetrics(int index);
/// The system version: major in the low byte, minor in the next, build in
/// the high word (top bit clear): 4.0 unless a test sets it.
PLAT_API uint32_t GetVersion();

// ------------------------------------------------------- presenting pictures

/// Shows `width` × `height` pixels of 0x00RRGGBB (rows `stride` pixels apart,
/// top row first) as the window's client area.  The drawing service calls it
/// after drawing into a window.  The SDL backend uploads them as a texture
/// scaled to the client area, or for a full-screen window to the whole screen
/// with square pixels and black bars; the headless backend keeps the last
/// picture of each window for tests.
PLAT_API void PresentWindow(WindowHandle window, const uint32_t* pixels, int width, int height,
                            int stride);
/// The same when only the part `changed` of the picture (in its own
/// coordinates) differs from the picture presented before, which must have
/// had the same size (otherwise all of it is taken): the backend shows it
/// at the cost of that part.  An empty part presents nothing.
PLAT_API void PresentWindowArea(WindowHandle window, const uint32_t* pixels, int width, int height,
                                int stride, const Rect& changed);
/// Says which movie frame the window's following presents show (-1: none
/// known), for VEXLA_PRESENT_LOG; the player tells it before it copies a
/// frame to the window.
PLAT_API void SetPresentFrame(WindowHandle window, int64_t frame);
/// Makes the window the full-screen display (SDL: a desktop-sized full-screen
/// window that shows each presented picture letterboxed) or a plain window
/// again.  The window's rectangle is not changed.
PLAT_API void SetWindowFullScreen(WindowHandle window, bool fullScreen);
PLAT_API bool IsWindowFullScreen(WindowHandle window);

/// Takes a window that the program made with SDL2 (an SDL_Window*) into the
/// layer: it becomes a visible top-level window of the calling thread with
/// the given procedure (none: the default one), the window's title and its
/// client size at its place, that the display buffer can draw into.  Its SDL
/// events stay the program's: the layer takes none of them.  Destroying the
/// handle leaves the SDL window to the program.  None on the headless backend
/// or for a null window.
PLAT_API WindowHandle AdoptSdlWindow(void* sdlWindow, WindowProc proc);

/// The layer's window for a window handle that a caller of the library gave
/// (a buffer's owner window, the sound object's window), with one more use
/// of it counted: a window of the layer is itself (nothing is counted); a
/// window of the system's own that the calling thread made and the layer
/// does not know yet (a real window handle on the win32 backend, a child
/// window too) is taken in: it becomes a top-level window of the layer at
/// the place of its client area, bound to it.  The real window's messages
/// go on to the program's own procedure (through the layer window's
/// procedure when the library has put one in front of it), and the messages
/// the library sends to the layer window from the private range (WM_USER
/// on) and WM_COPYDATA reach it too; its size, place, visibility and focus
/// follow the real window's; what is drawn into the layer window is shown in
/// the real window's client area.  A window taken in already is counted
/// once more.  None when `window` names neither.
PLAT_API WindowHandle TakeCallerWindow(const void* window);
/// The layer's window for a handle that TakeCallerWindow has taken, or for
/// a window of the layer; otherwise `window` itself (which the layer's
/// functions refuse, as any unknown handle).  Nothing is counted.
PLAT_API WindowHandle CallerWindow(const void* window);
/// Gives back a use counted by TakeCallerWindow; with the last one a window
/// taken in is let go: the layer forgets it and the real window has its own
/// procedure back.  A window the real one's destruction let go already, or
/// a window of the layer, is left alone.
PLAT_API void LetGoCallerWindow(const void* window);

}  // namespace plat
