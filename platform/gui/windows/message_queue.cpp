// The message queues of the window threads: posting, retrieval in the
// platform's order (posted, quit, paint, timer), dispatch and timers.
#include <algorithm>
#include <atomic>

#include "platform/gui/windows/wm_internal.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"

namespace plat {
namespace wm {

// Keeps one queue per thread, created on first use, and feeds each thread from it. Posters append
// to the owning thread's queue under S().m and wake it; GetMessage, PeekMessage and WaitMessageFor
// share Retrieve, which looks with TryFetch under that lock and waits on the clock without it.
// When nothing posted matches, TryFetch makes quit, paint and timer messages from the quit flag,
// the windows' invalid flags and the timers' due times. DispatchMessage then runs the window
// procedure with S().m released, so the procedure may call back in here.
ThreadQueue& QueueOf(uint32_t thread) {
  auto& q = S().queues[thread];
  if (!q) {
    q = std::make_shared<ThreadQueue>();
    q->thread = thread;
  }
  return *q;
}

void WakeLocked(uint32_t thread) {
  // Only a queue's own thread waits on it, and a thread that invalidates its
  // own windows is running: it sees the change at its next look, and a wake
  // would only cost a system call per window of a repaint.
  if (thread == GetCurrentThreadId()) return;
  // Uses find, not QueueOf, so that waking a thread without a queue does not create one.
  auto it = S().queues.find(thread);
  if (it != S().queues.end()) it->second->wake.notify_all();
}

namespace {

uint64_t NowMs() {
  return CurrentClock().MonotonicMs();
}

bool Matches(const MSG& m, HWND filter, uint32_t lo, uint32_t hi) {
  if (filter && m.hwnd != filter) return false;
  // Both bounds 0 means no range. With lo 0x0100 and hi 0x0102, WM_KEYDOWN passes and WM_TIMER
  // (0x0113) does not.
  if ((lo || hi) && (m.message < lo || m.message > hi)) return false;
  return true;
}

// First invalid, visible window of the thread, parents before children.
Window* FindInvalid(const std::vector<HWND>& list, uint32_t thread, HWND filter) {
  for (HWND h : list) {
    Window* w = Find(h);
    // A hidden window hides its whole subtree from the search; a window of another thread does
    // not, since its children may belong to this one.
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (w->invalid && w->thread == thread && (!filter || filter == h)) return w;
    if (Window* c = FindInvalid(w->children, thread, filter)) return c;
  }
  return nullptr;
}

enum class Fetched { Message, Quit, Destroy, Nothing };

Fetched TryFetch(ThreadQueue& q, MSG* out, HWND filter, uint32_t lo, uint32_t hi, bool remove,
                 uint64_t* nextDue) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    // Tested before the filter and erased even on a peek, so a narrow filter cannot hold up a
    // destroy request. A matching message posted earlier still goes out first.
    if (it->message == kDestroyRequest) {
      *out = *it;
      q.posted.erase(it);
      return Fetched::Destroy;
    }
    if (Matches(*it, filter, lo, hi)) {
      *out = *it;
      if (remove) q.posted.erase(it);
      return Fetched::Message;
    }
  }
  // Being a flag and not a queue entry, quit cannot overtake matching posted messages. The filter
  // does not apply to it.
  if (q.quit) {
    *out = MSG{0, WM_QUIT, WPARAM(q.quitCode), 0, 0, {}};
    if (remove) q.quit = false;
    return Fetched::Quit;
  }
  if (!(lo || hi) || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    // Nothing here clears the invalid flag, even with remove set, so the same window is offered
    // again until it is no longer invalid.
    if (Window* w = FindInvalid(S().topLevel, q.thread, filter)) {
      *out = MSG{w->handle, WM_PAINT, 0, 0, 0, {}};
      return Fetched::Message;
    }
  }
  if (!(lo || hi) || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    const uint64_t now = NowMs();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
      if (filter && t.hwnd != filter) continue;
      if (!best || t.due < best->due) best = &t;
    }
    if (best && best->due <= now) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, 0, uint32_t(now), {}};
      // Counted from now, so missed periods collapse into one message: period 100, due at 1000,
      // fetched at 1350 gives a next due time of 1450. The minimum of 1 keeps a zero-period timer
      // from being due again in the same millisecond.
      if (remove) best->due = now + std::max<uint32_t>(best->period, 1);
      return Fetched::Message;
    }
    // Lets Retrieve cut its wait short. If the range excludes WM_TIMER this is not reached, and
    // timers do not end the wait.
    if (best) *nextDue = best->due;
  }
  return Fetched::Nothing;
}

