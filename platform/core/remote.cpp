// Windows of other processes over Unix-domain sockets in the user's own
// directory (see platform/remote.h).
#include "platform/remote.h"

#include "platform/core/remote_rules.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {
namespace {

// Both ends check this value: Serve drops a request without it, and Ask refuses an answer without
// it.
constexpr uint32_t kMagic = 0x56584C57;  // "VXLW"
using remote::Crosses;
using remote::kMaxData;
// These values travel in Request::op, so both processes must agree on them. Serve answers a value
// it does not know with found = 0.
enum Op : uint32_t { OpText = 1, OpSend = 2, OpCopyData = 3 };

// Sent as the raw bytes of the struct, followed by `bytes` bytes of data. The fields fill 48 bytes
// without gaps, and sender and receiver must share the layout exactly.
struct Request {
  uint32_t magic, op, number, message;
  uint64_t w;
  int64_t l;
  uint64_t kind;
  uint32_t bytes, textMax;
};
// Sent back raw like Request, followed by `bytes` bytes of window text. `pad` fills the struct out
// to a multiple of 8, so no unset bytes are sent.
struct Answer {
  uint32_t magic;
  int32_t found;
  int64_t result;
  uint32_t bytes, pad;
};

/// The user's directory, made when missing; empty when it is not safe.
std::string UserDirectory(std::string* error) {
  std::string dir;
  // An empty XDG_RUNTIME_DIR counts as unset. Sender and receiver both come through here, and they
  // meet only if they arrive at the same directory.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime)
    dir = std::string(runtime) + "/vexla";
  else
    dir = "/tmp/vexla-" + std::to_string(::getuid());
  // An existing directory is accepted at this point, because the test below judges it whoever made
  // it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return {};
  }
  // lstat does not follow a symbolic link, so a link in the directory's place fails S_ISDIR. The
  // mode must give nothing to group or others: 0700 & 077 is 0 and passes, 0755 & 077 is 055 and
  // is refused.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    if (error) *error = dir + ": not a directory of this user's alone";
    return {};
  }
  return dir;
}

std::string SocketPath(const std::string& dir, uint32_t process) {
  return dir + "/" + std::to_string(process) + ".sock";
}

