// Child processes on pipes and pseudo-terminals, and a small terminal.
#include "extractor/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef MORBMOV_PATH
#define MORBMOV_PATH ""
#endif

namespace harness {
namespace {

// The monotonic clock keeps deadlines right when the system time is changed during a test.
long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// For a child ended by a signal, exited and code keep their defaults, so a test has to look at
// exited before it trusts code.
Exit Decode(int status) {
  Exit e;
  if (WIFEXITED(status)) {
    e.exited = true;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
  }
  return e;
}

// In the child: the working directory, the environment, then the program.
[[noreturn]] void StartChild(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
                             const std::function<int()>& body) {
  // 126 and 127 tell a failed start from the program's own codes: 126 for the directory, 127 for a
  // program that could not be run. _exit is used throughout, since exit would run the test
  // process's exit handlers and flush its copied stdio buffers a second time.
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : env) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  if (argv.empty()) _exit(body ? body() : 127);
  std::vector<char*> args;
  // execv takes non-const pointers but does not change the strings. It does not search PATH
  // either, so argv[0] has to be a path.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  _exit(127);
}

}  // namespace

PipeRun RunPiped(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
                 const std::string& input, bool keepInputOpen, int timeoutMs) {
  // Close-on-exec drops the child's copies of these ends, while the dup2 copies on 0 to 2 survive.
  // If the child kept the write end of its own input, it would never see that input end.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) std::abort();
  // What fits in the pipe is there before the child starts, so that a child
  // that takes only input already waiting sees all of it.
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  while (sent < input.size()) {
    ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
    // A full pipe ends this loop with EAGAIN; the remainder is sent from the poll loop below.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    StartChild(argv, cwd, env, {});
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  PipeRun run;
  // With SIGPIPE ignored, writing to a child that no longer reads fails with an error instead of
  // ending the test process.
  int inFd = in[1];
  if (sent >= input.size() && !keepInputOpen) {
    ::close(inFd);
    inFd = -1;
  }
  long deadline = NowMs() + timeoutMs;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    // poll skips negative descriptors, which is how a finished stream is taken out of the set
    // without moving the others.
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (sent >= input.size()) fds[2].fd = -1;
    long left = deadline - NowMs();
    if (left <= 0) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 3, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive while output is still in the pipe, so it leads to a read too; the
      // stream counts as closed only when read returns nothing more.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0)
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      else
        (i == 0 ? outOpen : errOpen) = false;
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
      ssize_t n = ::write(inFd, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 || sent >= input.size()) {
        if (!keepInputOpen) {
          ::close(inFd);
          inFd = -1;
        }
        // After a failed write the rest of the input is given up. Marking it as sent keeps the
        // descriptor out of the next poll, which would otherwise report the error again and again.
        sent = input.size();
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit = Decode(status);
  // With keepInputOpen the write end stays open until here, after the child was collected, so the
  // child never saw its input end.
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  ::close(err[0]);
  return run;
}

PtyRun::PtyRun(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
               std::function<int()> body) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &start_);
  pid_ = ::fork();
  // The order matters: only a session leader can take a controlling terminal, so setsid precedes
  // TIOCSCTTY.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    // If the slave already is one of 0 to 2, closing it would close a standard stream.
    if (slave_ > 2) ::close(slave_);
    ::close(master_);
    StartChild(argv, cwd, env, body);
  }
  // The test keeps the terminal's other end open, so that its modes can be
  // read after the child is gone.
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyRun::~PtyRun() {
  // Once the child has been collected its id may belong to another process, so it must not be
  // signalled any more.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

// Returns true only when output was read, and looks for the child's end only when there was none.
// This process holds the slave open too, so the master reports no hang-up and waitpid is the way
// to learn of the end.
bool PtyRun::Pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r > 0 && (p.revents & POLLIN)) {
    char buffer[65536];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      raw_.append(buffer, static_cast<size_t>(n));
      return true;
    }
  }
  if (!ended_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      exit_ = Decode(status);
    }
  }
  return false;
}

bool PtyRun::WaitFor(const std::string& text, int count, int timeoutMs) {
  auto seen = [&] {
    int found = 0;
    // Counts matches without overlap in everything received since the start, so earlier output
    // counts as well.
    for (size_t at = raw_.find(text); at != std::string::npos; at = raw_.find(text, at + text.size())) ++found;
    return found >= count;
  };
  long deadline = NowMs() + timeoutMs;
  while (!seen()) {
    if (NowMs() > deadline) return false;
    if (!Pump(50) && ended_) {
      // The child may have left output in the terminal, so that is drained before the final
      // answer.
      while (Pump(0)) {
      }
      return seen();
    }
  }
  return true;
}

bool PtyRun::WaitForRawMode(int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  while (NowMs() <= deadline) {
    // Raw here means that line editing and echo are both off. Pumping in between also keeps the
    // child from blocking on a full terminal.
    if (!(Mode().c_lflag & (ICANON | ECHO))) return true;
    if (!Pump(5) && ended_) return false;
  }
  return false;
}

