// The module threads run until quit; the last one stops the checker and, on
// a power-off end, posts "UlmixShutdown" to the shell; a restart ends the
// process with 33 at DC_Release. Every command is journalled.
#include <atomic>
#include <memory>
#include <vector>

#include "modules/module_threads.h"
#include "modules/rtdb_commands.h"
#include "modules_fixture.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

namespace {

// -1 means no exit was asked for, which keeps it apart from the 33 of a restart.
std::atomic<int> g_exitCode{-1};
void RecordExit(int code) {
  g_exitCode = code;
}

// Runs the real DC, MRT and MC procedures as threads inside the test process. The exit hook only
// records the code, so a restart end can be followed past DC_Release and checked.
class LifecycleTest : public ModulesTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    g_exitCode = -1;
    modules::SetProcessExit(RecordExit);
  }
  void TearDown() override {
    // The thread objects go first, while the exit hook and the base fixture are still in place.
    threads_.clear();
    modules::SetProcessExit(nullptr);
    ModulesTest::TearDown();
  }
  // The three threads without a window (the firmware's g_bNO_GUI case).
  void StartThreads() {
    ASSERT_EQ(DC_Init(false), RC_OK);
    for (auto proc : {DC_MainProc, MRT_MainProc, MC_MainProc}) {
      // proc is captured by copy, so each thread keeps its own procedure when the loop moves on.
      threads_.push_back(plat::Thread::Create([proc] { return proc(nullptr); }, 245, false));
      ASSERT_TRUE(threads_.back());
    }
    // A created thread is not counted at once, so this polls up to 200 times, 5 ms apart. Without
    // it a test could ask for the end before all three take part in it.
    for (int i = 0; i < 200 && modules::RunningThreads() < 3; ++i) plat::Sleep(5);
    ASSERT_EQ(modules::RunningThreads(), 3);
  }
  // Waits for all of them; false when one is still running after timeoutMs.
  bool WaitAll(uint32_t timeoutMs) {
    // The time-out applies to each thread in turn: with three threads and 1500 ms the whole wait
    // can reach 4500 ms.
    for (auto& t : threads_)
      if (!t->Wait(timeoutMs)) return false;
    return true;
  }
  std::vector<std::unique_ptr<plat::Thread>> threads_;
};

TEST_F(LifecycleTest, QuitEndsEveryThreadStopsTheCheckerAndTellsTheShell) {
  // The shell's main window stands in for the shell: a window of this thread.
  plat::WNDCLASS wc;
  wc.lpfnWndProc = plat::DefWindowProc;
  wc.lpszClassName = u"LifecycleTestShell";
  ASSERT_NE(plat::RegisterClass(&wc), 0);
  // Created on the test's own thread because PeekMessage below reads only the calling thread's
  // queue.
  const plat::HWND shell =
      plat::CreateWindowEx(0, u"LifecycleTestShell", u"", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  ASSERT_NE(shell, 0u);
  modules::SetShellWindow(shell);
  StartThreads();
  auto checkerEvent = plat::Event::Create(u"SYSCHECKEREVENT", false, false);
  ASSERT_TRUE(checkerEvent);

  // Measured separately because WaitAll alone would accept a longer total.
  const uint32_t before = plat::GetTickCount();
  RTDBSend_QuitCmd();
  ASSERT_TRUE(WaitAll(1500));
  EXPECT_LT(plat::GetTickCount() - before, 1500u);
  EXPECT_TRUE(RTDB_GetPresentationStatusPtr()->bCheckerStop.load());
  EXPECT_EQ(checkerEvent->Wait(0), plat::WaitResult::Acquired)
      << "the checker is woken, not left to its tick";
  plat::MSG msg;
  bool shutdownSeen = false;
  // Empties the whole queue, since other messages may come before the one looked for. The last
  // argument removes each message; otherwise the loop would keep seeing the first one.
  while (plat::PeekMessage(&msg, 0, 0, 0, 1))
    shutdownSeen = shutdownSeen || msg.message == plat::RegisterWindowMessage(u"UlmixShutdown");
  EXPECT_TRUE(shutdownSeen);

  const int quit = Find("RTDBSend_QuitCmd");
  ASSERT_GE(quit, 0);
  const int stop = Find("checker stop set", quit);
  EXPECT_GT(stop, quit);
  // The threads may end in any order, but all of them before the checker stop. A line not found
  // gives a negative index, so EXPECT_GT fails for it too.
  for (const char* t : {"thread DC ended", "thread MRT ended", "thread MC ended"}) {
    const int at = Find(t, quit);
    EXPECT_GT(at, quit) << t;
    EXPECT_LT(at, stop) << t;
  }
  EXPECT_GT(Find("posted UlmixShutdown", stop), stop);
  DC_Release();
  EXPECT_EQ(g_exitCode.load(), -1) << "a power-off end returns to the firmware";
  plat::DestroyWindow(shell);
  plat::UnregisterClass(u"LifecycleTestShell", nullptr);
}

TEST_F(LifecycleTest, ARestartRequestEndsTheProcessWith33AfterTheRelease) {
  StartThreads();
  Set("Modules.restart", "1");
  ASSERT_TRUE(WaitAll(1500));
  EXPECT_TRUE(RTDB_GetPresentationStatusPtr()->bCheckerStop.load());
  EXPECT_LT(Find("posted UlmixShutdown"), 0) << "the shell restarts the firmware instead";
  EXPECT_EQ(g_exitCode.load(), -1) << "not before the firmware released the modules";
  // DC_Release comes last because it is the call that ends the process; the exit code is checked
  // on both sides of it.
  RCS_Deinit();
  MRT_Release();
  DC_Release();
  EXPECT_EQ(g_exitCode.load(), 33);
  EXPECT_GT(Find("exit 33"), Find("DC_Release"));
  sim::HardwareState::Lock l(inst_->State());
  // A request left standing would be read again by the next start.
  EXPECT_EQ(inst_->State().Data().modules.control.restart, 0u) << "the request is taken back";
  EXPECT_EQ(inst_->State().Data().modules.control.restartsDone, 1u);
}

TEST_F(LifecycleTest, AQuitRequestFromTheControlInputIsAPowerOff) {
  StartThreads();
  Set("Modules.quit", "1");
  ASSERT_TRUE(WaitAll(1500));
  EXPECT_EQ(modules::RequestedEnd(), modules::EndKind::PowerOff);
  DC_Release();
  EXPECT_EQ(g_exitCode.load(), -1);
  sim::HardwareState::Lock l(inst_->State());
  EXPECT_EQ(inst_->State().Data().modules.control.quit, 0u);
}

// The quit timer: the first restart_count starts of a power cycle end with a
// restart, the next one with a power-off.
TEST_F(LifecycleTest, TimedQuitRestartsAsOftenAsAskedThenPowersOff) {
  // With a count of 2, starts 1 and 2 end in a restart and start 3 in a power-off.
  Set("Modules.quit_after_ms", "30");
  Set("Modules.restart_count", "2");
  const modules::EndKind expected[] = {modules::EndKind::Restart, modules::EndKind::Restart,
                                       modules::EndKind::PowerOff};
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start + 1);
    // Stands in for the new process a restart brings. The old threads are dropped as well, so that
    // StartThreads and WaitAll deal with three fresh ones.
    modules::ResetLifecycle();
    threads_.clear();
    StartThreads();
    ASSERT_TRUE(WaitAll(1500));
    EXPECT_EQ(modules::RequestedEnd(), expected[start]);
  }
  // The journal runs on across the starts, and the start= number tells their lines apart.
  EXPECT_GE(Find("start=3 quit (quit timer)"), 0);
  EXPECT_GE(Find("start=2 restart (quit timer, restart 2 of 2)"), 0);
}

