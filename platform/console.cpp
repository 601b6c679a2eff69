// Console: a text window over a terminal or a log, with the terminal always
// given back as it was found.
#include "platform/console.h"
#include "platform/inspect.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat {
namespace {

constexpr char kShowCursor[] = "\033[?25h";
constexpr char kHideCursor[] = "\033[?25l";
constexpr char kDefaultShape[] = "\033[0 q";
constexpr char kPushTitle[] = "\033[22;0t";
// An empty title first, for terminals without a title stack.
constexpr char kPopTitle[] = "\033]0;\007\033[23;0t";

struct Console {
  int in = 0;
  int out = 1;
  bool outTerminal = false;  // text goes straight to a terminal
  bool escapes = false;      // and that terminal takes control sequences
  bool inTerminal = false;

  std::string title;          // the record of the title
  std::string startTitle;     // the title current at start
  ConsoleCursorInfo cursor;   // the record of the cursor
  ConsoleCursorInfo startCursor;

  // The current line: one text per column (one UTF-8 character, or a
  // blank), the cursor column, the line number, and on a log how many
  // columns have been written out already.
  std::vector<std::string> cells;
  int col = 0;
  int shownCol = 0;  // where a terminal's cursor stands (a move waits for text)
  int row = 0;
  size_t written = 0;
};

Console* g_console = nullptr;  // never destroyed: used at exit and by handlers

// What the signal handlers may read: plain flags and a copy of the modes.
volatile sig_atomic_t s_escFd = -1;  // terminal that took escapes, or -1
volatile sig_atomic_t s_inFd = -1;
volatile sig_atomic_t s_rawActive = 0;
volatile sig_atomic_t s_cursorHidden = 0;
volatile sig_atomic_t s_shapeChanged = 0;
volatile sig_atomic_t s_titleChanged = 0;
termios s_savedMode{};
termios s_rawMode{};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteAll(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Async-signal-safe: puts the terminal back; `all` also gives back the title
// (not done for a stop, after which the program goes on).
void RestoreForSignal(bool all) {
  if (s_rawActive) ::tcsetattr(s_inFd, TCSANOW, &s_savedMode);
  int fd = s_escFd;
  if (fd < 0) return;
  if (s_cursorHidden) WriteAll(fd, kShowCursor);
  if (s_shapeChanged) WriteAll(fd, kDefaultShape);
  if (all && s_titleChanged) WriteAll(fd, kPopTitle);
}

void OnFatalSignal(int sig) {
  RestoreForSignal(true);
  // The handler was reset on entry (SA_RESETHAND): raising again ends the
  // program the way the signal would have.
  ::raise(sig);
}

void OnStopSignal(int sig) {
  int savedErrno = errno;
  RestoreForSignal(false);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  ::sigaction(sig, &dfl, &mine);
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);  // stops here until continued
  ::sigprocmask(SIG_BLOCK, &unblock, nullptr);
  ::sigaction(sig, &mine, nullptr);
  if (s_rawActive) ::tcsetattr(s_inFd, TCSANOW, &s_rawMode);
  if (s_escFd >= 0 && s_cursorHidden) WriteAll(s_escFd, kHideCursor);
  errno = savedErrno;
}

void AtExit() { ConsoleRestore(); }

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(AtExit);
  const int fatal[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS,
                       SIGPIPE, SIGTERM, SIGALRM, SIGXCPU, SIGXFSZ};
  for (int sig : fatal) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the program was told to ignore, or that someone else
    // handles, is left alone.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = OnFatalSignal;
    ::sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(sig, &act, nullptr);
  }
  struct sigaction old {};
  if (::sigaction(SIGTSTP, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
      old.sa_handler == SIG_DFL) {
    struct sigaction act {};
    act.sa_handler = OnStopSignal;
    ::sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &act, nullptr);
  }
}

