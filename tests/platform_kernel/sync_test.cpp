/*
 * Exercises named mutexes and events between threads, between handles of one name and between
 * processes. The mutex tests cover ownership, time-outs, the order of waiters and what is left
 * when a holder or waiter dies; the event tests cover auto and manual reset. Child processes run
 * the helper program, whose exit code carries its result back. Before a test releases or sets
 * something for a waiter on another thread, it confirms that the waiter is really waiting, through
 * the census queue for mutexes and a wait-counting clock for events.
 */
#include "platform/kernel/sync.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/lock_census.h"
#include "platform/process/process.h"
#include "tests/platform_kernel/device_root_fixture.h"
#include "tests/platform_kernel/helper_program.h"
#include "tests/support/wait_counting_clock.h"

namespace {

using plat::WaitResult;

class NamedMutexTest : public core_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    core_test::InstallHelper(Root());
  }
  static uint32_t RunHelper(const char16_t* commandLine) {
    auto p = plat::Process::Start(u"\\Windows\\Helper.exe", commandLine);
    EXPECT_NE(p, nullptr);
    // 999 matches no exit code the tests expect, so a failed start also fails the caller's
    // comparison.
    if (!p) return 999;
    EXPECT_TRUE(p->Wait(20000));
    return p->ExitCode();
  }
  // Waits until count threads are queued for the named mutex (its queue as
  // the lock census reads it); false after 10 s.
  static bool WaitForQueued(const std::string& name, uint32_t count) {
    // Host time is read directly, so the 10 s limit holds whatever clock a test has put in scope.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const plat::LockState& s : plat::NamedMutexCensus())
        if (s.what == "mutex \"" + name + "\"" && s.queued >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(NamedMutexTest, CrashedHolderHandsTheMutexOnAsAbandoned) {
  // The helper returns 3 if it cannot take the mutex, so 134 shows that it crashed while holding
  // it.
  EXPECT_EQ(RunHelper(u"lock-abort Global_Trace"), 128u + 6u);  // SIGABRT
  auto m = plat::NamedMutex::Create(u"Global_Trace");
  ASSERT_NE(m, nullptr);
  // The name is still known although the process that created it has ended.
  EXPECT_EQ(plat::GetLastError(), plat::err::kAlreadyExists);
  EXPECT_EQ(m->Wait(1000), WaitResult::Abandoned);
  EXPECT_TRUE(m->Release());
  // Once handed on it is an ordinary mutex again.
  EXPECT_EQ(m->Wait(0), WaitResult::Acquired);
  EXPECT_TRUE(m->Release());
}

TEST_F(NamedMutexTest, ExcludesOtherProcessesWithATimeOut) {
  auto m = plat::NamedMutex::Create(u"GlobalServiceTrace");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Wait(0), WaitResult::Acquired);
  EXPECT_EQ(RunHelper(u"try-lock GlobalServiceTrace 100"), 0u);  // timed out over there
  EXPECT_TRUE(m->Release());
  // The helper ends with 1 when it got the mutex, and releases it first, so the mutex is free
  // again for the next line.
  EXPECT_EQ(RunHelper(u"try-lock GlobalServiceTrace 100"), 1u);  // free now
  // Another name is another mutex.
  ASSERT_EQ(m->Wait(0), WaitResult::Acquired);
  EXPECT_EQ(RunHelper(u"try-lock Global_Debug 100"), 1u);
  EXPECT_TRUE(m->Release());
}

TEST_F(NamedMutexTest, RecursiveForTheOwnerAndExclusiveForOtherThreads) {
  // Ownership belongs to the thread, not the handle. Being created owned counts as one hold and
  // the wait through b as a second, so it takes two releases, one through each handle here, to
  // free the mutex; the third fails.
  auto a = plat::NamedMutex::Create(u"Global_Debug", true);
  auto b = plat::NamedMutex::Create(u"Global_Debug");  // same mutex, second handle
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Wait(0), WaitResult::Acquired);  // owner re-enters (initially owned)
  std::atomic<int> other{-1};
  std::thread([&] { other = static_cast<int>(b->Wait(30)); }).join();
  EXPECT_EQ(other.load(), static_cast<int>(WaitResult::Timeout));
  EXPECT_TRUE(a->Release());
  EXPECT_TRUE(b->Release());
  EXPECT_FALSE(a->Release());  // no longer owned
  EXPECT_EQ(plat::GetLastError(), plat::err::kNotOwner);
  // Acquired, not Abandoned: the owner gave up both of its holds before this thread asked.
  std::thread([&] {
    other = static_cast<int>(b->Wait(1000));
    b->Release();
  }).join();
  EXPECT_EQ(other.load(), static_cast<int>(WaitResult::Acquired));
}

