// The boot thread's state machine driven through its flags, as the start
// screen drives it, with its work replaced by recording fakes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"
#include "shell/boot.h"
#include "shell/post.h"
#include "shell/shell_state.h"
#include "tests/support/wait_counting_clock.h"

namespace {

std::atomic<eReturnCode> g_selfTestResult{RC_OK};
std::atomic<int> g_selfTests{0}, g_starts{0}, g_waits{0}, g_cleanUps{0}, g_closes{0};
std::atomic<bool> g_startSucceeds{true};
std::atomic<int> g_restartsLeft{0};

eReturnCode FakeSelfTest() {
  ++g_selfTests;
  g_ulSelfTestPercent.store(80);
  return g_selfTestResult.load();
}
bool FakeStart(bool) {
  ++g_starts;
  return g_startSucceeds.load();
}
bool FakeWait() {
  ++g_waits;
  return g_restartsLeft.fetch_sub(1) > 0;
}
void FakeCleanUp() {
  ++g_cleanUps;
}
void FakeClose() {
  ++g_closes;
}

class BootThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* c : {&g_selfTests, &g_starts, &g_waits, &g_cleanUps, &g_closes}) c->store(0);
    g_selfTestResult = RC_OK;
    g_startSucceeds = true;
    g_restartsLeft = 0;
    g_eAppMode = APPMODE_NORMAL;
    g_bPowerOffAtEnd = false;
    g_lBootState = BOOT_RESET;
    g_bBootGo = false;
    g_bSelfTestAborted = false;
    const sBOOT_STEPS steps = {FakeSelfTest, FakeStart, FakeWait, FakeCleanUp, FakeClose};
    BOOT_SetSteps(&steps);
    thread_ = plat::Thread::Create(BOOT_ThreadProc, kBOOT_THREAD_PRIORITY, false);
    ASSERT_TRUE(thread_);
  }
  void TearDown() override {
    // Drive a thread that still waits to its end, so that it can be joined.
    if (!thread_->HasEnded()) {
      g_lBootState = BOOT_END;
      thread_->Resume();
    }
    EXPECT_TRUE(thread_->Wait(5000));
    BOOT_SetSteps(nullptr);
  }
  // Polls (in real time) until the condition holds; false after 5 s.
  template <class F>
  static bool Eventually(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static bool InState(int32_t s) {
    return Eventually([s] { return g_lBootState.load() == s; });
  }
  // The thread's only waits on the clock are its suspensions (its passes
  // sleep): counted, they tell when it has suspended itself.
  ulmix_test::WaitCountingClock clock_;
  plat::ScopedClock useClock_{clock_};
  std::unique_ptr<plat::Thread> thread_;
};

TEST_F(BootThreadTest, HealthyBootRunsToPowerOffRequest) {
  g_restartsLeft = 3;  // exit codes 33, 33, 33, then another
  ASSERT_TRUE(InState(BOOT_WAIT_SELFTEST));
  EXPECT_EQ(g_selfTests, 0);  // nothing happens without the go
  g_bBootGo = true;
  ASSERT_TRUE(InState(BOOT_WAIT_FIRMWARE_START));
  EXPECT_EQ(g_ulSelfTestPercent.load(), 140u);  // 80 + 60: the bar can reach 100 %
  EXPECT_EQ(g_usSelfTestPhase.load(), 5);
  EXPECT_FALSE(g_bBootGo);
  g_bBootGo = true;
  ASSERT_TRUE(thread_->Wait(5000));
  EXPECT_EQ(thread_->ExitCode(), kBOOT_THREAD_EXIT_CODE);
  EXPECT_EQ(g_starts, 4);
  EXPECT_EQ(g_waits, 4);
  EXPECT_EQ(g_cleanUps, 1);
  EXPECT_EQ(g_closes, 1);
  EXPECT_TRUE(g_bPowerOffAtEnd);
  EXPECT_TRUE(g_bFirmwareStarted);
}

TEST_F(BootThreadTest, FailedSelfTestSuspendsUntilRestart) {
  g_selfTestResult = RC_DEVICE;
  ASSERT_TRUE(InState(BOOT_WAIT_SELFTEST));
  g_bBootGo = true;
  ASSERT_TRUE(InState(BOOT_FIRMWARE_PHASE));
  EXPECT_TRUE(g_bSelfTestAborted);
  // A start decision of the screen is no firmware process: nothing to wait for.
  g_bFirmwareStarted = true;
  ASSERT_TRUE(clock_.AwaitWaits(1)) << "not suspended";
  EXPECT_EQ(g_waits, 0);
  EXPECT_EQ(g_lBootState, BOOT_FIRMWARE_PHASE);
  // Restart: the screen resets the state and resumes the thread.
  g_selfTestResult = RC_OK;
  g_lBootState = BOOT_RESET;
  thread_->Resume();
  ASSERT_TRUE(InState(BOOT_WAIT_SELFTEST));
  EXPECT_FALSE(g_bFirmwareStarted);
  g_bBootGo = true;
  ASSERT_TRUE(InState(BOOT_WAIT_FIRMWARE_START));
  EXPECT_EQ(g_selfTests, 2);
}

TEST_F(BootThreadTest, PauseDuringPassedSelfTestStopsBeforeTheFirmware) {
  ASSERT_TRUE(InState(BOOT_WAIT_SELFTEST));
  g_bStopRequested = true;
  g_bBootGo = true;
  ASSERT_TRUE(InState(BOOT_FIRMWARE_PHASE));
  EXPECT_FALSE(g_bSelfTestAborted);
  EXPECT_EQ(g_starts, 0);
  // A resume that arrives before the thread suspends is not lost.
  g_lBootState = BOOT_RESET;
  thread_->Resume();
  ASSERT_TRUE(InState(BOOT_WAIT_SELFTEST));
  EXPECT_FALSE(g_bStopRequested);
}

TEST_F(BootThreadTest, DebugModeAndFailedStartNeverWaitOrTidy) {
  for (bool debug : {true, false}) {
    g_eAppMode = debug ? APPMODE_DEBUG : APPMODE_NORMAL;
    g_startSucceeds = false;
    const uint32_t suspensions = clock_.Waits();
    g_lBootState = BOOT_RESET;
    thread_->Resume();
    ASSERT_TRUE(InState(BOOT_WAIT_SELFTEST));
    g_bBootGo = true;
    ASSERT_TRUE(InState(BOOT_WAIT_FIRMWARE_START));
    g_bBootGo = true;
    ASSERT_TRUE(InState(BOOT_FIRMWARE_PHASE));
    ASSERT_TRUE(clock_.AwaitWaits(suspensions + 1)) << "not suspended";
    EXPECT_EQ(g_lBootState, BOOT_FIRMWARE_PHASE);
    EXPECT_FALSE(g_bFirmwareStarted);
  }
  EXPECT_EQ(g_starts, 1);  // Debug mode does not even try
  EXPECT_EQ(g_waits, 0);
  EXPECT_EQ(g_cleanUps, 0);
  EXPECT_FALSE(g_bPowerOffAtEnd);
}

}  // namespace
