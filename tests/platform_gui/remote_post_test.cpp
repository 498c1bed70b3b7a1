// Posting to a window of another process, and registered message numbers
// agreeing between processes. The test runs a second copy of this program
// (RunRemoteChild) as the other process.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/windows/wm_internal.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/instrument_clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "tests/platform_gui/gui_fixture.h"
#include "tests/support/self_child.h"

extern char** environ;
using namespace plat;

namespace {

LRESULT QuitOnUserProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 5) PostQuitMessage(int32_t(w));
  if (m == WM_CLOSE) PostQuitMessage(99);  // must never arrive from outside
  return DefWindowProc(h, m, w, l);
}

// The other process: makes a window, publishes its handle and the number of
// "RemoteName", then exits with the wParam of the first WM_USER + 5. The test
// program becomes this child (before any test runs) when RemotePost starts
// it with ULMIX_GUI_REMOTE_CHILD set.
[[noreturn]] void RunRemoteChild(const char* root) {
  SetDeviceRoot(root);
  WNDCLASS wc;
  wc.lpfnWndProc = &QuitOnUserProc;
  wc.lpszClassName = u"RemoteTarget";
  if (RegisterClass(&wc) == 0) std::_Exit(3);
  HWND w = CreateWindowEx(0, u"RemoteTarget", u"", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  if (w == 0u) std::_Exit(4);
  const uint32_t number = RegisterWindowMessage(u"RemoteName");
  {
    std::ofstream out(std::string(root) + "/child.tmp");
    out << w << " " << number << "\n";
  }
  std::filesystem::rename(std::string(root) + "/child.tmp", std::string(root) + "/child.txt");
  MSG m;
  int code = 1;
  for (;;) {
    if (!WaitMessageFor(&m, 10000)) {
      code = m.message == WM_QUIT ? int(m.wParam) : 2;
      break;
    }
    DispatchMessage(&m);
  }
  DestroyWindow(w);
  std::_Exit(code);
}

const bool kBecameRemoteChild = [] {
  if (const char* root = std::getenv("ULMIX_GUI_REMOTE_CHILD")) RunRemoteChild(root);
  return false;
}();

class RemotePost : public GuiTest {};

TEST_F(RemotePost, ReachesAWindowOfAnotherProcess) {
  pid_t pid = 0;
  ASSERT_TRUE(ulmix_test::StartSelfChild("ULMIX_GUI_REMOTE_CHILD", root_.string(), &pid));
  const auto file = root_ / "child.txt";
  ulmix_test::WaitForChildFile(file);
  HWND remote = 0;
  uint32_t childNumber = 0;
  std::ifstream(file) >> remote >> childNumber;
  ASSERT_NE(remote, 0u);

  // Our own windows get a different process part, so handles never clash.
  WNDCLASS wc;
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = u"LocalOne";
  RegisterClass(&wc);
  HWND local = CreateWindowEx(0, u"LocalOne", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  EXPECT_NE(local >> 20, remote >> 20);

  EXPECT_EQ(RegisterWindowMessage(u"RemoteName"), childNumber);
  EXPECT_FALSE(PostMessage(remote, WM_CLOSE, 0, 0));         // system messages stay local
  EXPECT_FALSE(PostMessage(remote + 1, WM_USER + 5, 0, 0));  // no such window there
  EXPECT_TRUE(PostMessage(remote, WM_USER + 5, 42, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_FALSE(PostMessage(remote, WM_USER + 5, 1, 0));  // the process is gone
  DestroyWindow(local);
}

// The instrument time at which each record was handled, by its number
// (-1: never), kept by the window procedure below.
constexpr uint32_t kRecords = 1500;
std::vector<std::atomic<int64_t>> g_handledAt(kRecords);

LRESULT HandledAtProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  if ((m == WM_KEYDOWN || m == WM_USER + 7) && w < kRecords) g_handledAt[w] = GetTickCount();
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// At full speed, a record crossing the socket must be handled at the instant
// it was sent: the listener thread is outside the clock's account, so the
// window thread has to be runnable in the account before the sender hears
// the answer and goes back to waiting, or time moves on in between. The
// sender waits a millisecond between records, so a late one shows as a
// later tick; keys and posted messages alternate.
TEST_F(RemotePost, RecordsAreHandledAtTheInstrumentTimeTheyWereSentAtFullSpeed) {
  InstrumentClockSettings settings;
  settings.asFastAsPossible = true;
  std::string error;
  ASSERT_TRUE(InstrumentClock::PowerOn(settings, &error)) << error;
  std::unique_ptr<InstrumentClock> clock = InstrumentClock::Open(InstrumentClock::Role::Participant);
  ASSERT_NE(clock, nullptr);
  for (auto& t : g_handledAt) t = -1;
  std::vector<int64_t> sentAt(kRecords, -1);
  {
    ScopedClock use(*clock);
    clock->AdoptProcess(::getpid());  // this thread holds time until it waits
    std::atomic<HWND> target{0};
    auto ready = Event::Create(u"", true, false);
    auto window = Thread::Create([&] {
      WNDCLASS wc;
      wc.lpfnWndProc = &HandledAtProc;
      wc.lpszClassName = u"HandledAt";
      RegisterClass(&wc);
      const HWND w = CreateWindowEx(0, u"HandledAt", u"", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
      target = w;
      ready->Set();
      MSG m;
      while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
      DestroyWindow(w);
      return 0u;
    });
    ASSERT_EQ(ready->Wait(UINT32_MAX), WaitResult::Acquired);
    ASSERT_NE(target.load(), 0u);
    std::atomic<uint32_t> refused{0};
    auto sender = Thread::Create([&] {
      for (uint32_t i = 0; i < kRecords; ++i) {
        Sleep(1);
        sentAt[i] = GetTickCount();
        const bool ok = i % 2 == 0 ? wm::PostRemoteInput(target, WM_KEYDOWN, i, 1)
                                   : wm::PostRemote(target, WM_USER + 7, i, 0);
        if (!ok) ++refused;
      }
      wm::PostRemoteInput(target, WM_CLOSE, 0, 0);
      return 0u;
    });
    ASSERT_TRUE(sender->Wait(UINT32_MAX));
    ASSERT_TRUE(window->Wait(UINT32_MAX));
    EXPECT_EQ(refused.load(), 0u);
    clock->EndThread();
  }
  std::string late;
  uint32_t lateCount = 0;
  for (uint32_t i = 0; i < kRecords; ++i) {
    if (g_handledAt[i].load() == sentAt[i]) continue;
    if (++lateCount <= 5)
      late += " #" + std::to_string(i) + " sent at " + std::to_string(sentAt[i]) + " handled at " +
              std::to_string(g_handledAt[i].load()) + ";";
  }
  EXPECT_EQ(lateCount, 0u) << late;
}

}  // namespace