TEST_F(NamedMutexTest, AThreadThatEndsHoldingItAbandonsIt) {
  auto m = plat::NamedMutex::Create(u"");  // private to the process
  ASSERT_NE(m, nullptr);
  // The thread ends without a release, and join makes sure it is gone before the next wait.
  std::thread([&] { EXPECT_EQ(m->Wait(0), WaitResult::Acquired); }).join();
  EXPECT_EQ(m->Wait(1000), WaitResult::Abandoned);
  EXPECT_TRUE(m->Release());
}

TEST_F(NamedMutexTest, ReleaseHandsTheMutexToTheThreadThatWaitedFirst) {
  auto m = plat::NamedMutex::Create(u"Global_Fair");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Wait(0), WaitResult::Acquired);
  std::atomic<int> order{0}, firstGot{-1}, secondGot{-1};
  // Each waiter is started only after the one before is seen in the queue, so the expected order
  // does not depend on how the host schedules the threads.
  std::thread first([&] {
    if (m->Wait(5000) == WaitResult::Acquired) firstGot = order++;
    // Holding on for a moment gives the main thread time to make its Wait(0) before both waiters
    // are through.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m->Release();
  });
  EXPECT_TRUE(WaitForQueued("Global_Fair", 1));
  std::thread second([&] {
    if (m->Wait(5000) == WaitResult::Acquired) secondGot = order++;
    m->Release();
  });
  EXPECT_TRUE(WaitForQueued("Global_Fair", 2));
  // A releaser that asks again at once queues behind both.
  EXPECT_TRUE(m->Release());
  // The release passed the mutex to the first waiter instead of leaving it free for whoever asks
  // next.
  EXPECT_EQ(m->Wait(0), WaitResult::Timeout);
  ASSERT_EQ(m->Wait(5000), WaitResult::Acquired);
  // Both waiters count up while they hold the mutex, so 2 means that both had their turn before
  // this thread got it back.
  EXPECT_EQ(order.load(), 2);
  EXPECT_TRUE(m->Release());
  first.join();
  second.join();
  EXPECT_EQ(firstGot.load(), 0);
  EXPECT_EQ(secondGot.load(), 1);
}

TEST_F(NamedMutexTest, AWaiterKilledWhileWaitingCostsLaterReleasesNothing) {
  auto m = plat::NamedMutex::Create(u"GlobalServiceTrace");
  ASSERT_NE(m, nullptr);
  // Times 200 uncontended take-and-release rounds. A round that fails returns the longest
  // duration, so a failure after the kills cannot pass as a fast run.
  auto cycles = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
      if (m->Wait(1000) != WaitResult::Acquired) return std::chrono::steady_clock::duration::max();
      m->Release();
    }
    return std::chrono::steady_clock::now() - t0;
  };
  const auto before = cycles();
  // Held during the kills, so that each helper has to queue and dies there without ever owning the
  // mutex.
  ASSERT_EQ(m->Wait(0), WaitResult::Acquired);
  for (int killed = 0; killed < 2; ++killed) {
    auto waiter = plat::Process::Start(u"\\Windows\\Helper.exe", u"wait-mutex GlobalServiceTrace");
    ASSERT_NE(waiter, nullptr);
    // The first round expects 1 queued and the second 2, since the entry of the helper killed
    // first still counts.
    ASSERT_TRUE(WaitForQueued("GlobalServiceTrace", uint32_t(killed) + 1));  // a killed one stays queued
    ASSERT_EQ(::kill(waiter->HostPid(), SIGKILL), 0);
    ASSERT_TRUE(waiter->Wait(5000));
  }
  // Both queued waiters are dead by now; the mutex must not get stuck with either of them, or the
  // cycles below would time out.
  EXPECT_TRUE(m->Release());
  const auto after = cycles();
  // A dead waiter left in the queue must not make every later release look
  // for a live one again: the 200 cycles take as long as before.
  EXPECT_LT(after, before + std::chrono::milliseconds(20));
  // And another process still gets it at once.
  EXPECT_EQ(RunHelper(u"try-lock GlobalServiceTrace 100"), 1u);
}

