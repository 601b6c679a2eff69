// The player's run: its state, the window, the frame loop and the keys.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "vexlabuf.h"
#include "vexla.h"
#include "platform/window.h"
#include "player/options.h"

namespace player {

/// The key codes of the KeyQueue that the run acts on, as the window
/// procedure makes them (every other character is its own code).
enum KeyCode : uint8_t {
  kKeyEnter = 13,      ///< step one frame while paused
  kKeyEsc = 27,        ///< quit the run
  kKeyBlank = 32,      ///< pause, or go on
  kKeyFullStop = 46,   ///< skip to the next movie
  kKeyShiftTab = 137,  ///< Tab with Shift held
  kKeyClose = 241,     ///< the window's close request: as Esc
};

/// The bits of the control lock mask (/U): a locked key does nothing.
inline constexpr uint32_t kLockPause = 1, kLockSkip = 2, kLockQuit = 4;

/// The 64 key codes waiting for the run.
struct KeyQueue {
  static constexpr size_t kCapacity = 64;
  std::deque<uint8_t> codes;
  void Put(uint8_t code) {
    if (codes.size() < kCapacity) codes.push_back(code);
  }
};

/// A host window named with /#: a window of this process, or the number of
/// another process's window (reached through the platform's remote windows).
struct HostWindow {
  uint32_t number = 0;           ///< 0: none
  plat::WindowHandle local = nullptr;
  bool Present() const { return number != 0; }
};

/// Everything the run keeps, for the whole run.
struct PlayerState {
  PlayerOptions options;
  std::string title = "VexlaPlay";
  std::string fileList, savedList, name;
  bool severalFiles = false;
  VexlaMovie* movie = nullptr;
  uint32_t lastFrame = 0;
  bool endOfMovie = false;
  bool paused = false;
  /// Frames that Enter let pass while paused and that have not been shown
  /// yet: each press shows one more, however quickly they come.
  uint32_t steps = 0;
  KeyQueue keys;
  VexlaSummaryData summary{};
  bool productBox = true;
  HostWindow host;
  /// The program's exit code: 0, or 1 once a file could not be read (a
  /// read error, or a file that is not a regular one).
  int exitCode = 0;

  // The player window and its display buffer.
  plat::WindowHandle window = nullptr;
  VexlaBuffer* buffer = nullptr;
  bool classRegistered = false;
  std::string className;
  uint32_t instance = 0x400000;
  plat::MenuHandle systemMenu = nullptr;
  int32_t frameExtraW = 0, frameExtraH = 0;
  int32_t clientOffsetX = 0, clientOffsetY = 0;
  uint32_t lastBufferType = 0, lastScreenColors = 0;

  /// Called after each frame has been shown (tests look at the window then).
  std::function<void(const PlayerState&)> afterFrame;
};

/// The one state of the program.
PlayerState& State();
/// Starts afresh (tests run the player more than once in one process),
/// forgetting a stop signal too.
void ResetState();

/// The class name for an instance handle's low 16 bits: "ZUBDW" and four
/// letters A to P, most significant digit first.
std::string ClassNameFor(uint32_t instance);

/// One message box: the message (one leading blank dropped), the name and
/// the tail; the title "VexlaPlay" when none is given.
void ShowMessage(bool errorIcon, const char* tail, const char* name, const char* message, const char* title);

bool OpenPlayerWindow(uint32_t type, int32_t x, int32_t y, uint32_t width, uint32_t height);
void PlacePlayerWindow(int32_t x, int32_t y, int32_t w, int32_t h);
void ClearAndShowBuffer(uint32_t colour);
void ClosePlayerWindow();
plat::LResult PlayerWindowProc(plat::WindowHandle window, uint32_t message, plat::WParam w, plat::LParam l);

/// Takes and dispatches every waiting message; on the quit message forgets
/// the window and stops.
void PumpMessages();
/// The whole run over the command text.
void PlayMovies(std::string command);
/// The program's entry on the command text as the system hands it over:
/// the host handshake, the run, the final host message.  Answers the exit code.
int WinMain(std::string command);

/// The final host message's text (kept in a 256-byte area).
std::string VersionMessage();
/// The product box.
std::string ProductTitle();
std::string ProductText();

/// SIGINT (Ctrl-C) and SIGTERM (kill, timeout) end the run as Esc does, but
/// without the summary and product boxes; the program then exits with 128
/// and the signal's number (130, 143).  A signal that comes while a message
/// box waits for its answer ends the program at once, as it would without
/// this.  Installed before the platform starts, so that it keeps them.
void CatchStopSignals();
/// The signal that asked the run to stop, or 0.
int StopSignal();

/// Gives the processor back while nothing is due: returns at once while
/// the read-ahead ring has room (the waiting time goes into reading), else
/// waits for window messages until the next frame is due or 10 ms have
/// passed, whichever comes first (the sound is fed on every wake).  With
/// VEXLA_PLAYER_SPIN=1 it never waits (for comparison in the benchmark).
void IdleWait(VexlaMovie* movie);

}  // namespace player
