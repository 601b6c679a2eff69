// Running programs as real processes, through pipes or a pseudo-terminal,
// and reading back what a terminal would show.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

/// How a child ended.
struct Exit {
  bool exited = false;  ///< by exit(); otherwise killed by `signal`
  int code = -1;
  int signal = 0;
};

/// The child's environment changes: a value sets the variable, none removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct PipeRun {
  std::string out;
  std::string err;
  Exit exit;
  bool timedOut = false;
};

/// Runs `argv` in `cwd` with `input` on its standard input (closed after
/// it, unless `keepInputOpen`), and collects both outputs.  A child still
/// running after `timeoutMs` is killed and reported as timed out.
PipeRun RunPiped(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
                 const std::string& input, bool keepInputOpen = false, int timeoutMs = 60000);

/// A child on a pseudo-terminal of 80 x 24 that the test talks to.
class PtyRun {
 public:
  /// Runs `argv` (or, when it is empty, `body` in a forked copy of this
  /// process, whose return value is the exit code).
  PtyRun(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
         std::function<int()> body = {});
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  /// Reads until `text` has appeared `count` times in all the output; false
  /// when the child ends or `timeoutMs` passes first.
  bool WaitFor(const std::string& text, int count = 1, int timeoutMs = 30000);
  /// Waits until the terminal is in raw mode (a key wait has started).
  bool WaitForRawMode(int timeoutMs = 30000);
  /// Types `keys` on the terminal.
  void Send(const std::string& keys);
  /// Sends `signal` to the child.
  void Kill(int signal);
  /// Reads everything until the child ends (killing it after `timeoutMs`).
  Exit Finish(int timeoutMs = 60000);

  /// All bytes the child wrote to the terminal so far.
  const std::string& Raw() const { return raw_; }
  /// The terminal's modes: as given to the child, and now.
  const termios& StartMode() const { return start_; }
  termios Mode() const;

 private:
  bool Pump(int timeoutMs);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool ended_ = false;
  Exit exit_;
  std::string raw_;
  termios start_{};
};

/// What a terminal shows after the given output: the lines (trailing blanks
/// dropped) joined by "\n", the cursor's line last and without its "\n",
/// so that it reads as the text a program printed.  Also the title and the
/// cursor's visibility as the control sequences left them.
struct Screen {
  std::string text;
  bool cursorVisible = true;
  std::string title;             ///< as last set ("" when never set or put back)
  int titleStackDepth = 0;       ///< pushes minus pops
  std::vector<std::string> titlesSet;
  int cursorShapeChanges = 0;
  int cursorShape = 0;  ///< last shape set (0 = the terminal's default)
};
Screen Render(const std::string& raw);

/// The morbmov program under test.
std::string MorbmovPath();

/// A fresh directory (removed by the object).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace harness
