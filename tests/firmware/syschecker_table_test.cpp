// The checker's scheduling on the virtual clock: periods in checker time,
// rotation within an entry, tick changes, the pause flag and early wake-ups
// of the event. The tasks here only record when they ran.
#include "firmware/syschecker_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"

namespace {

struct TaskRun {
  std::string task;
  uint64_t atMs;  // virtual time
};
std::vector<TaskRun>* g_runs = nullptr;
sSYSCHECKER_STATE* g_state = nullptr;

void Record(const char* name) {
  g_runs->push_back({name, plat::CurrentClock().MonotonicMs()});
}
void TaskA() {
  Record("A");
}
void TaskB() {
  Record("B");
}
void TaskC() {
  Record("C");
}
void Fast() {
  Record("fast");
}
void Slow() {
  Record("slow");
}
void AskForSlowTick() {
  Record("ask500");
  g_state->tickRequest = SYSCHECKER_TICK_SLOW;
}

class CheckerTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSCHECKER_ResetState(&state_);
    g_runs = &runs_;
    g_state = &state_;
  }
  void TearDown() override {
    g_runs = nullptr;
    g_state = nullptr;
  }

  // Serves passes until the virtual clock has advanced by ms. Each wait
  // times out after the tick unless wokenEarly says the event was signalled
  // at that moment; paused tells the pause flag.
  void Serve(uint64_t ms, std::function<bool()> wokenEarly = {}, std::function<bool()> paused = {}) {
    const uint64_t end = clock_.MonotonicMs() + ms;
    sSYSCHECKER_LOOP loop;
    loop.stopRequested = [&] { return clock_.MonotonicMs() >= end; };
    loop.paused = [&] { return paused && paused(); };
    loop.waitTimedOut = [&](uint32_t timeout) {
      if (wokenEarly && wokenEarly()) {
        clock_.Sleep(20);  // the event arrived 20 ms into the wait
        return false;
      }
      clock_.Sleep(timeout);
      return true;
    };
    SYSCHECKER_ServeTasks(&state_, loop);
  }
  std::vector<uint64_t> TimesOf(const std::string& task, uint64_t since = 0) const {
    std::vector<uint64_t> t;
    for (const TaskRun& r : runs_)
      if (r.task == task) t.push_back(r.atMs - since);
    return t;
  }

  plat::VirtualClock clock_{0};
  plat::ScopedClock scoped_{clock_};
  sSYSCHECKER_STATE state_;
  std::vector<TaskRun> runs_;
};

TEST_F(CheckerTableTest, EntriesRunWhenTheirPeriodDividesCheckerTimeAndRotate) {
  ASSERT_TRUE(SYSCHECKER_AddTask(&state_, 100, {Fast}));
  ASSERT_TRUE(SYSCHECKER_AddTask(&state_, 2500, {TaskA, TaskB}));
  ASSERT_TRUE(SYSCHECKER_AddTask(&state_, 5000, {TaskA, TaskC, TaskA}));
  Serve(15000);
  EXPECT_EQ(TimesOf("fast").size(), 150u);
  EXPECT_EQ(TimesOf("fast").front(), 100u);
  // The battery-style pair: each of the two every 5 s, offset by 2.5 s.
  EXPECT_EQ(TimesOf("B"), (std::vector<uint64_t>{5000, 10000, 15000}));
  // The clean-up-style triple: A twice and C once per 15 s.
  EXPECT_EQ(TimesOf("C"), (std::vector<uint64_t>{10000}));
  EXPECT_EQ(TimesOf("A"), (std::vector<uint64_t>{2500, 5000, 7500, 12500, 15000}));
  EXPECT_EQ(state_.checkerTime.load(), 15000u);
}

TEST_F(CheckerTableTest, EntriesInOnePassRunInTableOrder) {
  SYSCHECKER_AddTask(&state_, 1000, {TaskC});
  SYSCHECKER_AddTask(&state_, 500, {TaskA});
  SYSCHECKER_AddTask(&state_, 1000, {TaskB});
  Serve(1000);
  ASSERT_EQ(runs_.size(), 4u);
  EXPECT_EQ(runs_[0].task, "A");
  EXPECT_EQ(runs_[1].task, "C");
  EXPECT_EQ(runs_[2].task, "A");
  EXPECT_EQ(runs_[3].task, "B");
}

TEST_F(CheckerTableTest, AnEmptyEntryRunsNothingAndAFullTableRefusesMore) {
  SYSCHECKER_AddTask(&state_, 100, {});
  SYSCHECKER_AddTask(&state_, 1000, {TaskA});
  Serve(3000);
  EXPECT_EQ(TimesOf("A").size(), 3u);
  EXPECT_EQ(state_.tasks[0].next, 0u);
  for (uint32_t i = state_.taskCount; i < SYSCHECKER_MAX_TASKS; ++i)
    EXPECT_TRUE(SYSCHECKER_AddTask(&state_, 1000, {TaskB}));
  EXPECT_FALSE(SYSCHECKER_AddTask(&state_, 1000, {TaskB}));
  // At most four functions rotate: the fifth slot is the end of the list.
  sSYSCHECKER_TASK t{};
  SYSCHECKER_SetTaskFunctions(&t, {TaskA, TaskB, TaskC, TaskA, TaskB});
  EXPECT_EQ(t.functions[3], &TaskA);
  EXPECT_EQ(t.functions[4], nullptr);
}