void PtyRun::Send(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) < 0) std::abort();
}

void PtyRun::Kill(int signal) { ::kill(pid_, signal); }

Exit PtyRun::Finish(int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  // Output is read while waiting, because a child blocked on a full terminal would never end. A
  // child past the deadline is killed, and the result then shows SIGKILL.
  while (!ended_) {
    if (NowMs() > deadline) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      ended_ = true;
      exit_ = Decode(status);
      break;
    }
    Pump(50);
  }
  while (Pump(0)) {
  }
  return exit_;
}

termios PtyRun::Mode() const {
  termios mode{};
  ::tcgetattr(slave_, &mode);
  return mode;
}

Screen Render(const std::string& raw) {
  Screen s;
  // One text per cell: a character of one or more UTF-8 bytes.
  std::vector<std::vector<std::string>> lines(1);
  size_t row = 0, col = 0;
  std::vector<std::string> titleStack;
  auto put = [&](char ch) {
    auto& line = lines[row];
    // A UTF-8 continuation byte (0x80 to 0xbf) joins the cell before the cursor. For c3 a9, c3
    // fills a new cell and a9 is added to it, so the letter takes one column.
    if (static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) < 0xc0 && col > 0 &&
        col <= line.size()) {
      line[col - 1] += ch;
      return;
    }
    if (line.size() <= col) line.resize(col + 1, " ");
    line[col++] = std::string(1, ch);
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    char ch = raw[i];
    if (ch == '\033' && i + 1 < raw.size() && raw[i + 1] == ']') {
      size_t end = i + 2;
      while (end < raw.size() && raw[end] != '\007' &&
             !(raw[end] == '\033' && end + 1 < raw.size() && raw[end + 1] == '\\'))
        ++end;
      std::string body = raw.substr(i + 2, end - i - 2);
      if (body.rfind("0;", 0) == 0 || body.rfind("2;", 0) == 0) {
        s.title = body.substr(2);
        s.titlesSet.push_back(s.title);
      }
      // The title ends with BEL or with ESC and a backslash; in the second case the backslash has
      // to be skipped too.
      i = end < raw.size() && raw[end] == '\033' ? end + 1 : end;
    } else if (ch == '\033' && i + 1 < raw.size() && raw[i + 1] == '[') {
      size_t end = i + 2;
      while (end < raw.size() && !(raw[end] >= 0x40 && raw[end] <= 0x7e)) ++end;
      if (end >= raw.size()) break;
      std::string params = raw.substr(i + 2, end - i - 2);
      char final = raw[end];
      int n = std::atoi(params.c_str());
      // A missing or zero count means 1, as terminals take it.
      size_t count = n > 0 ? static_cast<size_t>(n) : 1;
      if (params == "?25" && final == 'l') {
        s.cursorVisible = false;
      } else if (params == "?25" && final == 'h') {
        s.cursorVisible = true;
      } else if (final == 'A') {
        row = row >= count ? row - count : 0;
      } else if (final == 'B') {
        row += count;
      } else if (final == 'C') {
        col += count;
      } else if (final == 'D') {
        col = col >= count ? col - count : 0;
      } else if (final == 'G') {
        col = count - 1;
      } else if (final == 't' && params == "22;0") {
        titleStack.push_back(s.title);
        ++s.titleStackDepth;
      } else if (final == 't' && params == "23;0") {
        // The depth may fall below zero, so a title popped without having been pushed shows up as
        // well.
        --s.titleStackDepth;
        if (!titleStack.empty()) {
          s.title = titleStack.back();
          titleStack.pop_back();
        }
      } else if (final == 'q' && !params.empty() && params.back() == ' ') {
        ++s.cursorShapeChanges;
        s.cursorShape = n;
      } else {
        put('?');  // a sequence this terminal does not know shows up
      }
      i = end;
    } else if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      // A line feed leaves the column alone; going back to column 0 takes the "\r" that the
      // terminal driver adds.
      ++row;
    } else if (ch == '\b') {
      if (col > 0) --col;
    } else if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
      put('^');  // so does a stray control
      // Caret notation: BEL (7) becomes ^G, and 0x7f gives (0x7f + 0x40) & 0x7f = 0x3f, so ^?.
      put(static_cast<char>((ch + '@') & 0x7f));
    } else {
      put(ch);
    }
    while (lines.size() <= row) lines.emplace_back();
  }
  for (size_t r = 0; r < lines.size(); ++r) {
    std::string line;
    for (const auto& cell : lines[r]) line += cell;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    s.text += line;
    if (r + 1 < lines.size()) s.text += "\n";
  }
  return s;
}

std::string MorbmovPath() {
  if (const char* dir = std::getenv("VEXLA_TEST_BIN"); dir && *dir) {
    std::string path = std::string(dir) + "/extractor/morbmov";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return MORBMOV_PATH;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morbmov-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the path is taken from pattern afterwards.
  if (!::mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, not an error; WaitUntilStopped relies on
  // this when a process is gone.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace harness