// The common retrieval loop. wait: 0 = do not wait, UINT64_MAX = forever,
// else the monotonic deadline in ms. The queue waits on the clock, so timers
// and time-outs run on instrument time.
Fetched Retrieve(MSG* msg, HWND filter, uint32_t lo, uint32_t hi, bool remove, uint64_t deadline) {
  const uint32_t self = GetCurrentThreadId();
  for (;;) {
    std::unique_lock<std::mutex> lock(S().m);
    ThreadQueue& q = QueueOf(self);
    uint64_t nextDue = UINT64_MAX;
    Fetched f = TryFetch(q, msg, filter, lo, hi, remove, &nextDue);
    if (f == Fetched::Destroy) {
      // S().m is not recursive, so it must be free before DestroyWindow runs code that may lock
      // it.
      lock.unlock();
      DestroyWindow(msg->hwnd);
      continue;
    }
    if (f != Fetched::Nothing) return f;
    const uint64_t now = NowMs();
    // Checked after the fetch, so even a zero or past deadline gets one look at the queue.
    if (deadline == 0 || now >= deadline) return Fetched::Nothing;
    const uint64_t until = std::min(nextDue, deadline);
    // Read before the unlock: posters notify under S().m, so a post that slips in before the wait
    // counts as newer than this value.
    const uint32_t seen = q.wake.Seen();
    // Keeps the wait site alive once the lock is gone, even if the map drops the queue.
    std::shared_ptr<ThreadQueue> keep = S().queues[self];
    lock.unlock();
    Clock& clock = CurrentClock();
    if (until != UINT64_MAX && dynamic_cast<VirtualClock*>(&clock)) {
      // A virtual clock: time only moves when somebody sleeps, so sleep to
      // the next due time at once (tests run timers without waiting).
      clock.SleepUntil(until);
      continue;
    }
    clock.WaitOn(keep->wake.Site(), seen, until == UINT64_MAX ? kNoDeadline : clock.MicrosAtMs(until));
  }
}

std::atomic<uint32_t> g_nextThreadId{1};

}  // namespace
}  // namespace wm

using namespace wm;

uint32_t GetCurrentThreadId() {
  thread_local uint32_t id = g_nextThreadId.fetch_add(1);
  return id;
}

bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (w) {
      // A posted WM_QUIT would come out as an ordinary message and GetMessage would return true
      // for it; PostQuitMessage sets the flag instead.
      if (message == WM_QUIT) {
        SetLastError(err::kInvalidParameter);
        return false;
      }
      ThreadQueue& q = QueueOf(w->thread);
      q.posted.push_back(MSG{hwnd, message, wParam, lParam, uint32_t(NowMs()), {}});
      q.wake.notify_all();
      return true;
    }
  }
  // Runs without S().m, as PostRemote waits for the other process's answer. An unknown handle with
  // this process's own number falls through to the error.
  if (hwnd && (hwnd >> kProcessShift) != ProcessPart()) return PostRemote(hwnd, message, wParam, lParam);
  SetLastError(err::kInvalidHandle);
  return false;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(S().m);
  // The count test keeps QueueOf from creating a queue for an id that has none.
  if (!S().queues.count(threadId) || message == WM_QUIT) return false;
  ThreadQueue& q = QueueOf(threadId);
  q.posted.push_back(MSG{0, message, wParam, lParam, uint32_t(NowMs()), {}});
  q.wake.notify_all();
  return true;
}

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    // The procedure runs directly on the calling thread, so a window of another thread gets 0,
    // just like an unknown handle.
    if (!w || w->thread != GetCurrentThreadId()) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void PostQuitMessage(int32_t exitCode) {
  std::lock_guard<std::mutex> lock(S().m);
  ThreadQueue& q = QueueOf(GetCurrentThreadId());
  // No wake is needed: the queue is the caller's own.
  q.quit = true;
  q.quitCode = exitCode;
}

bool GetMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax) {
  if (!msg) return false;
  // False on quit too, with msg then holding WM_QUIT and the exit code in wParam.
  return Retrieve(msg, hwnd, filterMin, filterMax, true, UINT64_MAX) == Fetched::Message;
}

bool PeekMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t remove) {
  if (!msg) return false;
  const Fetched f = Retrieve(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0, 0);
  return f == Fetched::Message || f == Fetched::Quit;
}

bool WaitMessageFor(MSG* msg, uint32_t timeoutMs) {
  if (!msg) return false;
  *msg = MSG{};
  const Fetched f = Retrieve(msg, 0, 0, 0, true, NowMs() + timeoutMs);
  if (f != Fetched::Message) {
    // Tells the two false results apart: WM_NULL for a time-out, WM_QUIT for quit.
    if (f == Fetched::Nothing) msg->message = WM_NULL;
    return false;
  }
  return true;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_PAINT) {
    std::lock_guard<std::mutex> lock(S().m);
    ++S().paintsDelivered;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t elapseMs, void*) {
  std::lock_guard<std::mutex> lock(S().m);
  uint32_t thread = GetCurrentThreadId();
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w) {
      SetLastError(err::kInvalidHandle);
      return 0;
    }
    thread = w->thread;
  } else {
    // The passed id is replaced, so a call without a window adds a new timer and does not re-arm
    // an old one.
    id = S().nextThreadTimer++;
  }
  ThreadQueue& q = QueueOf(thread);
  const uint64_t due = NowMs() + std::max<uint32_t>(elapseMs, 1);
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = elapseMs;
      t.due = due;
      // The owner may be waiting for a later due time and has to work it out again.
      q.wake.notify_all();
      return hwnd ? 1 : id;
    }
  }
  q.timers.push_back(Timer{hwnd, id, elapseMs, due});
  q.wake.notify_all();
  return hwnd ? 1 : id;
}

bool KillTimer(HWND hwnd, uintptr_t id) {
  std::lock_guard<std::mutex> lock(S().m);
  uint32_t thread = GetCurrentThreadId();
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w) return false;
    thread = w->thread;
  }
  // A timer without a window is found only from the thread that set it.
  ThreadQueue& q = QueueOf(thread);
  const size_t before = q.timers.size();
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return q.timers.size() != before;
}

uint64_t GetPaintMessageCount() {
  std::lock_guard<std::mutex> lock(S().m);
  return S().paintsDelivered;
}

}  // namespace plat
