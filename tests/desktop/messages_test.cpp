// Window procedures and subclassing, sending and posting, the queue's order
// and filters, messages between threads, waiting, and message boxes.
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop/desktop_fixture.h"

namespace desktop {
namespace {

using Strings = std::vector<std::string>;

// The procedure each subclass replaced, as SetWindowProc answered it. They are globals because a
// window procedure is a plain function and has nowhere else to keep the next one in line.
WindowProc g_first, g_second;

// Adds 1 to the parameter on the way in and 100 to the answer on the way out, so both the log and
// the result show where in the chain it ran.
LResult FirstSubclass(WindowHandle h, uint32_t m, WParam w, LParam l) {
  if (m == WM_USER + 5) {
    Log().push_back("first " + std::to_string(w));
    return CallWindowProc(g_first, h, m, w + 1, l) + 100;
  }
  return CallWindowProc(g_first, h, m, w, l);
}

// Multiplies by 10 on the way in and adds 1000 on the way out. Multiplying and adding give
// different results in a different order: 2 becomes 21 when this one runs first, but 30 when
// FirstSubclass does.
LResult SecondSubclass(WindowHandle h, uint32_t m, WParam w, LParam l) {
  if (m == WM_USER + 5) {
    Log().push_back("second " + std::to_string(w));
    return CallWindowProc(g_second, h, m, w * 10, l) + 1000;
  }
  // The low four bits of a system command are not part of the command, so they are masked off
  // before comparing; SC_RESTORE | 2 is still a restore.
  if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_RESTORE) return 0;  // as the display buffer's owner procedure
  return CallWindowProc(g_second, h, m, w, l);
}

// The innermost procedure: it answers the parameter exactly as the subclasses left it.
LResult Answering(WindowHandle h, uint32_t m, WParam w, LParam l) {
  if (m == WM_USER + 5) {
    Log().push_back("own " + std::to_string(w));
    return static_cast<LResult>(w);
  }
  return Recorder(h, m, w, l);
}

TEST_F(Desktop, SubclassesRunInFrontOfTheWindowsOwnProcedure) {
  WindowHandle a = Make("a");
  SetWindowProc(a, Answering);
  g_first = SetWindowProc(a, FirstSubclass);
  EXPECT_EQ(g_first, &Answering);
  g_second = SetWindowProc(a, SecondSubclass);
  EXPECT_EQ(g_second, &FirstSubclass);
  EXPECT_EQ(GetWindowProc(a), &SecondSubclass);
  Log().clear();
  // 2 is multiplied to 20 by the outer subclass and raised to 21 by the inner one. The window's
  // own procedure answers 21, and on the way back 100 and then 1000 are added, giving 1121.
  EXPECT_EQ(SendMessage(a, WM_USER + 5, 2, 0), 20 + 1 + 100 + 1000);
  EXPECT_EQ(Take(), (Strings{"second 2", "first 20", "own 21"}));

  // The restore command stops in front; the rest goes through.
  ShowWindow(a, SW_SHOW);
  ShowWindow(a, SW_MINIMIZE);
  SendMessage(a, WM_SYSCOMMAND, SC_RESTORE | 2, 0);
  EXPECT_TRUE(IsIconic(a));
  SendMessage(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(a));

  // Taking the subclasses out again, last first.
  EXPECT_EQ(SetWindowProc(a, g_second), &SecondSubclass);
  // Each swap answers the procedure it took out. Going last to first matters because each saved
  // pointer leads one step inward: g_second is FirstSubclass, and g_first is Answering.
  EXPECT_EQ(SetWindowProc(a, g_first), &FirstSubclass);
  Log().clear();
  EXPECT_EQ(SendMessage(a, WM_USER + 5, 3, 0), 3);
  EXPECT_EQ(Take(), Strings{"own 3"});
  EXPECT_EQ(SetWindowProc(a, nullptr), nullptr) << "a window always has a procedure";
  EXPECT_EQ(GetWindowProc(a), &Answering);
  EXPECT_EQ(GetWindowLongPtr(a, GWL_WNDPROC), reinterpret_cast<intptr_t>(&Answering));
}

TEST_F(Desktop, SentMessagesRunAtOncePostedOnesInOrderWithTheirParametersWhole) {
  WindowHandle a = Make("a"), b = Make("b");
  Take();
  // A value that needs all 64 bits, so cutting it to 32 anywhere on the way would change the
  // logged number.
  const LParam big = static_cast<LParam>(0x123456789ABCDEF0ll);
  EXPECT_EQ(SendMessage(a, 0x5A78, 0xFFFF, big), 0);
  EXPECT_EQ(Take(), Strings{"a 5A78 65535 " + std::to_string(big)});

  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  PostMessage(nullptr, WM_USER + 3, 3, 0);  // a thread message
  PostMessage(a, 0x2723, 0, 0);
  // Posted before the last message on purpose: the quit message must still come out after it.
  PostQuitMessage(0);
  PostMessage(a, WM_USER + 4, 4, 0);
  EXPECT_EQ(Take(), Strings{}) << "posting calls nothing";

  Message m{};
  // PM_NOREMOVE leaves b's message in the queue, which is why "2 b" is found again by the loop
  // below. The range peek after it does remove 0x2723, so that one is absent there.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u) << "only b's";
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0x2700, 0x2800, PM_REMOVE));
  EXPECT_EQ(m.message, 0x2723u) << "only that range";
  EXPECT_EQ(m.window, a);

  Strings taken;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(std::to_string(m.message - WM_USER) + (m.window ? " " + NameOf(m.window) : " thread"));
    if (m.message == WM_QUIT) break;
    DispatchMessage(&m);
  }
  EXPECT_EQ(taken, (Strings{"1 a", "2 b", "3 thread", "4 a", std::to_string(WM_QUIT - WM_USER) + " thread"}))
      << "the quit message after every posted one";
  // Dispatching the thread message calls no procedure, as it has no window; so 3 appears among the
  // taken messages but not here.
  EXPECT_EQ(Take(), (Strings{"a 0401 1 0", "b 0402 2 0", "a 0404 4 0"}));
  EXPECT_EQ(GetMessage(&m, HWND_BOTTOM, 0, 0), -1) << "a filter that is no window";
}

