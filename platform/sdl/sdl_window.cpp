// SDL windows: every top-level window is an SDL window the size of its
// client area (the frame around it is the window manager's), with a
// renderer that shows the presented pictures as a texture.  The pump turns
// the SDL events of the calling thread's windows into messages and leaves
// every other event (of windows the program made itself) in SDL's queue.
#include <SDL.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi_backend.h"
#include "platform/sdl/sdl.h"
#include "platform/window_backend.h"

namespace plat {
namespace {

// Connects the window core to SDL in both directions. Downwards, the core passes a NativeState,
// and Apply compares it with the one last applied so that mainly the differences reach SDL;
// pictures go through Upload into a texture that Draw shows. Upwards, Pump empties SDL's queue,
// finds the SdlWin through the data pointer stored on the SDL window, and Handle reports to the
// core. Create or Adopt comes first: they start video and make the SdlWin that the per-window
// calls get back as their native pointer. Pump and Wait act only on the thread that started video.
constexpr const char* kDataName = "vexla.window";

// Made by Create or Adopt and freed by Destroy; in between, the SDL window points back to it under
// kDataName.
struct SdlWin {
  WindowHandle handle = nullptr;
  // The thread that created or adopted the window. Mine compares it with the caller, so a thread
  // handles events of its own windows only.
  uint32_t thread = 0;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  // True only for a renderer that EnsureRenderer created. One that the window already had is used
  // but not destroyed.
  bool ownRenderer = false;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  // The SDL window was made by the program: Destroy leaves it open, and Mine does not return it,
  // so Pump puts its events back.
  bool adopted = false;
  // What SDL was last told, the base for Apply's comparisons and for Draw's choice of layout.
  detail::NativeState applied;
};

std::atomic<bool> g_video{false};
std::atomic<uint32_t> g_videoThread{0};
std::atomic<int> g_adopted{0};
std::atomic<bool> g_waiting{false};
uint32_t g_wakeEvent = 0;

// The thread that starts video here becomes the video thread. A failure leaves g_video false, so
// the next window tries again.
bool EnsureVideo() {
  if (g_video) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SDL_Log("vexla: no video: %s", SDL_GetError());
    return false;
  }
  g_wakeEvent = SDL_RegisterEvents(1);
  g_videoThread = GetCurrentThreadId();
  // Stored last: Wake, on another thread, tests g_video before it reads the plain g_wakeEvent,
  // which must be in place by then.
  g_video = true;
  return true;
}

// An empty rectangle counts as one pixel (left 10, right 10 gives 1), because SDL_SetWindowSize
// rejects sizes below 1.
int Width(const Rect& r) { return std::max(1, r.right - r.left); }
int Height(const Rect& r) { return std::max(1, r.bottom - r.top); }

SdlWin* Of(SDL_Window* window) {
  return window ? static_cast<SdlWin*>(SDL_GetWindowData(window, kDataName)) : nullptr;
}

// True when the renderer draws through OpenGL that is itself rasterized in
// software (a machine or virtual display without a graphics processor).
// Such a rasterizer wakes a pool of threads for every present, which costs
// far more processor time than SDL's own software renderer does for our
// small pictures.
bool OnSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // The six-letter prefix also matches SDL's "opengles" and "opengles2" drivers.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  // Looked up at run time, so nothing here links against OpenGL. The answer describes the current
  // context, so this has to run right after the renderer is created.
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  // Without a name the renderer counts as hardware and is kept.
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") || std::strstr(text, "Software Rasterizer");
}