// Adds a clock that counts waits to the device root and helper program of the mutex tests.
class EventTest : public NamedMutexTest {
 protected:
  ulmix_test::WaitCountingClock clock_;
  // Declared after clock_ so that it is destroyed first and the clock is out of use before it goes
  // away.
  plat::ScopedClock use_{clock_};
};

TEST_F(EventTest, NamedEventWakesAWaiterOnAnotherThread) {
  auto waiterSide = plat::Event::Create(u"SYSCHECKEREVENT", false, false);
  auto setterSide = plat::Event::Create(u"SYSCHECKEREVENT", false, false);
  ASSERT_NE(waiterSide, nullptr);
  ASSERT_NE(setterSide, nullptr);
  EXPECT_EQ(waiterSide->Wait(10), WaitResult::Timeout);
  std::atomic<int> result{-1};
  // Read after the Wait(10) above and before the thread starts, so that before + 1 stands for the
  // waiter's own wait.
  const uint32_t before = clock_.Waits();
  std::thread waiter([&] { result = static_cast<int>(waiterSide->Wait(5000)); });
  EXPECT_TRUE(clock_.AwaitWaits(before + 1));
  setterSide->Set();
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Acquired));
  EXPECT_EQ(waiterSide->Wait(0), WaitResult::Timeout);  // auto-reset consumed it
}

TEST_F(EventTest, AutoResetReleasesOneWaiterManualResetAll) {
  for (const bool manual : {false, true}) {
    auto e = plat::Event::Create(manual ? u"" : u"auto", manual, false);
    ASSERT_NE(e, nullptr);
    std::atomic<int> woken{0};
    const uint32_t before = clock_.Waits();
    std::thread a([&] { woken += e->Wait(300) == WaitResult::Acquired; });
    std::thread b([&] { woken += e->Wait(300) == WaitResult::Acquired; });
    EXPECT_TRUE(clock_.AwaitWaits(before + 2));
    e->Set();
    a.join();
    b.join();
    // With auto-reset, one Set satisfies one wait and the other runs into its 300 ms time-out,
    // giving 1; a manual-reset event stays set and lets both through, giving 2.
    EXPECT_EQ(woken.load(), manual ? 2 : 1) << (manual ? "manual" : "auto");
    EXPECT_EQ(e->Wait(0), manual ? WaitResult::Acquired : WaitResult::Timeout);
    // The manual event is still set here, and only this call ends that.
    e->Reset();
    EXPECT_EQ(e->Wait(0), WaitResult::Timeout);
  }
}

TEST_F(EventTest, SetByAnotherProcess) {
  auto e = plat::Event::Create(u"FromChild", false, false);
  ASSERT_NE(e, nullptr);
  // The helper has set the event and ended before this thread waits, so the signal must outlast
  // its setter.
  EXPECT_EQ(RunHelper(u"set-event FromChild"), 0u);
  EXPECT_EQ(e->Wait(1000), WaitResult::Acquired);
}

}  // namespace