TEST_F(Desktop, AnotherThreadsSendRunsOnTheOwnersThreadWhenItLooksAtItsQueue) {
  static std::atomic<uint32_t> ranOn{0};
  WindowClass cls;
  cls.className = "Owned";
  cls.proc = [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m == WM_COPYDATA) {
      ranOn = GetCurrentThreadId();
      const auto* data = reinterpret_cast<const CopyData*>(l);
      // The answer 0x2323 proves that the pointed-to data arrived whole; 6 bytes are "hello" with
      // its terminating zero. The data lives on the sender's stack and stays valid because the
      // sender waits in SendMessage until this returns.
      return data->kind == 0x1234 && data->bytes == 6 ? 0x2323 : 1;
    }
    return DefWindowProc(h, m, w, l);
  };
  ASSERT_NE(RegisterClass(cls), 0);
  WindowHandle a = CreateWindowEx(0, "Owned", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::atomic<bool> answered{false};
  LResult answer = 0;
  uint32_t otherThread = 0;
  std::thread other([&] {
    otherThread = GetCurrentThreadId();
    CopyData data{0x1234, 6, "hello"};
    answer = SendMessage(a, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data));
    // Posted only after the send was answered, so a posted message seen by the test thread means
    // that the sent one has already run.
    PostMessage(a, WM_USER + 9, 9, 0);
    answered = true;
  });
  // Nothing runs until this thread looks at its queue.
  while (!answered) {
    Message m{};
    // Looking at the queue is what lets the waiting send run. The call itself answers true only
    // for the posted message, and PM_NOREMOVE keeps that one for the check after the join.
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
    std::this_thread::yield();
  }
  // `answer` and `otherThread` are plain variables written by the other thread; they may be read
  // only after the join.
  other.join();
  EXPECT_EQ(answer, 0x2323);
  EXPECT_EQ(ranOn.load(), GetCurrentThreadId());
  EXPECT_NE(otherThread, GetCurrentThreadId());
  Message m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9u) << "a post from another thread reaches the owner's queue";
}