TEST_F(LifecycleTest, TheFirstEndRequestDecides) {
  StartThreads();
  // The later quit command would mean a power-off, so a Restart at the end shows that it did not
  // replace the first request.
  modules::RequestEnd(modules::EndKind::Restart, "first");
  RTDBSend_QuitCmd();
  ASSERT_TRUE(WaitAll(1500));
  EXPECT_EQ(modules::RequestedEnd(), modules::EndKind::Restart);
}

// Every command leaves its name in the journal, in the order sent, and the
// recording stops take the flags the supervision reads down.
TEST_F(LifecycleTest, EveryCommandIsJournalledInOrder) {
  struct Command {
    void (*send)();
    const char* name;
  };
  const Command commands[] = {
      {RTDBSend_StartBlock_Cmd, "RTDBSend_StartBlock_Cmd"},
      {RTDBSend_NewAutoAntenna_Cmd, "RTDBSend_NewAutoAntenna_Cmd"},
      {RTDBSend_NoAutoAntenna_Cmd, "RTDBSend_NoAutoAntenna_Cmd"},
      {RTDBSend_NewAutoCable_Cmd, "RTDBSend_NewAutoCable_Cmd"},
      {RTDBSend_NoAutoCable_Cmd, "RTDBSend_NoAutoCable_Cmd"},
      {RTDBSend_NewDirAntenna_Cmd, "RTDBSend_NewDirAntenna_Cmd"},
      {RTDBSend_NewAutoExtDevice_Cmd, "RTDBSend_NewAutoExtDevice_Cmd"},
      {RTDBSend_NoAutoExtDevice_Cmd, "RTDBSend_NoAutoExtDevice_Cmd"},
      {RTDBSend_NewAutoActiveAntennaHandle_Cmd, "RTDBSend_NewAutoActiveAntennaHandle_Cmd"},
      {RTDBSend_NoAutoActiveAntennaHandle_Cmd, "RTDBSend_NoAutoActiveAntennaHandle_Cmd"},
      {RTDBSend_EndBlock_Cmd, "RTDBSend_EndBlock_Cmd"},
      {RTDBSend_MeasRoutineExit_Cmd, "RTDBSend_MeasRoutineExit_Cmd"},
      {RTDBSend_CSStop_Cmd, "RTDBSend_CSStop_Cmd"},
      {RTDBSend_TCSStop_Cmd, "RTDBSend_TCSStop_Cmd"},
  };
  sPRESENTATION_STATUS* p = RTDB_GetPresentationStatusPtr();
  // Set beforehand so that the false values below can only come from the three stop commands.
  p->bMeasRoutineRunning = p->bCSRunning = p->bTCSRunning = true;
  // No module threads are started here, so the journal holds nothing but what these calls write.
  for (const Command& c : commands) c.send();
  int at = -1;
  for (const Command& c : commands) {
    // The search starts just after the previous hit and must succeed right there: the first
    // command at index 0, the second at 1. A swapped, missing or extra line in between breaks the
    // chain.
    const int next = Find(std::string("start=1 ") + c.name, at + 1);
    EXPECT_EQ(next, at + 1) << c.name;
    at = next;
  }
  EXPECT_FALSE(p->bMeasRoutineRunning.load());
  EXPECT_FALSE(p->bCSRunning.load());
  EXPECT_FALSE(p->bTCSRunning.load());
  // Rules out further lines after the last command, which the loop would not notice.
  EXPECT_EQ(Journal().size(), std::size(commands));
}

}  // namespace