TEST_F(CheckerTableTest, ASlowTickKeepsEveryPeriodAndTheFastEntryRunsEachPass) {
  SYSCHECKER_AddTask(&state_, 100, {Fast});
  SYSCHECKER_AddTask(&state_, 1000, {AskForSlowTick});
  SYSCHECKER_AddTask(&state_, 2500, {Slow});
  SYSCHECKER_AddTask(&state_, 600000, {TaskA});
  Serve(600000);
  // The request is made at 1000 ms and taken over at the next pass.
  EXPECT_EQ(state_.tick.load(), SYSCHECKER_TICK_SLOW);
  const std::vector<uint64_t> fast = TimesOf("fast");
  ASSERT_GT(fast.size(), 12u);
  EXPECT_EQ(fast[9], 1000u);
  EXPECT_EQ(fast[10], 1500u);
  EXPECT_EQ(fast[11], 2000u);
  const std::vector<uint64_t> slow = TimesOf("slow");
  EXPECT_EQ(slow.size(), 240u);
  for (size_t i = 0; i < slow.size(); ++i) ASSERT_EQ(slow[i], 2500u * (i + 1));
  EXPECT_EQ(TimesOf("A"), (std::vector<uint64_t>{600000}));
}

TEST_F(CheckerTableTest, ThePauseDelaysTheTasksAndTheCheckerTime) {
  SYSCHECKER_AddTask(&state_, 2500, {TaskA, TaskB});
  // Paused from 1 s to 11 s of virtual time.
  Serve(20000, {}, [&] {
    const uint64_t now = clock_.MonotonicMs();
    return now > 1000 && now <= 11000;
  });
  EXPECT_EQ(TimesOf("A"), (std::vector<uint64_t>{12500, 17500}));  // 2500 and 7500 without the pause
  EXPECT_EQ(TimesOf("B"), (std::vector<uint64_t>{15000, 20000}));
  EXPECT_EQ(state_.checkerTime.load(), 10000u);
}

TEST_F(CheckerTableTest, EarlyWakeUpsRunNoTaskAndDoNotAdvanceCheckerTime) {
  SYSCHECKER_AddTask(&state_, 100, {Fast});
  // The event signalled 50 times a second (every 20 ms) for the first second.
  Serve(2000, [&] { return clock_.MonotonicMs() < 1000; });
  const std::vector<uint64_t> fast = TimesOf("fast");
  ASSERT_FALSE(fast.empty());
  EXPECT_GE(fast.front(), 1000u + 100u);
  EXPECT_EQ(state_.checkerTime.load(), 100u * fast.size());
}

TEST_F(CheckerTableTest, ATickRequestIsTakenOverAtTheStartOfThePass) {
  state_.tickRequest = SYSCHECKER_TICK_SLOW;
  EXPECT_EQ(SYSCHECKER_BeginPass(&state_), SYSCHECKER_TICK_SLOW);
  EXPECT_EQ(state_.tickRequest.load(), 0u);
  EXPECT_EQ(SYSCHECKER_BeginPass(&state_), SYSCHECKER_TICK_SLOW);
  state_.tickRequest = SYSCHECKER_TICK_FAST;
  EXPECT_EQ(SYSCHECKER_BeginPass(&state_), SYSCHECKER_TICK_FAST);
}

// The loop on a real event: a stop request with the event signalled ends the
// wait at once instead of after the tick, and runs no task.
TEST(CheckerEventTest, ASignalledEventEndsTheWaitForAStopWithoutRunningTasks) {
  sSYSCHECKER_STATE state;
  SYSCHECKER_ResetState(&state);
  static std::atomic<int> runs{0};
  runs = 0;
  SYSCHECKER_AddTask(&state, 100, {[] { ++runs; }});
  state.tickRequest = 60000;  // a wait that would outlast the test's time-out
  std::unique_ptr<plat::Event> wake = plat::Event::Create(u"", false, false);
  ASSERT_TRUE(wake);
  std::atomic<bool> stop{false};
  std::atomic<int> wakeUps{0};
  sSYSCHECKER_LOOP loop;
  loop.waitTimedOut = [&](uint32_t t) {
    const bool timedOut = wake->Wait(t) == plat::WaitResult::Timeout;
    if (!timedOut) ++wakeUps;
    return timedOut;
  };
  loop.stopRequested = [&] { return stop.load(); };
  loop.paused = [] { return false; };
  std::thread checker([&] { SYSCHECKER_ServeTasks(&state, loop); });
  for (int i = 0; i < 5; ++i) {
    wake->Set();
    while (wakeUps.load() <= i) std::this_thread::yield();
  }
  stop = true;
  wake->Set();
  checker.join();
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(state.checkerTime.load(), 0u);
}

}  // namespace