TEST_F(Desktop, AWindowsProcedureRunsOnlyOnTheThreadThatMadeIt) {
  static std::atomic<uint32_t> procThread{0};
  static std::atomic<int> calls{0};
  WindowClass cls;
  cls.className = "Elsewhere";
  cls.proc = [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    // Creation messages are below WM_USER and go uncounted, so `calls` counts just the messages
    // this test sends or posts.
    if (m >= WM_USER) {
      procThread = GetCurrentThreadId();
      // Counted after procThread is stored: whoever sees the new count also sees the thread that
      // belongs to it.
      ++calls;
      return static_cast<LResult>(w * 2);
    }
    return DefWindowProc(h, m, w, l);
  };
  ASSERT_NE(RegisterClass(cls), 0);
  std::atomic<WindowHandle> made{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> ownerThread{0};
  std::thread owner([&] {
    ownerThread = GetCurrentThreadId();
    made = CreateWindowEx(0, "Elsewhere", "e", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Message m{};
    // The owner has to keep looking at its queue, since that is what serves both the other
    // thread's sends and its posts.
    while (!stop) {
      if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      else std::this_thread::yield();
    }
  });
  while (!made) std::this_thread::yield();
  WindowHandle w = made;
  EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), ownerThread.load());
  EXPECT_EQ(SendMessage(w, WM_USER, 21, 0), 42) << "answered by the owner's thread";
  EXPECT_EQ(procThread.load(), ownerThread.load());
  // A posted message is the owner's to take; this thread cannot dispatch it.
  Message foreign{w, WM_USER + 1, 1, 0, 0, {0, 0}};
  // The count stays at 1, from the send above: dispatching on the wrong thread answers 0 and does
  // not run the procedure.
  EXPECT_EQ(DispatchMessage(&foreign), 0);
  EXPECT_EQ(calls.load(), 1);
  ASSERT_TRUE(PostMessage(w, WM_USER + 2, 3, 0));
  while (calls < 2) std::this_thread::yield();
  EXPECT_EQ(procThread.load(), ownerThread.load());
  EXPECT_FALSE(DestroyWindow(w)) << "only its own thread destroys it";
  // Set only when the window is no longer needed, as nothing serves its messages once the owner's
  // loop has ended.
  stop = true;
  owner.join();
}

TEST_F(Desktop, WaitingMovesTheHeadlessClockAndEndsAtAMessage) {
  const uint32_t start = ClockMs();
  // False means the time ran out without a message. The bounds below accept 250 to 259
  // milliseconds on the clock.
  EXPECT_FALSE(WaitMessageTimeout(250));
  const uint32_t after = ClockMs();
  EXPECT_GE(after - start, 250u);
  EXPECT_LT(after - start, 260u);
  PostMessage(nullptr, WM_USER, 0, 0);
  EXPECT_TRUE(WaitMessageTimeout(1000));
  EXPECT_LT(ClockMs() - after, 10u) << "a message was there: no waiting";
}

TEST_F(Desktop, MessageBoxesGoToTheMessagesFileAsExactJsonLines) {
  // A writable array, because mkdtemp puts the real name in place of the X characters.
  char dir[] = "/tmp/vexla-boxes-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/boxes.jsonl";
  setenv("VEXLA_MESSAGES", file.c_str(), 1);
  WindowHandle a = Make("a");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(a, " Error opening file: MOVIE.VXL.", "VexlaPlay", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "Line one\nsaid \"two\"\\\tend \xC3\xA9 \xE9", "VexlaPlay - V3.0c", MB_OK), IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VEXLA_MESSAGES");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "{\"title\": \"VexlaPlay\", \"text\": \" Error opening file: MOVIE.VXL.\", \"icon\": \"error\"}\n"
            "{\"title\": \"VexlaPlay - V3.0c\", \"text\": \"Line one\\nsaid \\\"two\\\"\\\\\\tend \xC3\xA9 \\u00e9\", "
            "\"icon\": \"none\"}\n");
  EXPECT_NE(err.find("Error opening file: MOVIE.VXL."), std::string::npos);
  EXPECT_NE(err.find("Line one\nsaid"), std::string::npos);
  const auto boxes = HeadlessMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].errorIcon);
  EXPECT_EQ(boxes[0].owner, a);
  EXPECT_FALSE(boxes[1].errorIcon);
  EXPECT_EQ(boxes[1].title, "VexlaPlay - V3.0c");
  // The file goes first, since rmdir removes only empty directories.
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace desktop
