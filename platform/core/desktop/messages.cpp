// Message queues: posting to a thread's queue, sending to a window's
// procedure (across threads too: the sender waits, answering what is sent
// to it meanwhile), and taking messages from the queue, with the paint
// messages that invalid windows make.
#include <chrono>

#include "platform/core/desktop/desktop.h"
#include "platform/core/desktop/for_drawing.h"

namespace plat {
using namespace desktop;

namespace desktop {

// Moves messages between threads through one queue per thread, holding posted messages, pending
// sends and a quit flag. Fetching first presents finished drawing, then pumps the backend, answers
// pending sends, and only then looks for a message: posted ones first, then quit, then paint. A
// send to the calling thread's own window is a direct call; a send to another thread queues an
// entry and waits. Window procedures run with the lock released, because they call back into the
// service.
void DeliverSent() {
  Desktop& d = D();
  for (;;) {
    Lock lock(d.m);
    Queue& q = QueueOf(ThisThread());
    if (q.sent.empty()) return;
    Sent* s = q.sent.front();
    // The entry is taken off before the procedure runs, as the procedure may send or fetch
    // messages itself and so enter this loop again.
    q.sent.pop_front();
    Win* win = Find(s->window);
    WindowProc proc = win ? win->proc : nullptr;
    lock.unlock();
    // A window destroyed since the send answers 0, and its sender is still released below.
    LResult r = proc ? proc(s->window, s->message, s->w, s->l) : 0;
    lock.lock();
    // The entry lies on the sender's stack and disappears once the sender sees it done, so
    // everything that touches it happens before the lock is let go.
    s->result = r;
    s->done = true;
    QueueOf(s->sender).cv.notify_all();
  }
}

}  // namespace desktop

namespace {

LResult SendAcross(uint32_t thread, WindowHandle h, uint32_t message, WParam w, LParam l) {
  Desktop& d = D();
  Sent s{h, message, w, l, ThisThread()};
  Lock lock(d.m);
  QueueOf(thread).sent.push_back(&s);
  Wake(thread);
  Queue& mine = QueueOf(ThisThread());
  // Answering sends while waiting prevents a deadlock. If A sends to B and B's procedure sends
  // back to A, A runs that call here, B can then finish, and A gets its own result.
  while (!s.done) {
    if (!mine.sent.empty()) {  // answer what is sent to us meanwhile
      lock.unlock();
      DeliverSent();
      lock.lock();
      continue;
    }
    mine.cv.wait(lock);
  }
  return s.result;
}

}  // namespace

namespace desktop {

LResult CallProc(WindowHandle h, uint32_t message, WParam w, LParam l) {
  Lock lock(D().m);
  Win* win = Find(h);
  // An unknown window answers 0, which a caller cannot tell from a procedure that returned 0.
  if (!win) return 0;
  WindowProc proc = win->proc;
  const uint32_t thread = win->thread;
  lock.unlock();
  if (thread != ThisThread()) return SendAcross(thread, h, message, w, l);
  return proc(h, message, w, l);
}

bool PostTo(uint32_t thread, WindowHandle h, uint32_t message, WParam w, LParam l, bool front) {
  Message m{h, message, w, l, ClockMs(), {0, 0}};
  Lock lock(D().m);
  Queue& q = QueueOf(thread);
  if (front)
    q.posted.push_front(m);
  else
    q.posted.push_back(m);
  Wake(thread);
  return true;
}

}  // namespace desktop

bool PostMessage(WindowHandle h, uint32_t message, WParam w, LParam l) {
  // Without a window the message goes to the calling thread's own queue. DispatchMessage ignores
  // such a message, so the message loop has to handle it itself.
  if (!h) return PostTo(ThisThread(), nullptr, message, w, l, false);
  uint32_t thread = detail::WindowThread(h);
  return thread && PostTo(thread, h, message, w, l, false);
}

bool PostThreadMessage(uint32_t thread, uint32_t message, WParam w, LParam l) {
  return thread && PostTo(thread, nullptr, message, w, l, false);
}

void PostQuitMessage(int code) {
  Lock lock(D().m);
  Queue& q = QueueOf(ThisThread());
  // Quit is a flag and not a queue entry, so messages already posted are handed out before it. A
  // second call before it is taken only replaces the code.
  q.quit = true;
  q.quitCode = code;
}

LResult SendMessage(WindowHandle h, uint32_t message, WParam w, LParam l) {
  return CallProc(h, message, w, l);
}

namespace desktop {

// Looks at the queue of the calling thread without pumping the backend.
bool TakeMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last, bool remove) {
  Desktop& d = D();
  Lock lock(d.m);
  const uint32_t me = ThisThread();
  Queue& q = QueueOf(me);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (filter && it->window != filter) continue;
    if (!InRange(it->message, first, last)) continue;
    if (out) *out = *it;
    if (remove) {
      const uint32_t m = it->message;
      if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
        const uint32_t vk = it->w & 0xFF;
        const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
        // The synchronous key state moves on only when the key message is removed; peeking without
        // removal leaves it alone.
        d.sync[vk] = down;
      }
      q.posted.erase(it);
    }
    return true;
  }
  // Quit is answered whatever window filter and message range were asked for.
  if (q.quit) {
    if (out) *out = Message{nullptr, WM_QUIT, static_cast<WParam>(q.quitCode), 0, ClockMs(), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  if (InRange(WM_PAINT, first, last)) {
    // Paint messages are made up from the windows' state, frontmost window first, and never
    // stored. Even with `remove` set the same one comes back until the window is validated.
    for (WindowHandle h : d.z) {
      Win* w = Find(h);
      if (!w || w->thread != me || !w->invalid || !w->Visible() || w->Minimized()) continue;
      if (filter && filter != h) continue;
      if (out) *out = Message{h, WM_PAINT, 0, 0, ClockMs(), {0, 0}};
      return true;
    }
  }
  return false;
}

}  // namespace desktop