void Start(int in, int out) {
  if (!g_console) g_console = new Console;
  Console& c = *g_console;
  c = Console{};
  c.in = in;
  c.out = out;
  c.outTerminal = out >= 0 && ::isatty(out);
  const char* term = std::getenv("TERM");
  c.escapes = c.outTerminal && term && *term && std::strcmp(term, "dumb") != 0;
  c.inTerminal = in >= 0 && ::isatty(in);
  s_escFd = c.escapes ? out : -1;
  s_inFd = in;
  s_rawActive = 0;
  s_cursorHidden = 0;
  s_shapeChanged = 0;
  s_titleChanged = 0;
  InstallHandlers();
}

Console& Get() {
  if (!g_console) Start(STDIN_FILENO, STDOUT_FILENO);
  return *g_console;
}

void Emit(Console& c, const std::string& text) {
  if (c.out >= 0) WriteAll(c.out, text.data(), text.size());
}

// The line's text from column `from` to column `to` (blanks where nothing
// was written).
std::string LineText(const Console& c, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += i < c.cells.size() ? c.cells[i] : " ";
  return text;
}

void EndLine(Console& c) {
  if (!c.outTerminal) Emit(c, LineText(c, c.written, c.cells.size()) + "\n");
  c.cells.clear();
  c.written = 0;
  c.col = 0;
  ++c.row;
}

// Follows one byte of text on the record of the line.
void Track(Console& c, unsigned char b) {
  if (b == '\n') {
    EndLine(c);
  } else if (b == '\r') {
    c.col = 0;
  } else if (b == '\b') {
    if (c.col > 0) --c.col;
  } else if (b == '\t') {
    c.col = (c.col / 8 + 1) * 8;
  } else if (b < 0x20 || b == 0x7f) {
    // other controls do not move the cursor
  } else if (b >= 0x80 && b < 0xc0) {
    if (c.col > 0 && static_cast<size_t>(c.col) <= c.cells.size()) c.cells[c.col - 1] += static_cast<char>(b);
  } else {
    if (static_cast<size_t>(c.col) >= c.cells.size()) c.cells.resize(c.col + 1, " ");
    c.cells[c.col] = std::string(1, static_cast<char>(b));
    ++c.col;
  }
}

// Moves the terminal's cursor from where it stands to the recorded column,
// on the current line.
void ShowCursorAt(Console& c) {
  size_t from = static_cast<size_t>(c.shownCol);
  size_t to = static_cast<size_t>(c.col);
  if (to < from) {
    // Back with backspaces, or from the line's start when that is shorter.
    if (from - to <= to + 1)
      Emit(c, std::string(from - to, '\b'));
    else
      Emit(c, "\r" + LineText(c, 0, to));
  } else if (to > from) {
    // Forward over the line's own text; past its end, over blank cells.
    size_t end = std::min(to, std::max(c.cells.size(), from));
    std::string text = LineText(c, from, end);
    size_t beyond = to - std::max(end, from);
    if (beyond > 0) text += c.escapes ? "\033[" + std::to_string(beyond) + "C" : std::string(beyond, ' ');
    Emit(c, text);
  }
  c.shownCol = c.col;
}

std::string Sanitised(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b != 0x7f) out += *p;
  }
  return out;
}

}  // namespace

std::string ConsoleTitle() { return Get().title; }

void ConsoleSetTitle(const char* title) {
  Console& c = Get();
  std::string text = Sanitised(title);
  if (c.escapes) {
    if (text == c.startTitle) {
      if (s_titleChanged) {
        WriteAll(c.out, kPopTitle);
        s_titleChanged = 0;
      }
    } else if (text != c.title || !s_titleChanged) {
      if (!s_titleChanged) WriteAll(c.out, kPushTitle);
      s_titleChanged = 1;
      Emit(c, "\033]0;" + text + "\007");
    }
  }
  c.title = text;
}

ConsoleCursorInfo ConsoleCursor() { return Get().cursor; }

