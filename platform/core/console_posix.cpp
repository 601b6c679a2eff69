// The console of this machine, the default of every backend: POSIX
// terminals (raw mode for a key wait, put back at exit and on fatal and stop
// signals) and plain descriptors.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include "platform/backend.h"
#include "platform/console.h"

namespace plat {
namespace {

// What the signal handlers may read: plain flags and a copy of the modes.
volatile sig_atomic_t s_inFd = -1;
volatile sig_atomic_t s_rawActive = 0;
termios s_savedMode{};
termios s_rawMode{};
void (*volatile s_restore)(bool all) = nullptr;
void (*volatile s_resume)() = nullptr;

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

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

int ReadKey(int fd, bool terminal) {
  termios saved{};
  bool raw = terminal && ::tcgetattr(fd, &saved) == 0;
  if (raw) {
    s_inFd = fd;
    termios mode = saved;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    s_savedMode = saved;
    s_rawMode = mode;
    s_rawActive = 1;
    ::tcsetattr(fd, TCSANOW, &mode);
  }
  int key = ConsoleNoKey;
  unsigned char b = 0;
  ssize_t n = -1;
  // Input that is not a terminal has no one typing at it: its next byte is
  // the key if it is there already, and the wait never blocks.
  pollfd ready{fd, POLLIN, 0};
  if (fd >= 0 && (terminal || (::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP))))) {
    do n = ::read(fd, &b, 1);
    while (n < 0 && errno == EINTR);
  }
  if (n == 1) {
    key = b;
    // The rest of an escape sequence or of a UTF-8 character belongs to the
    // same key: take the bytes that follow at once.
    if (raw && (b == 0x1b || b >= 0xc0)) {
      pollfd p{fd, POLLIN, 0};
      unsigned char rest[32];
      while (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        if (::read(fd, rest, sizeof rest) <= 0) break;
      }
    }
  }
  if (raw) {
    ::tcsetattr(fd, TCSANOW, &saved);
    s_rawActive = 0;
  }
  return key;
}

void RestoreInput() {
  if (s_rawActive) {
    ::tcsetattr(s_inFd, TCSANOW, &s_savedMode);
    s_rawActive = 0;
  }
}

// Async-signal-safe: the input's mode as it was found.
void RestoreInputForSignal() {
  if (s_rawActive) ::tcsetattr(s_inFd, TCSANOW, &s_savedMode);
}

void OnFatalSignal(int sig) {
  RestoreInputForSignal();
  s_restore(true);
  // The handler was reset on entry (SA_RESETHAND): raising again ends the
  // program the way the signal would have.
  ::raise(sig);
}

void OnStopSignal(int sig) {
  int savedErrno = errno;
  RestoreInputForSignal();
  s_restore(false);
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
  s_resume();
  errno = savedErrno;
}

void WatchSignals(void (*restore)(bool all), void (*resume)()) {
  s_restore = restore;
  s_resume = resume;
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

}  // namespace

void FillDefaults(ConsoleOps& ops) {
  if (!ops.is_terminal) ops.is_terminal = IsTerminal;
  if (!ops.write) ops.write = WriteAll;
  if (!ops.read_key) ops.read_key = ReadKey;
  if (!ops.restore_input) ops.restore_input = RestoreInput;
  if (!ops.watch_signals) ops.watch_signals = WatchSignals;
}

}  // namespace plat