/// The socket address of a path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un* addr) {
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  // The >= keeps one byte for the terminating zero that the copy below includes.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Asks the kernel who is at the other end of the connection. Both sides use it: Serve before
// reading a request, Ask before sending one.
bool SameUser(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// A stream socket may take only part of the data, so this loops until all is sent. MSG_NOSIGNAL
// turns a peer that has gone into an error return; without it SIGPIPE would by default end the
// process.
bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t k = ::recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    // Zero means the peer closed before all n bytes came; a timeout arrives as -1. Either way the
    // partial data is given up.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// The limit holds for each blocking call, not for the whole exchange.
void SetTimeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// ------------------------------------------------------------ the receiver

void Serve(int client) {
  // Clients are served one after another on the listening thread, so a silent one would otherwise
  // hold up all that follow.
  SetTimeouts(client, 5);
  Request rq{};
  // The sizes are checked before anything is allocated from them.
  if (!SameUser(client) || !ReadAll(client, &rq, sizeof rq) || rq.magic != kMagic || rq.bytes > kMaxData ||
      rq.textMax > kMaxData)
    return;
  // The extra byte keeps data() pointing at real storage when no data was sent, and leaves a zero
  // after the data.
  std::vector<char> data(rq.bytes + 1, 0);
  if (rq.bytes && !ReadAll(client, data.data(), rq.bytes)) return;
  Answer an{kMagic, 0, 0, 0, 0};
  std::vector<char> text;
  WindowHandle window = WindowFromNumber(rq.number);
  if (window && IsWindow(window)) {
    an.found = 1;
    switch (rq.op) {
      case OpText: {
        // A textMax of 0 still gets a one-byte buffer, so GetWindowText is never given an empty
        // one.
        const int max = rq.textMax ? static_cast<int>(rq.textMax) : 1;
        text.assign(static_cast<size_t>(max), 0);
        const int n = GetWindowText(window, text.data(), max);
        text.resize(static_cast<size_t>(n > 0 ? n : 0));
        break;
      }
      case OpSend:
        // Checked again here although RemoteSendMessage checks too: the receiver applies the rule
        // itself, whatever the sender did.
        if (!Crosses(rq.message)) {
          an.found = 0;
          break;
        }
        an.result = SendMessage(window, rq.message, static_cast<WParam>(rq.w), static_cast<LParam>(rq.l));
        break;
      case OpCopyData: {
        // The sender's pointer means nothing here, so the record is rebuilt around the received
        // bytes. It points into `data` and is valid only until SendMessage returns.
        CopyData cd{static_cast<uintptr_t>(rq.kind), rq.bytes, data.data()};
        an.result = SendMessage(window, WM_COPYDATA, static_cast<WParam>(rq.w), reinterpret_cast<LParam>(&cd));
        break;
      }
      default:
        an.found = 0;
        break;
    }
  }
  an.bytes = static_cast<uint32_t>(text.size());
  if (WriteAll(client, &an, sizeof an) && !text.empty()) WriteAll(client, text.data(), text.size());
}

struct Listener {
  std::mutex m;
  bool started = false;
  std::string path;
};
// Never freed, because Unlink reads it while the process exits.
Listener& L() {
  static Listener* l = new Listener();  // lives as long as the process
  return *l;
}

void Unlink() {
  if (!L().path.empty()) ::unlink(L().path.c_str());
}

// -------------------------------------------------------------- the sender

/// One request to the process the number names; false when it cannot be
/// reached or has no such window.
bool Ask(uint32_t number, const Request& rq, const void* data, Answer* an, std::string* text) {
  // The upper 22 bits of a window number hold the process. For example, 1263621 >> 10 is 1234,
  // which leads to the socket 1234.sock.
  const uint32_t process = number >> 10;
  if (number == 0 || process == 0) return false;
  const std::string dir = UserDirectory(nullptr);
  if (dir.empty()) return false;
  sockaddr_un addr;
  if (!SocketAddress(SocketPath(dir, process), &addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetTimeouts(fd, 10);
  // The steps run in order and the first failure skips the rest. The answer's size is checked
  // before a string of that size is made below.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && SameUser(fd) &&
            WriteAll(fd, &rq, sizeof rq) && (rq.bytes == 0 || WriteAll(fd, data, rq.bytes)) &&
            ReadAll(fd, an, sizeof *an) && an->magic == kMagic && an->bytes <= kMaxData;
  if (ok && an->bytes) {
    std::string t(an->bytes, '\0');
    ok = ReadAll(fd, t.data(), t.size());
    if (ok && text) *text = t;
  }
  ::close(fd);
  return ok && an->found;
}

}  // namespace

// Starts listening once per process; later calls just return true. A failed call leaves `started`
// false, so it may be tried again.
bool RemoteListen(std::string* error) {
  Listener& l = L();
  std::lock_guard<std::mutex> lock(l.m);
  if (l.started) return true;
  const std::string dir = UserDirectory(error);
  if (dir.empty()) return false;
  // Masked to the 22 bits that a window number has for the process, so that the path matches the
  // one Ask derives.
  const std::string path = SocketPath(dir, GetCurrentProcessId() & 0x3FFFFFu);
  sockaddr_un addr;
  if (!SocketAddress(path, &addr)) {
    if (error) *error = path + ": name too long";
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());  // a socket of an earlier process with this identifier
  // The socket file gets its permissions at bind, so the mask is set just for that call. It
  // belongs to the whole process and is put back at once.
  const mode_t old = ::umask(077);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 8) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  l.path = path;
  l.started = true;
  std::atexit(Unlink);
  std::thread([fd] {
    for (;;) {
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        // These errors concern one call or one connection, so listening goes on; any other ends
        // the thread.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      Serve(client);
      ::close(client);
    }
  }).detach();
  return true;
}

bool RemoteWindowText(uint32_t number, char* text, int max) {
  if (!text || max <= 0) return false;
  if (WindowHandle local = WindowFromNumber(number)) {
    GetWindowText(local, text, max);
    return true;
  }
  Request rq{kMagic, OpText, number, 0, 0, 0, 0, 0, static_cast<uint32_t>(max)};
  Answer an{};
  std::string t;
  if (!Ask(number, rq, nullptr, &an, &t)) return false;
  // Leaves room for the zero: with max 4, a title of 6 bytes is cut to 3.
  const size_t n = t.size() < static_cast<size_t>(max - 1) ? t.size() : static_cast<size_t>(max - 1);
  std::memcpy(text, t.data(), n);
  text[n] = '\0';
  return true;
}

bool RemoteSendMessage(uint32_t number, uint32_t message, WParam w, LParam l, LResult* answer) {
  if (answer) *answer = 0;
  // Tried before the Crosses test, since a window of this process may take any message, pointers
  // included.
  if (remote::SendHere(number, message, w, l, answer)) return true;
  if (!Crosses(message)) return false;
  Request rq{kMagic, OpSend, number, message, static_cast<uint64_t>(w), static_cast<int64_t>(l), 0, 0, 0};
  Answer an{};
  if (!Ask(number, rq, nullptr, &an, nullptr)) return false;
  if (answer) *answer = static_cast<LResult>(an.result);
  return true;
}

bool RemoteSendCopyData(uint32_t number, WindowHandle from, const CopyData& data, LResult* answer) {
  if (answer) *answer = 0;
  // Tested before the local attempt, so the 65536-byte limit holds for windows of this process
  // too.
  if (data.bytes > kMaxData || (data.bytes && !data.data)) return false;
  if (remote::SendCopyDataHere(number, from, data, answer)) return true;
  // The sending window crosses as its number, since its handle is meaningful only in this process.
  // The local path above passes the handle itself.
  Request rq{kMagic, OpCopyData, number, WM_COPYDATA, WindowNumber(from), 0, data.kind, data.bytes, 0};
  Answer an{};
  if (!Ask(number, rq, data.data, &an, nullptr)) return false;
  if (answer) *answer = static_cast<LResult>(an.result);
  return true;
}

}  // namespace plat