bool EnsureRenderer(SdlWin& w) {
  if (w.renderer) return true;
  // An adopted window may already have the program's renderer, and SDL allows one per window, so
  // that one is shared and ownRenderer stays false.
  w.renderer = SDL_GetRenderer(w.window);
  if (w.renderer) return true;
  // SDL_RENDER_DRIVER, when the user set it, decides alone.
  const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  if (w.renderer && !chosen && OnSoftwareGl(w.renderer)) {
    // Has to go before the replacement is made, since a window cannot hold two renderers.
    SDL_DestroyRenderer(w.renderer);
    // The window's framebuffer written directly, not through OpenGL again.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  }
  // Reached without a renderer when either the first choice or its software replacement failed.
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  w.ownRenderer = w.renderer != nullptr;
  return w.renderer != nullptr;
}

// Shows the texture: over the whole client area, or for the full-screen
// display as large as the screen allows with square pixels, centred on black.
void Draw(SdlWin& w) {
  if (!w.renderer || !w.texture) return;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
  int mw = 0, mh = 0;  // a display mode in force: full screen is laid out in its size
  const bool mode = w.applied.fullScreen && DisplayFullScreenSize(&mw, &mh);
  // With a mode in force, SDL scales from the mode's coordinates to the real output, and dest
  // below is in mode units. A size of 0 by 0 turns this scaling off again.
  SDL_RenderSetLogicalSize(w.renderer, mode ? mw : 0, mode ? mh : 0);
  if (mode) ow = mw, oh = mh;
  SDL_Rect dest{0, 0, ow, oh};
  if (w.applied.fullScreen && w.textureWidth > 0 && w.textureHeight > 0) {
    // The smaller ratio makes the whole picture fit. A 640 by 480 picture on 1920 by 1080 gives
    // min(3, 2.25) = 2.25, so dest is 1440 by 1080 at x 240, y 0.
    const double scale = std::min(static_cast<double>(ow) / w.textureWidth,
                                  static_cast<double>(oh) / w.textureHeight);
    dest.w = static_cast<int>(std::lround(w.textureWidth * scale));
    dest.h = static_cast<int>(std::lround(w.textureHeight * scale));
    dest.x = (ow - dest.w) / 2;
    dest.y = (oh - dest.h) / 2;
  }
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  // Paints the bars beside the picture, and is needed each time because the back buffer's contents
  // are undefined after a present.
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &dest);
  SDL_RenderPresent(w.renderer);
}

// Brings the texture up to date with a picture of which only `changed`
// differs from the last one (a new texture takes all of it).
void Upload(SdlWin& w, const uint32_t* pixels, int width, int height, int stride, const Rect& changed) {
  // Without a renderer the picture is dropped; the next one tries again.
  if (!EnsureRenderer(w)) return;
  if (!w.texture || w.textureWidth != width || w.textureHeight != height) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    // The pixels are 32-bit values with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7;
    // the top byte is ignored.
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    w.textureWidth = w.texture ? width : 0;
    w.textureHeight = w.texture ? height : 0;
    if (!w.texture) return;
    // The stride counts pixels and SDL wants bytes, hence the factor 4.
    SDL_UpdateTexture(w.texture, nullptr, pixels, stride * 4);
    return;
  }
  const SDL_Rect part{changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top};
  // SDL expects the address of the first changed pixel, not of the picture. With top 2, left 10
  // and stride 640 that is 2 * 640 + 10 = 1290 pixels in; the pitch remains that of the full
  // picture.
  SDL_UpdateTexture(w.texture, &part, pixels + static_cast<size_t>(changed.top) * static_cast<size_t>(stride) + changed.left,
                    stride * 4);
}

