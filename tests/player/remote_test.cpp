// Windows of another process: a child process reads this process's window
// title, sends it messages and WM_COPYDATA, and is refused the messages whose
// parameters are pointers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/inspect.h"
#include "platform/remote.h"

namespace {

// A window lives in this process while a forked child reaches it by its number. Proc runs on the
// parent's side and notes in g_seen what arrives; the child checks the answers it gets and reports
// through its exit code. The parent pumps messages until the child has ended, and compares g_seen
// after that.
struct Seen {
  int privates = 0, positions = 0;
  std::string copied;
  plat::WParam from = 0;
};
Seen g_seen;

plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (m == 0x2723) {
    ++g_seen.privates;
    // The answer mixes both parameters, so the child can tell that each came across: 5 + 2 * 100 =
    // 205.
    return static_cast<plat::LResult>(wp + 2 * static_cast<plat::WParam>(lp));
  }
  if (m == plat::WM_WINDOWPOSCHANGING) ++g_seen.positions;
  if (m == plat::WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
    // Copied by length, because the text holds a zero byte in the middle.
    g_seen.copied.assign(static_cast<const char*>(cd->data), cd->bytes);
    g_seen.from = wp;
    return cd->kind == 0x1234 ? 77 : 0;
  }
  return plat::DefWindowProc(w, m, wp, lp);
}

/// The child's part; its exit code tells which check failed.
int Child(uint32_t number) {
  // Room for 30 characters and the closing zero, so the window's title of 32 characters must
  // arrive cut.
  char title[31] = {};
  if (!plat::RemoteWindowText(number, title, sizeof title)) return 10;
  if (std::strcmp(title, "Vexlar for Windows - a test ho") != 0) return 11;  // 30 characters
  plat::LResult answer = 0;
  if (!plat::RemoteSendMessage(number, 0x2723, 5, 100, &answer) || answer != 205) return 12;
  if (plat::RemoteSendMessage(number, plat::WM_WINDOWPOSCHANGING, 0, 0x1000, &answer)) return 13;
  // sizeof counts the inner and the closing zero: 12 + 1 + 8 + 1 = 22 bytes.
  const char text[] = "version text\0and more";
  plat::CopyData data{0x1234, sizeof text, text};
  if (!plat::RemoteSendCopyData(number, nullptr, data, &answer) || answer != 77) return 14;
  if (plat::RemoteWindowText(number + 1, title, sizeof title)) return 15;  // no such window there
  return 0;
}

TEST(RemoteWindows, AnotherProcessReachesThisOnesWindow) {
  plat::HeadlessWindowsReset();
  plat::WindowClass cls;
  cls.className = "RemoteTest";
  cls.proc = Proc;
  ASSERT_NE(plat::RegisterClass(cls), 0);
  plat::WindowHandle w = plat::CreateWindowEx(0, "RemoteTest", "Vexlar for Windows - a test host", plat::WS_POPUP, 0,
                                              0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  const uint32_t number = plat::WindowNumber(w);  // starts answering other processes
  g_seen = Seen{};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and stream buffers that fork copied from the test program.
  if (child == 0) ::_exit(Child(number));
  int status = 0;
  // WNOHANG keeps waitpid from blocking, so messages are dispatched while the child works. The
  // count bounds the wait for a child that hangs.
  for (int i = 0; i < 100000; ++i) {
    plat::Message m;
    while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
    if (::waitpid(child, &status, WNOHANG) == child) break;
    ::usleep(1000);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(g_seen.privates, 1);
  EXPECT_EQ(g_seen.positions, 0);  // the pointer message never arrived
  EXPECT_EQ(g_seen.copied, std::string("version text\0and more", 22));
  EXPECT_EQ(g_seen.from, 0u);
  plat::DestroyWindow(w);
  plat::UnregisterClass("RemoteTest", nullptr);
}

}  // namespace
