// The run: the host handshake, the loop over the files, the frame loop with
// its waiting and keys, and what follows the last movie.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "engine/wait.h"
#include "platform/platform.h"
#include "platform/gdi.h"
#include "platform/remote.h"
#include "player/player.h"
#include "player/summary.h"

namespace player {

using namespace plat;

namespace {
PlayerState* g_state = nullptr;

volatile std::sig_atomic_t g_stopSignal = 0;
volatile std::sig_atomic_t g_inBox = 0;  // a message box waits for its answer

void OnStopSignal(int signal) {
  g_stopSignal = signal;
  if (g_inBox) {  // nothing polls for it now: end as the signal would
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace

void CatchStopSignals() {
#if defined(_WIN32)  // the C runtime's signals: Ctrl-C in a console, and a raised SIGTERM
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#else
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopSignal() { return g_stopSignal; }

PlayerState& State() {
  if (!g_state) g_state = new PlayerState();
  return *g_state;
}

void ResetState() {
  delete g_state;
  g_state = new PlayerState();
  g_stopSignal = 0;
}

void ShowMessage(bool errorIcon, const char* tail, const char* name, const char* message, const char* title) {
  PlayerState& s = State();
  std::string text;
  if (message) text += message[0] == ' ' ? message + 1 : message;
  if (name) text += name;
  if (tail) text += tail;
  if (text.size() > 2047) text.resize(2047);
  WindowHandle owner = s.window ? s.window : s.host.local;
  if (g_stopSignal) return;  // the run is ending: nobody is there to answer
  g_inBox = 1;
  const uint32_t type = errorIcon ? MB_ICONERROR : MB_OK;
  if (!owner && s.host.Present())  // the host window of another program
    RemoteMessageBox(s.host.number, text.c_str(), title ? title : "VexlaPlay", type);
  else
    MessageBox(owner, text.c_str(), title ? title : "VexlaPlay", type);
  g_inBox = 0;
}

void PumpMessages() {
  PlayerState& s = State();
  Message m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      s.window = nullptr;
      return;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

std::string VersionMessage() {
#if defined(_WIN32)
  return "VexlaPlay - V3.0c  The Vexlar movie player for Windows.";
#else
  return "VexlaPlay - V3.0c  The Vexlar movie player for Linux.";
#endif
}
std::string ProductTitle() { return "VexlaPlay - V3.0c"; }
std::string ProductText() {
  return "VexlaPlay plays Vexlar movies: 8-bit pictures in 4x4 blocks with up to seven sound tracks.\r\n"
         "Blank pauses, Enter steps, the full stop skips to the next movie and Esc quits.";
}

void IdleWait(VexlaMovie* m) {
  static const bool spin = [] {
    const char* v = std::getenv("VEXLA_PLAYER_SPIN");
    return v && std::strcmp(v, "1") == 0;
  }();
  if (spin) return;
  const uint32_t ms = vexla::WaitSleepMs(m, ClockMs());
  if (ms != 0) WaitMessageTimeout(ms);
}

namespace {

enum class After { Next, Skip, Quit, ReadFailed };

// Why a read of the movie failed, as a line of a box.
std::string ReadFailure(uint32_t readFailed) {
  if (readFailed == 1) return "The file ended before its last frame.";
  return "The file could not be read: " + std::string(std::strerror(static_cast<int>(readFailed))) + ".";
}

// What `name` (in the system's form) is on this machine: 0 when it does not
// exist.
mode_t TypeOf(const std::string& name) {
  const std::string path = ResolvePath(name.c_str());
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}
// True when `name` exists and is not a folder.
bool Exists(const std::string& name) { return TypeOf(name) != 0 && !S_ISDIR(TypeOf(name)); }
// True when `name` exists and is neither a regular file nor a folder.
bool NotRegular(const std::string& name) { return Exists(name) && !S_ISREG(TypeOf(name)); }

/// The wait step: messages and keys until the next frame may come.
After Wait() {
  PlayerState& s = State();
  const PlayerOptions& o = s.options;
  for (;;) {
    PumpMessages();
    if (g_stopSignal) return After::Quit;
    if (!s.keys.codes.empty()) {
      PumpMessages();
      const uint8_t code = s.keys.codes.front();
      s.keys.codes.pop_front();
      switch (code) {
        case kKeyEnter:
          if (s.paused) s.steps += 1;
          break;
        case kKeyEsc:
        case kKeyClose:
          if (!(o.lockMask & kLockQuit)) return After::Quit;
          break;
        case kKeyBlank:
          if (!(o.lockMask & kLockPause)) s.paused = !s.paused;
          break;
        case kKeyFullStop:
          if (!(o.lockMask & kLockSkip)) return After::Skip;
          break;
        default:
          break;
      }
    }
    const bool notDue = VexlaWait(s.movie) != 0;
    const bool unfocused = !o.playWithoutFocus && VexlaBufferFocused(s.buffer) == 0;
    const bool held = s.paused && s.steps == 0;
    if (!notDue && !unfocused && !held) return After::Next;
    if (s.keys.codes.empty()) IdleWait(notDue ? s.movie : nullptr);
  }
}

void CopyChangedRectangles() {
  PlayerState& s = State();
  DcHandle dc = GetDc(s.window);
  while (VexlaToBufferRect(s.movie, s.buffer->RectMode)) {
    if (VexlaBufferBlit(s.buffer, dc, 0, 0, static_cast<uint32_t>(s.movie->ChangedX),
                        static_cast<uint32_t>(s.movie->ChangedY), static_cast<uint32_t>(s.movie->ChangedW),
                        static_cast<uint32_t>(s.movie->ChangedH)))
      break;
  }
  ReleaseDc(s.window, dc);
}

void DrawSoundProgress() {
  PlayerState& s = State();
  VexlaBuffer* b = s.buffer;
  const uint32_t count = s.movie->FrameCount ? s.movie->FrameCount : 1;
  uint32_t n = (s.movie->FrameIndex * b->Width / count + 1) & 0xFFu;
  if (n > b->Width) n = b->Width;
  uint8_t* row = b->BottomUp ? b->Pixels + size_t{b->Height - 1} * b->Pitch : b->Pixels;
  std::memset(row, 9, n);
  std::memset(row + n, 0, b->Width - n);
  VexlaBufferBlit(b, nullptr, 0, 0, 0, 0, b->Width, b->Height);
}

/// Plays the movie that is open until it ends, is skipped or quit.
After FrameLoop() {
  PlayerState& s = State();
  const PlayerOptions& o = s.options;
  for (;;) {
    VexlaMovie* m = s.movie;
    if (m->PaletteChanged && !o.soundOnly) {
      VexlaBufferNewPalette(s.buffer, m->Palette, 0);
      if (s.buffer->FreeEntries < 256 && !o.noRemap)
        VexlaColorRemap(m, s.buffer->Palette, s.buffer->PaletteSize, s.buffer->PaletteType);
    }
    if (s.window) SetPresentFrame(s.window, m->FrameIndex);  // what the window shows from here on
    if (o.clearEachFrame) ClearAndShowBuffer(0);
    VexlaDoFrame(m);
    if (o.soundOnly)
      DrawSoundProgress();
    else
      CopyChangedRectangles();
    if (o.frameInCaption && s.window) {
      const std::string caption = "VexlaPlay - Frame: " + NumberToText(m->FrameIndex + 1);
      SetWindowText(s.window, caption.c_str());
    }
    if (s.afterFrame) s.afterFrame(s);
    if (m->FrameIndex != s.lastFrame) {
      VexlaNextFrame(m);
    } else if (s.severalFiles) {
      s.endOfMovie = true;
    } else if (--s.options.loopCount != 0) {
      VexlaNextFrame(m);
    } else {
      s.endOfMovie = true;
    }
    s.steps = s.paused && s.steps > 0 ? s.steps - 1 : 0;
    if (m->ReadFailed) return After::ReadFailed;
    const After after = Wait();
    if (after != After::Next) return after;
    if (s.endOfMovie) return After::Next;
  }
}

/// One movie; answers false when the run ends here.
bool PlayOne() {
  PlayerState& s = State();
  PlayerOptions& o = s.options;
  // A file named without an extension (/dev/fd/3, a pipe of the shell's)
  // is taken as it is named when it exists and with the extension added it
  // would be no file at all.
  if (!Exists(s.name) || Exists(s.name + ".Vxl")) AddDefaultExtension(s.name);
  if (s.name.size() > kNameLimit) {
    const std::string limit = "  The file name is longer than " + NumberToText(kNameLimit) + " characters: ";
    ShowMessage(true, ".", s.name.c_str(), limit.c_str(), nullptr);
    return false;
  }
  // A pipe, a device or a socket would block the open or the reads, or
  // give what it gives only once: refused before it is opened for reading.
  if (NotRegular(s.name)) {
    ShowMessage(true, ".\r\nIt is not a regular file (a pipe, a device or a socket).", s.name.c_str(),
                "  Error opening file: ", nullptr);
    s.exitCode = 1;
    return false;
  }
  VexlaSimulate(static_cast<uint32_t>(o.readSpeed));
  VexlaFrameRate(o.frameRate);
  errno = 0;
  s.movie = VexlaOpen(s.name.c_str(), o.openFlags, static_cast<uint32_t>(o.extra));
  if (!s.movie) {
    // The engine leaves the reason of a failed read in errno.
    if (const int why = errno; why != 0 && why != ENOENT) {
      const std::string tail = ".\r\nThe file could not be read: " + std::string(std::strerror(why)) + ".";
      ShowMessage(true, tail.c_str(), s.name.c_str(), "  Error opening file: ", nullptr);
      s.exitCode = 1;
    } else {
      ShowMessage(true, ".", s.name.c_str(), "  Error opening file: ", nullptr);
    }
    return false;
  }
  if (o.displayMode != 0) VexlaSetSystemRes(static_cast<uint32_t>(o.displayMode));
  bool goOn = true;
  const uint32_t w = o.soundOnly ? 160 : s.movie->Width, h = o.soundOnly ? 1 : s.movie->Height;
  if (!OpenPlayerWindow(o.bufferType, o.windowX, o.windowY, w, h)) {
    ShowMessage(true, nullptr, nullptr, "  Error opening graphics buffer.", nullptr);
    s.fileList.clear();
    s.savedList.clear();
  } else {
    if (!o.soundOnly)
      VexlaToBuffer(s.movie, 0, 0, static_cast<int32_t>(s.buffer->Pitch), s.buffer->Height, s.buffer->Pixels,
                    s.buffer->BottomUp);
    s.lastFrame = s.movie->FrameCount - 1;
    s.endOfMovie = false;
    const After after = s.movie->ReadFailed ? After::ReadFailed : FrameLoop();
    if (after == After::Quit || after == After::ReadFailed) {
      s.fileList.clear();
      s.savedList.clear();
      goOn = false;
    }
    if (after == After::ReadFailed) {
      // A read error ends the run as a file that cannot be opened does.
      const std::string tail = ".\r\n" + ReadFailure(s.movie->ReadFailed);
      ShowMessage(true, tail.c_str(), s.name.c_str(), "  Error reading file: ", nullptr);
      s.exitCode = 1;
    }
  }
  VexlaSummary(s.movie, &s.summary);
  VexlaClose(s.movie);
  s.movie = nullptr;
  if (s.window) SetPresentFrame(s.window, -1);
  if (!goOn) return false;
  if (s.severalFiles && s.fileList.empty()) {
    if (--o.loopCount != 0) s.fileList = s.savedList;
  }
  return true;
}

}  // namespace

void PlayMovies(std::string command) {
  PlayerState& s = State();
  s.title = "VexlaPlay";
  const bool ok = ReadSwitches(command, s.options);
  if (s.options.directSound) VexlaSoundUseDirectSound(nullptr);
  if (!ok) {
    ShowMessage(false, nullptr, nullptr, UsageText().c_str(), UsageTitle().c_str());
    return;
  }
  if (command.size() > kFileListLimit) {
    const std::string limit = "  The list of files is longer than " + NumberToText(kFileListLimit) + " characters.";
    ShowMessage(true, nullptr, nullptr, limit.c_str(), nullptr);
    return;
  }
  s.savedList = command;
  s.fileList = command;
  TakeNextFileName(s.fileList, s.name);
  s.summary.FramesDone = 0;
  s.severalFiles = !s.fileList.empty();
  while (!s.name.empty() && !g_stopSignal) {
    if (!PlayOne()) break;
    TakeNextFileName(s.fileList, s.name);
  }
  ClosePlayerWindow();
  if (s.options.displayMode != 0) VexlaSetSystemRes(0);
  if (g_stopSignal) return;  // stopped from outside: no box waits for an answer
  if (s.options.showSummary && s.summary.FramesDone != 0) {
    char blitter[64] = {};
    VexlaBufferString(blitter, s.lastBufferType);
    const std::string text = SummaryText(s.summary, s.lastScreenColors, blitter);
    ShowMessage(false, nullptr, nullptr, text.c_str(), "Vexlar Summary");
  }
  if (s.productBox) ShowMessage(false, nullptr, nullptr, ProductText().c_str(), ProductTitle().c_str());
}

namespace {

bool HostTitle(const HostWindow& host, char* title, int max) {
  if (host.local) return GetWindowText(host.local, title, max) >= 0;
  return RemoteWindowText(host.number, title, max);
}

LResult HostSend(const HostWindow& host, uint32_t message, WParam w, LParam l) {
  if (host.local) return SendMessage(host.local, message, w, l);
  LResult answer = 0;
  return RemoteSendMessage(host.number, message, w, l, &answer) ? answer : 0;
}

}  // namespace

int WinMain(std::string command) {
  PlayerState& s = State();
  const uint32_t number = static_cast<uint32_t>(TakeNumberSwitch(0, '#', command));
  TakeFlagSwitch('#', command);
  if (number != 0) {
    s.host.number = number;
    s.host.local = WindowFromNumber(number);
    char title[31] = {};
    if (HostTitle(s.host, title, sizeof title) && std::strncmp(title, "Vexlar for Windows", 18) == 0) {
      if (HostSend(s.host, 0x2723, 0, 0) == 0x2323) s.host = HostWindow{};
    }
    s.productBox = false;
  }
  PumpMessages();
  PlayMovies(command);
  if (s.host.Present()) {
    char area[256] = {};
    const std::string text = VersionMessage();
    std::memcpy(area, text.c_str(), text.size() < 255 ? text.size() : 255);
    // The text, its zero and the next 15 bytes of the area (never beyond it).
    const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(std::strlen(area) + 16, sizeof area));
    CopyData data{0x1234, bytes, area};
    if (s.host.local) {
      if (IsWindow(s.host.local)) SendMessage(s.host.local, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data));
    } else {
      LResult answer = 0;
      RemoteSendCopyData(s.host.number, nullptr, data, &answer);
    }
  }
  if (g_stopSignal) return 128 + g_stopSignal;
  return s.exitCode;
}

}  // namespace player