// The order matters: full screen is settled before size and position, and the window is shown
// before it is minimized or restored.
void Apply(SdlWin& w, const detail::NativeState& s, bool force) {
  detail::NativeState& a = w.applied;
  if (force || s.title != a.title) SDL_SetWindowTitle(w.window, s.title.c_str());
  if ((force || s.decorated != a.decorated) && !s.fullScreen) SDL_SetWindowBordered(w.window, s.decorated ? SDL_TRUE : SDL_FALSE);
  if (force || s.topmost != a.topmost) SDL_SetWindowAlwaysOnTop(w.window, s.topmost ? SDL_TRUE : SDL_FALSE);
  if (force || s.fullScreen != a.fullScreen) {
    if (s.fullScreen) {
      // Cover the screen as a plain window too: without a window manager the
      // full-screen request alone changes nothing.
      SDL_Rect bounds{};
      // A negative index means that SDL could not tell the display; the first one is used then.
      const int display = SDL_GetWindowDisplayIndex(w.window);
      if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
        SDL_SetWindowBordered(w.window, SDL_FALSE);
        SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
        SDL_SetWindowSize(w.window, bounds.w, bounds.h);
      }
    }
    // The desktop variant covers the screen without switching its video mode.
    SDL_SetWindowFullscreen(w.window, s.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Covering the screen changed border, size and position in SDL but not in a.client, so the
    // comparisons below could miss them. They are therefore set outright here, after full screen
    // has ended.
    if (!s.fullScreen) {
      SDL_SetWindowBordered(w.window, s.decorated ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowSize(w.window, Width(s.client), Height(s.client));
      SDL_SetWindowPosition(w.window, s.client.left, s.client.top);
    }
  }
  // In full screen a new client rectangle is only recorded; it takes effect when full screen ends.
  if (!s.fullScreen) {
    if (force || Width(s.client) != Width(a.client) || Height(s.client) != Height(a.client))
      SDL_SetWindowSize(w.window, Width(s.client), Height(s.client));
    if (force || s.client.left != a.client.left || s.client.top != a.client.top)
      SDL_SetWindowPosition(w.window, s.client.left, s.client.top);
  }
  if (force || s.visible != a.visible) {
    if (s.visible)
      SDL_ShowWindow(w.window);
    else
      SDL_HideWindow(w.window);
  }
  // Minimizing a hidden window is only recorded. The test of visible makes this step run when the
  // window is shown, and it is minimized then.
  if (s.visible && (force || s.minimized != a.minimized || s.visible != a.visible)) {
    if (s.minimized)
      SDL_MinimizeWindow(w.window);
    else if (a.minimized)
      SDL_RestoreWindow(w.window);
  }
  a = s;
}

bool Create(WindowHandle handle, const detail::NativeState& s, void** native) {
  if (!EnsureVideo()) return false;
  // Created hidden; it appears when a later sync finds that visible has changed to true.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!s.decorated) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* window = SDL_CreateWindow(s.title.c_str(), s.client.left, s.client.top, Width(s.client),
                                        Height(s.client), flags);
  if (!window) return false;
  auto* w = new SdlWin;
  w->handle = handle;
  w->thread = GetCurrentThreadId();
  w->window = window;
  w->applied = s;
  SDL_SetWindowData(window, kDataName, w);
  // The result is ignored on purpose: a window without a renderer is still valid, and Upload asks
  // again.
  EnsureRenderer(*w);
  *native = w;
  return true;
}

// Here the state flows the other way: it is read from the program's window into s and recorded as
// applied, so the next sync sends only what the core has changed since.
bool Adopt(WindowHandle handle, void* program, detail::NativeState* s, void** native) {
  if (!EnsureVideo()) return false;
  auto* window = static_cast<SDL_Window*>(program);
  if (Of(window)) return false;  // taken in already
  auto owned = std::make_unique<SdlWin>();  // freed again when an allocation below fails
  SdlWin* w = owned.get();
  w->handle = handle;
  w->thread = GetCurrentThreadId();
  w->window = window;
  w->adopted = true;
  int x = 0, y = 0, cw = 0, ch = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &cw, &ch);
  s->title = SDL_GetWindowTitle(window);
  // A 320 by 200 window at 100, 50 gives left 100, top 50, right 420, bottom 250.
  s->client = {x, y, x + cw, y + ch};
  s->visible = true;
  s->decorated = !(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
  w->applied = *s;
  // Ownership leaves the unique_ptr only here, after the string copies that can throw; from now on
  // Destroy frees the record.
  SDL_SetWindowData(window, kDataName, owned.release());
  ++g_adopted;
  *native = w;
  return true;
}

void Destroy(void* native) {
  auto* w = static_cast<SdlWin*>(native);
  // The texture goes before its renderer, since destroying a renderer frees its textures too. With
  // a program's renderer, which lives on, this is the only place that frees ours.
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->ownRenderer) SDL_DestroyRenderer(w->renderer);
  // An adopted window outlives its record, so the pointer is cleared to keep Of from returning
  // freed memory.
  SDL_SetWindowData(w->window, kDataName, nullptr);
  if (w->adopted)
    --g_adopted;
  else
    SDL_DestroyWindow(w->window);
  delete w;
}

