#include "modules/module_lifecycle.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "modules/accessory_view.h"
#include "modules/command_journal.h"
#include "modules/control_input.h"
#include "modules/rtdb.h"
#include "platform/devio/module_requests.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"

namespace modules {
namespace {

struct Lifecycle {
  std::mutex mutex;
  EndKind kind = EndKind::None;  // under mutex
  std::atomic<bool> requested{false};
  std::unique_ptr<plat::Event> endEvent = plat::Event::Create(u"", true, false);
  std::atomic<int> running{0};
  std::atomic<uint32_t> shellWindow{0};
  std::atomic<uint32_t> screenWindow{0};
  std::atomic<ProcessExit> exitFunction{nullptr};
};

Lifecycle& L() {
  static Lifecycle* l = new Lifecycle();  // outlives threads still ending at process exit
  return *l;
}

void PostShutdownToShell() {
  const uint32_t hwnd = L().shellWindow.load();
  if (hwnd == 0) {
    Journal("no shell window for UlmixShutdown");
    return;
  }
  const uint32_t message = plat::RegisterWindowMessage(u"UlmixShutdown");
  const bool posted = message != 0 && plat::PostMessage(hwnd, message, 0, 0);
  Journal(std::string(posted ? "posted" : "could not post") + " UlmixShutdown to " + std::to_string(hwnd));
}

}  // namespace

void RequestEnd(EndKind kind, const std::string& reason) {
  Lifecycle& l = L();
  {
    std::lock_guard lock(l.mutex);
    if (l.kind != EndKind::None || kind == EndKind::None) return;
    l.kind = kind;
  }
  Journal(std::string(kind == EndKind::Restart ? "restart" : "quit") + " (" + reason + ")");
  l.requested = true;
  if (l.endEvent) l.endEvent->Set();
  // Measurement control waits for its control input, not for the end.
  if (auto e = plat::Event::Create(modreq::kControlChangedEvent, false, false)) e->Set();
  if (const uint32_t screen = l.screenWindow.load()) plat::PostMessage(screen, plat::WM_NULL, 0, 0);
}

EndKind RequestedEnd() {
  std::lock_guard lock(L().mutex);
  return L().kind;
}

bool WaitForEnd(uint32_t timeoutMs) {
  Lifecycle& l = L();
  if (l.requested.load()) return true;
  if (l.endEvent) l.endEvent->Wait(timeoutMs);
  // The flag decides, not the outcome of the wait: a plain time-out gives false.
  return l.requested.load();
}

void ThreadStarted(const char* name) {
  L().running.fetch_add(1);
  Journal(std::string("thread ") + name + " running");
}

void ThreadEnded(const char* name) {
  // The end wakes every module thread at one instant: they end in the order
  // of their priorities, not the host's, and the last of them, which sets
  // the checker's stop, is the same in every run.
  plat::Settle();
  Journal(std::string("thread ") + name + " ended");
  if (L().running.fetch_sub(1) != 1) return;
  RTDB_GetPresentationStatusPtr()->bCheckerStop = true;
  // The checker waits on this event with its tick as time-out; waking it
  // lets it see the stop flag at once instead of a tick later.
  if (auto e = plat::Event::Create(u"SYSCHECKEREVENT", false, false)) e->Set();
  Journal("checker stop set");
  if (RequestedEnd() == EndKind::PowerOff) PostShutdownToShell();
}

int RunningThreads() {
  return L().running.load();
}

void EndProcessIfRestart() {
  if (RequestedEnd() != EndKind::Restart) return;
  Journal("exit 33");
  ProcessExit f = L().exitFunction.load();
  // _Exit runs no static destructors or atexit handlers.
  if (f)
    f(33);
  else
    std::_Exit(33);
}

void SetProcessExit(ProcessExit exitFunction) {
  L().exitFunction = exitFunction;
}

void SetScreenWindow(uint32_t hwnd) {
  L().screenWindow = hwnd;
}

void SetShellWindow(uint32_t hwnd) {
  L().shellWindow = hwnd;
}
uint32_t ShellWindow() {
  return L().shellWindow.load();
}

// The shell window and the exit function keep their values.
void ResetLifecycle() {
  Lifecycle& l = L();
  std::lock_guard lock(l.mutex);
  l.kind = EndKind::None;
  l.requested = false;
  if (l.endEvent) l.endEvent->Reset();
  l.running = 0;
  l.screenWindow = 0;
  ResetAccessoryView();
  ResetControlInput();
}

}  // namespace modules