bool PeekMessage(Message* message, WindowHandle filter, uint32_t first, uint32_t last, uint32_t remove) {
  detail::GdiPresentDrawn();
  B().pump();
  DeliverSent();
  return TakeMessage(message, filter, first, last, remove & PM_REMOVE);
}

int GetMessage(Message* message, WindowHandle filter, uint32_t first, uint32_t last) {
  if (filter && !IsWindow(filter)) return -1;
  // The local copy lets the quit test below work when `message` is null. Each wait is limited to
  // 100 ms, after which the backend and the queue are looked at again.
  Message m{};
  while (!PeekMessage(&m, filter, first, last, PM_REMOVE)) WaitMessageTimeout(100);
  if (message) *message = m;
  return m.message == WM_QUIT ? 0 : 1;
}

bool WaitMessageTimeout(uint32_t timeoutMs) {
  detail::GdiPresentDrawn();
  B().pump();
  DeliverSent();
  if (detail::MessageWaiting()) return true;
  // A backend that cannot wait answers false, as NoWait does, and the thread then sleeps on its
  // queue's condition variable.
  if (!B().wait(timeoutMs)) {
    Lock lock(D().m);
    const uint32_t me = ThisThread();
    Queue& q = QueueOf(me);
    // The condition repeats what TakeMessage would find, plus pending sends. A kind of message
    // left out here would be noticed only after the timeout.
    q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      if (!q.posted.empty() || !q.sent.empty() || q.quit) return true;
      for (WindowHandle h : D().z)
        if (Win* w = Find(h); w && w->thread == me && w->invalid && w->Visible() && !w->Minimized()) return true;
      return false;
    });
  }
  B().pump();
  DeliverSent();
  // Answering a send may have used up the reason for waking, so the queue is checked again and the
  // result can be false before the time is over.
  return detail::MessageWaiting();
}

LResult DispatchMessage(const Message* m) {
  if (!m || !m->window) return 0;
  if (detail::WindowThread(m->window) != ThisThread()) return 0;
  LResult r = CallProc(m->window, m->message, m->w, m->l);
  // As long as the window stays invalid TakeMessage makes another WM_PAINT, so without this a
  // procedure that ignores painting would keep its loop busy for good.
  if (m->message == WM_PAINT) ValidateRect(m->window, nullptr);  // a procedure that did not paint
  return r;
}

namespace detail {

bool MessageWaiting() {
  {
    Lock lock(D().m);
    // TakeMessage does not look at sends, so they are tested separately.
    if (!QueueOf(ThisThread()).sent.empty()) return true;
  }
  return TakeMessage(nullptr, nullptr, 0, 0, false);
}

}  // namespace detail

}  // namespace plat
