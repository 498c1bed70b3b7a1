// The countdown service the modules start: the remaining value falls by the
// clock's progress at each run of the countdown task, reaches exactly 0 and
// ends, across a wrap-around of the tick count or the counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "firmware/countdown_clock.h"
#include "firmware/syschecker.h"
#include "modules/rtdb.h"
#include "platform/kernel/clock.h"

namespace {

std::vector<double>* g_notified = nullptr;
void Notify(double remaining) {
  g_notified->push_back(remaining);
}

class CountdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notified = &notified_;
    COUNTDOWN_Stop();
  }
  void TearDown() override {
    COUNTDOWN_Stop();
    Set(0.0, nullptr);
    g_notified = nullptr;
  }
  static void Set(double remaining, tCOUNTDOWN_NOTIFY notify) {
    RTDB_LockSystemData();
    RTDB_GetSystemDataPtr()->rdCountdownRemaining = remaining;
    RTDB_GetSystemDataPtr()->pfnCountdownNotify = notify;
    RTDB_UnlockSystemData();
  }
  std::vector<double> notified_;
};

struct TickCase {
  const char* what;
  uint64_t startMs;     // virtual time of the start
  uint32_t firstRunMs;  // from the start to the first run of the task
  std::vector<double> expected;
};

class CountdownTickTest : public CountdownTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(CountdownTickTest, RemainingFallsByTheTicksSinceThePreviousReading) {
  const TickCase& c = GetParam();
  plat::VirtualClock clock(c.startMs);
  plat::ScopedClock scoped(clock);
  Set(2500, Notify);
  COUNTDOWN_StartTicks();
  EXPECT_TRUE(COUNTDOWN_IsActive());
  clock.Advance(c.firstRunMs);
  CountdownTask();
  for (int i = 0; i < 5; ++i) {
    clock.Advance(1000);
    CountdownTask();
  }
  EXPECT_EQ(notified_, c.expected);
  EXPECT_FALSE(COUNTDOWN_IsActive());
  EXPECT_EQ(RTDB_GetSystemDataPtr()->rdCountdownRemaining, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CountdownTickTest,
    ::testing::Values(TickCase{"ThirdRunDeliversZero", 1000, 1000, {1500, 500, 0}},
                      TickCase{"FourthRunDeliversZero", 1000, 300, {2200, 1200, 200, 0}},
                      // The tick wraps to 0 just before the second run:
                      // (largest - last) + current, one short of the true 1000.
                      TickCase{"AcrossTheTickWrapAround", (1ull << 32) - 1300, 300, {2200, 1201, 201, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CountdownTest, CounterModeCountsInCounterUnitsAndWithoutNotifyStillEnds) {
  plat::VirtualClock clock(5000);
  plat::ScopedClock scoped(clock);
  const uint64_t perMs = plat::QueryPerformanceFrequency() / 1000;
  Set(2.5 * 1000 * perMs, Notify);
  COUNTDOWN_StartCounter();
  clock.Advance(1000);
  CountdownTask();
  ASSERT_EQ(notified_.size(), 1u);
  EXPECT_EQ(notified_[0], 1.5 * 1000 * perMs);
  Set(RTDB_GetSystemDataPtr()->rdCountdownRemaining, nullptr);
  clock.Advance(2000);
  CountdownTask();
  EXPECT_FALSE(COUNTDOWN_IsActive());
  EXPECT_EQ(RTDB_GetSystemDataPtr()->rdCountdownRemaining, 0.0);
  EXPECT_EQ(notified_.size(), 1u);
}

TEST(CountdownElapsedTest, WrapAroundOfBothCounters) {
  constexpr uint64_t k32 = std::numeric_limits<uint32_t>::max();
  constexpr uint64_t k64 = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(COUNTDOWN_Elapsed(100, 1100, k32), 1000.0);
  EXPECT_EQ(COUNTDOWN_Elapsed(k32 - 10, 5, k32), 15.0);
  EXPECT_EQ(COUNTDOWN_Elapsed(k64 - 10, 5, k64), 15.0);
  EXPECT_EQ(COUNTDOWN_Elapsed(7, 7, k32), 0.0);
}

TEST_F(CountdownTest, AnIdleCountdownLeavesTheRemainingValueAlone) {
  plat::VirtualClock clock(1000);
  plat::ScopedClock scoped(clock);
  Set(2500, Notify);
  clock.Advance(1000);
  CountdownTask();
  EXPECT_TRUE(notified_.empty());
  EXPECT_EQ(RTDB_GetSystemDataPtr()->rdCountdownRemaining, 2500.0);
}

}  // namespace
