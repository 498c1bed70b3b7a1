#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(VirtualClock, SleepAdvancesAtOnceAndTheTickWraps) {
  plat::VirtualClock clock(0xFFFFFFF0ull);
  plat::ScopedClock use(clock);
  const auto t0 = std::chrono::steady_clock::now();
  plat::Sleep(31000);  // a 31-second countdown costs nothing
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(clock.MonotonicMs(), 0xFFFFFFF0ull + 31000);
  EXPECT_EQ(plat::GetTickCount(), static_cast<uint32_t>(0xFFFFFFF0ull + 31000));  // wrapped
  EXPECT_EQ(clock.TotalSlept(), 31000u);
  clock.Advance(5);
  EXPECT_EQ(clock.TotalSlept(), 31000u);  // advancing is not sleeping
  EXPECT_EQ(plat::QueryPerformanceCounter() / plat::QueryPerformanceFrequency(), clock.MonotonicMs() / 1000);
}

TEST(VirtualClock, LocalTimeFollowsVirtualTimeAcrossMidnight) {
  plat::VirtualClock clock;
  plat::SystemTime t;
  t.year = 2017;
  t.month = 2;
  t.day = 28;
  t.hour = 23;
  t.minute = 59;
  t.second = 59;
  t.milliseconds = 500;
  clock.SetLocalTime(t);
  clock.Sleep(600);
  const plat::SystemTime n = clock.LocalTime();
  EXPECT_EQ(n.year, 2017);
  EXPECT_EQ(n.month, 3);
  EXPECT_EQ(n.day, 1);
  EXPECT_EQ(n.dayOfWeek, 3);  // 1 March 2017 was a Wednesday
  EXPECT_EQ(n.hour, 0);
  EXPECT_EQ(n.second, 0);
  EXPECT_EQ(n.milliseconds, 100);
}

TEST(ScopedClock, RestoresThePreviousClock) {
  plat::VirtualClock outer(1000), inner(5);
  {
    plat::ScopedClock a(outer);
    {
      plat::ScopedClock b(inner);
      EXPECT_EQ(plat::GetTickCount(), 5u);
    }
    EXPECT_EQ(plat::GetTickCount(), 1000u);
  }
  // With no clock in scope the real clock is back.
  EXPECT_NE(dynamic_cast<plat::RealClock*>(&plat::CurrentClock()), nullptr);
}

TEST(PeriodicTimer, KeepsToTheGridAndSkipsMissedRounds) {
  plat::VirtualClock clock(100);
  plat::ScopedClock use(clock);
  plat::PeriodicTimer timer(10);
  clock.Advance(3);  // work shorter than the period
  timer.Wait();
  EXPECT_EQ(clock.MonotonicMs(), 110u);
  clock.Advance(7);
  timer.Wait();
  EXPECT_EQ(clock.MonotonicMs(), 120u);
  clock.Advance(25);  // overran two deadlines: no burst of catch-up rounds
  timer.Wait();
  EXPECT_EQ(clock.MonotonicMs(), 145u);
  timer.Wait();
  EXPECT_EQ(clock.MonotonicMs(), 150u);
}

TEST(PeriodicTimer, RealClockDoesNotDriftWithWork) {
  plat::PeriodicTimer timer(10);
  const uint64_t start = plat::CurrentClock().MonotonicMs();
  for (int i = 0; i < 10; ++i) {
    plat::Sleep(5);  // work that a relative sleep would add to every period
    timer.Wait();
  }
  const uint64_t elapsed = plat::CurrentClock().MonotonicMs() - start;
  EXPECT_GE(elapsed, 100u);
  EXPECT_LT(elapsed, 145u);  // a drifting loop takes 150 ms
}

}  // namespace