void SyncNative(void* native, const detail::NativeState& s) {
  auto* w = static_cast<SdlWin*>(native);
  Apply(*w, s, false);
  // Drawn even when nothing differs, because a new size or layout changes where the last picture
  // belongs.
  if (s.visible && !s.minimized) Draw(*w);
}

void ActivateNative(void* native) {
  auto* w = static_cast<SdlWin*>(native);
  if (w->applied.visible) SDL_RaiseWindow(w->window);
}

void Present(void* native, const detail::NativeState& s, const uint32_t* pixels, int width, int height,
             int stride, const Rect& changed) {
  auto* w = static_cast<SdlWin*>(native);
  w->applied.fullScreen = s.fullScreen;
  Upload(*w, pixels, width, height, stride, changed);
  Draw(*w);
}

// Goes by scan code, the key's place on the keyboard, so the user's layout has no influence. The
// extended flag separates keys that share a code, such as left and right Ctrl. The result 0 means
// that the key has no code here.
uint32_t VirtualKey(SDL_Scancode sc, bool* extended) {
  *extended = false;
  // SDL numbers the letters in order: SDL_SCANCODE_D is 3 past A and gives 'D'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // SDL places 0 after 9, so '0' needs its own case below.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  // Number pad digits get codes of their own whatever Num Lock says: 5 gives 0x65.
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL: return VK_CONTROL;
    // The comma expression sets the flag and then yields the code.
    case SDL_SCANCODE_RCTRL: return *extended = true, VK_CONTROL;
    case SDL_SCANCODE_LALT: return VK_MENU;
    case SDL_SCANCODE_RALT: return *extended = true, VK_MENU;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return *extended = true, 0x6F;
    case SDL_SCANCODE_KP_ENTER: return *extended = true, VK_RETURN;
    default: break;
  }
  *extended = true;
  // The navigation keys and arrows listed here are all extended; number pad keys have been
  // returned above.
  switch (sc) {
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    default: return 0;
  }
}

// The window of ours, of the calling thread, that an event belongs to.
SdlWin* Mine(uint32_t windowId) {
  // SDL gives null for the id of a destroyed window, so Mine also tells whether a window still
  // exists.
  SdlWin* w = Of(SDL_GetWindowFromID(windowId));
  return w && !w->adopted && w->thread == GetCurrentThreadId() ? w : nullptr;
}

// Calls into the core may destroy the window, so w must not be used after one without asking Mine
// again.
void Handle(SdlWin& w, const SDL_Event& e) {
  const WindowHandle h = w.handle;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool extended = false;
      const uint32_t vk = VirtualKey(e.key.keysym.scancode, &extended);
      if (vk) detail::KeyEvent(vk, e.type == SDL_KEYDOWN, extended);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: detail::CloseEvent(h); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: detail::FocusEvent(h, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: detail::FocusEvent(h, false); break;
        case SDL_WINDOWEVENT_EXPOSED:
          // Shows the last picture at once, before the core is asked for a fresh one.
          Draw(w);
          detail::GdiRefresh(h);
          detail::ExposeEvent(h);
          break;
        case SDL_WINDOWEVENT_MINIMIZED: detail::MinimizeEvent(h, true); break;
        case SDL_WINDOWEVENT_RESTORED:
          detail::MinimizeEvent(h, false);
          // Looked up by the id in the event, not through w, which may be gone after
          // MinimizeEvent.
          if (Mine(e.window.windowID) == &w) detail::GdiRefresh(h);
          break;
        case SDL_WINDOWEVENT_MOVED:
          if (!w.applied.fullScreen && !w.applied.minimized) {
            // Recorded as applied before the core hears of it, so a sync to the same place does
            // not move the window again. The size is kept: 100, 50, 420, 250 moved to 130, 60
            // becomes 130, 60, 450, 260.
            w.applied.client = {e.window.data1, e.window.data2, e.window.data1 + Width(w.applied.client),
                                e.window.data2 + Height(w.applied.client)};
            detail::MoveEvent(h, e.window.data1, e.window.data2);
          }
          break;
        default: break;
      }
      break;
    default:
      break;
  }
}

// Includes text and mouse events, which Handle ignores, so that those of our windows are consumed
// and not put back. The result 0 stands for no window, as SDL's ids start at 1.
uint32_t EventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