void ConsoleSetCursor(ConsoleCursorInfo cursor) {
  Console& c = Get();
  cursor.size = std::clamp(cursor.size, 1, 100);
  if (c.escapes) {
    if (cursor.visible != c.cursor.visible) {
      s_cursorHidden = !cursor.visible;
      WriteAll(c.out, cursor.visible ? kShowCursor : kHideCursor);
    }
    if (cursor.size != c.cursor.size) {
      if (cursor.size == c.startCursor.size) {
        WriteAll(c.out, kDefaultShape);
        s_shapeChanged = 0;
      } else {
        // a block for a tall cursor, an underline for a low one
        WriteAll(c.out, cursor.size >= 50 ? "\033[2 q" : "\033[4 q");
        s_shapeChanged = 1;
      }
    }
  }
  c.cursor = cursor;
}

ConsolePos ConsoleCursorPos() {
  Console& c = Get();
  return {c.col, c.row};
}

void ConsoleMoveCursor(ConsolePos pos) {
  Console& c = Get();
  int x = std::max(pos.x, 0);
  int y = std::max(pos.y, 0);
  if (y > c.row) {
    ConsoleWrite(std::string(static_cast<size_t>(y - c.row), '\n').data(), static_cast<size_t>(y - c.row));
  } else if (y < c.row && c.escapes) {
    Emit(c, "\033[" + std::to_string(c.row - y) + "A");
    // What that line holds is not known: moves on it write blanks.
    c.cells.clear();
    c.row = y;
  }
  // On a terminal the move is made when something is written there.
  c.col = x;
}

void ConsoleWrite(const char* text, size_t size) {
  Console& c = Get();
  if (!text || size == 0) return;
  if (c.outTerminal) {
    // A move the line's end or start makes pointless is left out.
    if (text[0] != '\n' && text[0] != '\r') ShowCursorAt(c);
    WriteAll(c.out, text, size);
  }
  for (size_t i = 0; i < size; ++i) Track(c, static_cast<unsigned char>(text[i]));
  c.shownCol = c.col;
}

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    ConsoleWrite(text.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

void ConsoleFlush() {
  Console& c = Get();
  if (c.outTerminal) ShowCursorAt(c);
  if (c.outTerminal || c.written >= c.cells.size()) return;
  Emit(c, LineText(c, c.written, c.cells.size()));
  c.written = c.cells.size();
}

int ConsoleWaitKey() {
  Console& c = Get();
  ConsoleFlush();
  termios saved{};
  bool raw = c.inTerminal && ::tcgetattr(c.in, &saved) == 0;
  if (raw) {
    termios mode = saved;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    s_savedMode = saved;
    s_rawMode = mode;
    s_rawActive = 1;
    ::tcsetattr(c.in, TCSANOW, &mode);
  }
  int key = ConsoleNoKey;
  unsigned char b = 0;
  ssize_t n = -1;
  // Input that is not a terminal has no one typing at it: its next byte is
  // the key if it is there already, and the wait never blocks.
  pollfd ready{c.in, POLLIN, 0};
  if (c.in >= 0 && (c.inTerminal || (::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP))))) {
    do n = ::read(c.in, &b, 1);
    while (n < 0 && errno == EINTR);
  }
  if (n == 1) {
    key = b;
    // The rest of an escape sequence or of a UTF-8 character belongs to the
    // same key: take the bytes that follow at once.
    if (raw && (b == 0x1b || b >= 0xc0)) {
      pollfd p{c.in, POLLIN, 0};
      unsigned char rest[32];
      while (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        if (::read(c.in, rest, sizeof rest) <= 0) break;
      }
    }
  }
  if (raw) {
    ::tcsetattr(c.in, TCSANOW, &saved);
    s_rawActive = 0;
  }
  return key;
}

bool ConsoleIsTerminal() { return Get().outTerminal; }

void ConsoleRestore() {
  if (!g_console) return;
  Console& c = *g_console;
  ConsoleFlush();
  if (s_rawActive) {
    ::tcsetattr(c.in, TCSANOW, &s_savedMode);
    s_rawActive = 0;
  }
  ConsoleSetCursor(c.startCursor);
  ConsoleSetTitle(c.startTitle.c_str());
}

void ConsoleUse(int inputFd, int outputFd) {
  ConsoleRestore();
  Start(inputFd, outputFd);
}

}  // namespace plat