void Pump() {
  if (!g_video || g_videoThread != GetCurrentThreadId()) return;
  SDL_PumpEvents();
  // The queue is emptied completely before anything is put back; otherwise the loop below would
  // read the returned events again.
  std::vector<SDL_Event> events, keep;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) events.push_back(e);
  // Without an adopted window, events that are not ours are dropped, as nobody is expected to
  // collect them.
  const bool program = g_adopted > 0;  // someone else reads SDL's events too
  std::vector<std::pair<SdlWin*, SDL_Event>> ours;
  for (const SDL_Event& ev : events) {
    if (ev.type == g_wakeEvent) continue;
    const uint32_t id = EventWindow(ev);
    if (SdlWin* w = id ? Mine(id) : nullptr)
      ours.emplace_back(w, ev);
    else if (program)
      keep.push_back(ev);
  }
  // Put back in their old order, and before any handler runs.
  if (!keep.empty()) SDL_PeepEvents(keep.data(), static_cast<int>(keep.size()), SDL_ADDEVENT, 0, 0);
  for (auto& [w, ev] : ours) {
    // An earlier event may have destroyed the window.
    if (Mine(EventWindow(ev)) == w) Handle(*w, ev);
  }
  detail::GdiRefreshAll();  // the full-screen display memory may have changed
}

// False means that no wait took place, because video is not running or belongs to another thread.
bool Wait(uint32_t ms) {
  if (!g_video || g_videoThread != GetCurrentThreadId()) return false;
  // Raised before the check for messages: one queued before the check is seen by it, and one
  // queued later finds the flag set, so its Wake pushes an event. The other order would leave a
  // gap in which the wait runs its full time.
  g_waiting = true;
  // The null pointer leaves the event in the queue for Pump. The cap keeps a time such as
  // 0xFFFFFFFF from becoming a negative int.
  if (!detail::MessageWaiting()) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF)));
  g_waiting = false;
  return true;
}

void Wake() {
  // With nobody waiting no event is pushed, so wake events do not pile up in the queue.
  if (!g_video || !g_waiting) return;
  SDL_Event e{};
  e.type = g_wakeEvent;
  SDL_PushEvent(&e);
}

// The X toolkit's plain box, for where SDL finds no way to show one: the
// text goes in on its standard input (so that no text is taken for an
// option; a socket, so that a box gone early cannot kill us by SIGPIPE), and
// the box is closed by its OK button or Enter.  False when it could not run.
bool XMessageBox(const char* text, const char* title) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both ends close on exec; the copy made as descriptor 0 does not, so it is the one end the box
  // inherits.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const char* argv[] = {"xmessage", "-center", "-title", title, "-buttons", "OK:0", "-default", "OK", "-file", "-",
                        nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xmessage", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the box's end closed, send fails once the box is gone instead of blocking on
  // a full buffer.
  close(fds[0]);
  if (spawned != 0) {
    close(fds[1]);
    return false;
  }
  const size_t n = std::strlen(text);
  for (size_t done = 0; done < n;) {
    // A send may take only part of the text, so the loop goes on from where it stopped.
    const ssize_t w = send(fds[1], text + done, n - done, MSG_NOSIGNAL);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // Gives the box its end of file; it reads its input to the end before it shows the text.
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // 127 is the status of a child that could not execute the program, which posix_spawnp may report
  // only this way.
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

void Box(void* owner, const char* text, const char* title, bool error) {
  SDL_Window* parent = owner ? static_cast<SdlWin*>(owner)->window : nullptr;
  const Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, title, text, parent) == 0) return;
  // Copied before the fallback runs, since SDL keeps the text in a buffer that later errors
  // overwrite.
  const std::string why = SDL_GetError();
  if (!XMessageBox(text, title)) SDL_Log("vexla: the message box cannot be shown: %s", why.c_str());
}

}  // namespace

const WindowOps SdlWindow = {.create = Create,
                             .adopt = Adopt,
                             .destroy = Destroy,
                             .sync = SyncNative,
                             .activate = ActivateNative,
                             .present = Present,
                             .pump = Pump,
                             .wait = Wait,
                             .wake = Wake,
                             .message_box = Box};

}  // namespace plat
