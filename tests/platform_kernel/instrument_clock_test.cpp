#include "platform/kernel/instrument_clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/calendar.h"
#include "platform/kernel/liveness.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "platform/process/process.h"
#include "tests/platform_kernel/device_root_fixture.h"
#include "tests/platform_kernel/helper_program.h"

extern char** environ;

namespace {

using HostClock = std::chrono::steady_clock;
using plat::InstrumentClock;

// Whether thread tid of this process sleeps in a futex wait, where every
// wait of the platform ends up.
bool BlockedInAFutex(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  return (in >> call) && call == SYS_futex;
}

// Busy host work: the thread runs and never waits.
void Compute(std::chrono::milliseconds d) {
  const auto until = HostClock::now() + d;
  while (HostClock::now() < until) {
  }
}

class InstrumentClockTest : public core_test::DeviceRootTest {
 protected:
  // Powers the test's device on and makes this process one of its programs
  // (its threads join the account as they first wait; with mainRuns the
  // main thread counts as running from now on, as a started program's does).
  void PowerOn(double speed, bool max, int64_t localTime = 0, bool mainRuns = false) {
    plat::InstrumentClockSettings s;
    s.speed = speed;
    s.asFastAsPossible = max;
    s.localTimeAtPowerOn = localTime;
    std::string error;
    ASSERT_TRUE(InstrumentClock::PowerOn(s, &error)) << error;
    use_.reset();
    clock_ = InstrumentClock::Open(InstrumentClock::Role::Participant);
    ASSERT_NE(clock_, nullptr);
    use_ = std::make_unique<plat::ScopedClock>(*clock_);
    if (mainRuns) clock_->AdoptProcess(::getpid());
  }
  void TearDown() override {
    use_.reset();
    DeviceRootTest::TearDown();
  }
  // Starts a helper program as a program of the instrument.
  std::unique_ptr<plat::Process> StartInstrumentHelper(const char16_t* commandLine) {
    core_test::InstallHelper(Root());
    ::setenv(plat::kInstrumentClockEnv, "1", 1);
    auto p = plat::Process::Start(u"\\Windows\\Helper.exe", commandLine);
    ::unsetenv(plat::kInstrumentClockEnv);
    return p;
  }
  uint64_t Ms() { return clock_->MonotonicMs(); }

  std::unique_ptr<InstrumentClock> clock_;
  std::unique_ptr<plat::ScopedClock> use_;
};

TEST_F(InstrumentClockTest, AtFullSpeedTimeJumpsToEachDeadlineOnceEveryThreadWaits) {
  PowerOn(1, true, 0, true);
  auto event = plat::Event::Create(u"", false, false);
  std::atomic<uint64_t> sleeperWoke{0}, waiterWoke{0};
  std::atomic<int> waitResult{-1};
  auto sleeper = plat::Thread::Create([&] {
    plat::Sleep(100);
    sleeperWoke = Ms();
    event->Set();
    return 0u;
  });
  auto waiter = plat::Thread::Create([&] {
    waitResult = static_cast<int>(event->Wait(1000));
    waiterWoke = Ms();
    return 0u;
  });
  // While this thread computes, instrument time stands still for everyone.
  Compute(std::chrono::milliseconds(30));
  EXPECT_EQ(Ms(), 0u);
  EXPECT_EQ(sleeperWoke.load(), 0u);
  ASSERT_TRUE(sleeper->Wait(UINT32_MAX));
  ASSERT_TRUE(waiter->Wait(UINT32_MAX));
  EXPECT_EQ(sleeperWoke.load(), 100u);
  EXPECT_EQ(waiterWoke.load(), 100u);
  EXPECT_EQ(waitResult.load(), static_cast<int>(plat::WaitResult::Acquired));

  // Ten instrument seconds of waiting cost next to no host time; a time-out
  // ends exactly at its deadline.
  const auto t0 = HostClock::now();
  plat::Sleep(10000);
  EXPECT_EQ(Ms(), 10100u);
  EXPECT_EQ(event->Wait(250), plat::WaitResult::Timeout);
  EXPECT_EQ(Ms(), 10350u);
  EXPECT_LT(HostClock::now() - t0, std::chrono::seconds(1));
}

TEST_F(InstrumentClockTest, PacedTimeFollowsTheWallClockAtItsSpeed) {
  const auto t0 = HostClock::now();  // the pace counts from power-on
  PowerOn(20, false);
  plat::Sleep(400);  // 20 ms of wall time at speed 20
  const auto took = HostClock::now() - t0;
  EXPECT_EQ(Ms(), 400u);
  EXPECT_GE(took, std::chrono::milliseconds(19));
  EXPECT_LT(took, std::chrono::milliseconds(300));
  // The host's own work takes no instrument time at any speed.
  Compute(std::chrono::milliseconds(20));
  EXPECT_EQ(Ms(), 400u);
}

// Two threads due at one instant run in the host's order. One that settles
// first sees what the other did at that instant, however late the host runs
// it, and time stays there until both have come to wait again.
TEST_F(InstrumentClockTest, AThreadThatSettlesSeesWhatTheOthersDueAtItsInstantDid) {
  for (const bool max : {true, false}) {
    SCOPED_TRACE(max ? "at full speed" : "paced");
    PowerOn(20, max, 0, true);
    std::atomic<bool> done{false}, seen{false};
    std::atomic<uint64_t> seenAt{0};
    auto late = plat::Thread::Create([&] {
      plat::Sleep(100);
      Compute(std::chrono::milliseconds(30));
      done = true;
      plat::Sleep(50);
      return 0u;
    });
    auto settler = plat::Thread::Create([&] {
      plat::Sleep(100);
      plat::Settle();
      seen = done.load();
      seenAt = Ms();
      plat::Settle();  // nobody else runs: over at once
      return 0u;
    });
    ASSERT_TRUE(settler->Wait(UINT32_MAX));
    ASSERT_TRUE(late->Wait(UINT32_MAX));
    EXPECT_TRUE(seen.load());
    EXPECT_EQ(seenAt.load(), 100u);
    EXPECT_EQ(Ms(), 150u);
  }
}

// Threads that settle one instant go on one at a time, the highest priority
// (the lowest number) first, those of one priority in the order they were
// created, each once the one before has come to wait.
TEST_F(InstrumentClockTest, SettlersOfOneInstantGoOnHighestPriorityFirst) {
  for (const bool max : {true, false}) {
    SCOPED_TRACE(max ? "at full speed" : "paced");
    PowerOn(20, max, 0, true);
    std::mutex m;
    std::vector<int> steps;  // each settler's index as it goes on, and again after some work
    const auto step = [&](int index) {
      const std::lock_guard<std::mutex> lock(m);
      steps.push_back(index);
    };
    const int priorities[] = {254, 245, 239, 245};
    std::vector<std::unique_ptr<plat::Thread>> settlers;
    for (int i = 0; i < 4; ++i)
      settlers.push_back(plat::Thread::Create(
          [&, i] {
            plat::Sleep(100);
            plat::Settle();
            step(i);
            Compute(std::chrono::milliseconds(10));
            step(i);
            plat::Sleep(50);
            return 0u;
          },
          priorities[i]));
    for (auto& t : settlers) ASSERT_TRUE(t->Wait(UINT32_MAX));
    EXPECT_EQ(steps, (std::vector<int>{2, 2, 1, 1, 3, 3, 0, 0}));
    EXPECT_EQ(Ms(), 150u);
  }
}

TEST_F(InstrumentClockTest, AnInstrumentWithNothingToWaitForIsReportedAsADeadlock) {
  PowerOn(1, true);
  auto never = plat::Event::Create(u"TestNeverSet", true, false);
  auto stuck =
      plat::Thread::Create([&] { return never->Wait(UINT32_MAX) == plat::WaitResult::Acquired ? 0u : 1u; });
  plat::Thread* stuckThread = stuck.get();
  auto joiner = plat::Thread::Create([&] { return stuckThread->Wait(UINT32_MAX) ? 0u : 1u; });
  // This thread stays outside the account, as the power switch does.
  std::string report;
  for (int i = 0; i < 300 && report.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    report = clock_->DeadlockReport();
  }
  EXPECT_NE(report.find("waits for event \"TestNeverSet\""), std::string::npos) << report;
  EXPECT_NE(report.find("waits for a thread's end"), std::string::npos) << report;
  never->Set();
  EXPECT_TRUE(joiner->Wait(UINT32_MAX));
}

TEST_F(InstrumentClockTest, AProgramKilledWhileRunningNoLongerHoldsTime) {
  PowerOn(1, true);
  auto spinner = StartInstrumentHelper(u"spin");
  ASSERT_NE(spinner, nullptr);
  std::atomic<bool> slept{false};
  auto sleeper = plat::Thread::Create([&] {
    plat::Sleep(50);
    slept = true;
    return 0u;
  });
  // The spinning program runs: time waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(slept.load());
  EXPECT_EQ(Ms(), 0u);
  // Killed and not yet collected by its parent (a zombie): time goes on.
  ASSERT_EQ(::kill(spinner->HostPid(), SIGKILL), 0);
  EXPECT_TRUE(sleeper->Wait(UINT32_MAX));
  EXPECT_TRUE(slept.load());
  EXPECT_EQ(Ms(), 50u);
  EXPECT_TRUE(spinner->Wait(UINT32_MAX));
}

TEST_F(InstrumentClockTest, AnObserverSleepsUntilTheInstantItWaitsForOrUntilAProgramEnds) {
  PowerOn(1, true);
  auto observer = InstrumentClock::Open(InstrumentClock::Role::Observer);
  ASSERT_NE(observer, nullptr);
  // Far longer than any of the waits below may take: a wake-up the clock
  // forgot to give shows as a wait of the whole slice.
  constexpr uint64_t kSlice = 20'000'000;
  const auto t0 = HostClock::now();
  auto child = StartInstrumentHelper(u"sleep 5000");
  ASSERT_NE(child, nullptr);
  // Asked for +2000 ms: the child's sleep takes time past it in one jump.
  while (observer->MonotonicMs() < 2000) {
    const uint32_t seen = observer->ObserverEvents();
    if (observer->MonotonicMs() >= 2000) break;
    observer->AwaitObserverEvent(seen, 2000, kSlice);
  }
  EXPECT_EQ(observer->MonotonicMs(), 5000u);
  // An instant already passed: no wait at all.
  const auto t1 = HostClock::now();
  observer->AwaitObserverEvent(observer->ObserverEvents(), 1000, kSlice);
  EXPECT_LT(HostClock::now() - t1, std::chrono::seconds(1));
  // Nothing left to move time: the end of the program's main thread is what
  // wakes the observer.
  const auto ending = [&] {
    for (const std::string& line : observer->Threads())
      if (line.find("is ending") != std::string::npos) return true;
    return child->HasEnded();
  };
  while (!ending()) {
    const uint32_t seen = observer->ObserverEvents();
    if (ending()) break;
    observer->AwaitObserverEvent(seen, plat::kNoDeadline, kSlice);
  }
  EXPECT_LT(HostClock::now() - t0, std::chrono::seconds(5));
  // A host event the clock cannot see (the power switch's watch of a
  // process end) wakes the observer as well.
  const uint32_t seen = observer->ObserverEvents();
  std::thread nudger([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    observer->NudgeObservers();
  });
  observer->AwaitObserverEvent(seen, plat::kNoDeadline, kSlice);
  nudger.join();
  EXPECT_LT(HostClock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(child->Wait(UINT32_MAX));
  EXPECT_EQ(child->ExitCode(), 0u);
}

TEST_F(InstrumentClockTest, ProgramsShareTheTimeAndAProcessWaitEndsWithTheChild) {
  // This thread holds time from the start: outside the account, it would
  // let a child that starts quickly sleep its time away alone.
  PowerOn(1, true, plat::detail::ToEpochMs(plat::SystemTime{2031, 5, 0, 6, 7, 8, 9, 0}), true);
  const auto t0 = HostClock::now();
  auto child = StartInstrumentHelper(u"sleep 5000");
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->Wait(UINT32_MAX));
  EXPECT_EQ(child->ExitCode(), 0u);
  EXPECT_EQ(Ms(), 5000u);
  EXPECT_LT(HostClock::now() - t0, std::chrono::seconds(3));
  // A child that outlives a time-out: the wait ends at the deadline.
  auto longer = StartInstrumentHelper(u"sleep 60000");
  ASSERT_NE(longer, nullptr);
  EXPECT_FALSE(longer->Wait(1500));
  EXPECT_EQ(Ms(), 6500u);
  EXPECT_TRUE(longer->Wait(UINT32_MAX));
  EXPECT_EQ(Ms(), 65000u);
  // The wall clock started at the date given and went on with instrument time.
  const plat::SystemTime t = plat::GetLocalTime();
  EXPECT_EQ(t.year, 2031);
  EXPECT_EQ(t.day, 6);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 9);
  EXPECT_EQ(t.second, 14);

  // The next power-on starts the tick afresh; the timeline itself goes on.
  const uint64_t before = clock_->NowMicros();
  PowerOn(1, true);
  EXPECT_EQ(plat::GetTickCount(), 0u);
  EXPECT_GE(clock_->NowMicros(), before);
}

// A child's end is an instant of instrument time: a parent waiting for it
// is released there, however long the host takes to tear the child down.
// Here its main thread ends first and another thread holds the process (a
// zombie not yet collectable) until the clock has had every chance to let
// time run on to the sleeper's deadline meanwhile.
TEST_F(InstrumentClockTest, AParentWaitingForAChildSeesItEndAtTheInstantItEnded) {
  PowerOn(1, true, 0, true);
  const std::filesystem::path fifo = Root() / "end-gate";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto child = StartInstrumentHelper(plat::Utf8ToWide("end-main-first " + fifo.string()).c_str());
  ASSERT_NE(child, nullptr);
  std::atomic<bool> slept{false};
  auto sleeper = plat::Thread::Create([&] {
    plat::Sleep(1000);
    slept = true;
    return 0u;
  });
  // Outside the account. Waits for the state: the child's main thread has
  // ended and the process is not collectable; then for time to move, which it
  // must not, for a few of the clock's rounds of looking for ended threads.
  std::thread gate([&] {
    while (plat::detail::ProcessEndState(child->HostPid()) != plat::detail::ProcessEnd::Ending)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto until = HostClock::now() + std::chrono::milliseconds(500);
    while (Ms() < 1000 && HostClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  EXPECT_TRUE(child->Wait(UINT32_MAX));
  EXPECT_EQ(Ms(), 10u);
  EXPECT_FALSE(slept.load());
  gate.join();
  EXPECT_EQ(child->ExitCode(), 5u);
  EXPECT_TRUE(sleeper->Wait(UINT32_MAX));
  EXPECT_EQ(Ms(), 1000u);
}

// A host tool's own clock: the instrument's waits pass at once, on a time of
// its own that starts where the device's stands and never moves the
// device's; a wait for another process (a named event) is a host wait for as
// long as its time-out lasts.
TEST_F(InstrumentClockTest, AnOwnClockRunsAloneAndWaitsForOtherProcessesInHostTime) {
  PowerOn(1, true);
  use_.reset();
  const uint64_t deviceNow = clock_->NowMicros() + 7000;
  plat::InstrumentClockSettings s;
  s.asFastAsPossible = true;
  auto own = InstrumentClock::OwnClock(s, deviceNow);
  ASSERT_NE(own, nullptr);
  plat::ScopedClock useOwn(*own);
  EXPECT_EQ(plat::GetTickCount(), 0u);
  EXPECT_EQ(own->NowMicros(), deviceNow);

  const auto t0 = HostClock::now();
  plat::Sleep(50000);
  // A thread of the tool takes part in its account as the instrument's do.
  auto worker = plat::Thread::Create([] {
    plat::Sleep(300);
    return 0u;
  });
  ASSERT_TRUE(worker->Wait(UINT32_MAX));
  EXPECT_EQ(plat::GetTickCount(), 50300u);
  EXPECT_LT(HostClock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(clock_->NowMicros(), deviceNow - 7000) << "the device's time moved";

  // Set by a thread outside every account, as another process would: the
  // wait is not cut short by a time-out that full speed could jump to.
  auto event = plat::Event::Create(u"TestOwnClockEvent", false, false);
  std::thread other([waiter = ::gettid()] {
    while (!BlockedInAFutex(waiter)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::Event::Create(u"TestOwnClockEvent", false, false)->Set();
  });
  EXPECT_EQ(event->Wait(20000), plat::WaitResult::Acquired);
  other.join();
  EXPECT_EQ(plat::GetTickCount(), 50300u);
  // Nobody sets it: the time-out passes in host time, then in instrument time.
  const auto t1 = HostClock::now();
  EXPECT_EQ(event->Wait(100), plat::WaitResult::Timeout);
  EXPECT_GE(HostClock::now() - t1, std::chrono::milliseconds(99));
  EXPECT_EQ(plat::GetTickCount(), 50400u);
}

// A named event set by a process on the host's clock, outside the account
// (a host tool, a test): a waiter of an idle instrument paced at speed 1
// sleeps until its own deadline, so only the setter can wake it sooner.
TEST_F(InstrumentClockTest, ANamedEventSetOnAnotherClockWakesAnIdleInstrumentsWaiter) {
  PowerOn(1, false);
  auto event = plat::Event::Create(u"TestOtherClockSets", false, false);
  ASSERT_NE(event, nullptr);
  std::atomic<int> setterStatus{-1};
  std::thread setter([&] {
    auto waits = [&] {
      for (const std::string& line : clock_->Threads())
        if (line.find("waits for event \"TestOtherClockSets\"") != std::string::npos) return true;
      return false;
    };
    while (!waits()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Started by hand, not as a program of the instrument: its clock is the host's.
    std::string program = ULMIX_CORE_HELPER, verb = "set-event TestOtherClockSets";
    char* argv[] = {program.data(), verb.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 &&
        ::waitpid(pid, &status, 0) == pid)
      setterStatus = status;
  });
  const auto t0 = HostClock::now();
  EXPECT_EQ(event->Wait(20000), plat::WaitResult::Acquired);
  EXPECT_LT(HostClock::now() - t0, std::chrono::seconds(10)) << "woken at its deadline, not by the setter";
  EXPECT_LT(Ms(), 10000u);
  setter.join();
  EXPECT_EQ(setterStatus.load(), 0);
}

}  // namespace

// At full speed a waiter looks for dead threads every 100 ms of host time;
// time must not wait for that look when the last thread that held it ends
// without a wait of its own, or when it settles right after threads were
// started. The best of a few rounds, so that a loaded host cannot fake it.
TEST_F(InstrumentClockTest, TimeMovesAtOnceWhenTheLastThreadHoldingItEndsOrWaits) {
  PowerOn(1, true, 0, true);
  const auto fastest = [](const std::function<void()>& round) {
    auto best = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
      const auto t0 = HostClock::now();
      round();
      best = std::min(best, HostClock::now() - t0);
    }
    return best;
  };
  const auto ending = fastest([&] {
    const uint64_t start = Ms();
    auto ender = plat::Thread::Create([] {
      Compute(std::chrono::milliseconds(5));
      return 0u;
    });
    plat::Sleep(50);  // over once the ender has gone
    EXPECT_EQ(Ms(), start + 50);
    EXPECT_TRUE(ender->Wait(UINT32_MAX));
  });
  EXPECT_LT(ending, std::chrono::milliseconds(60));
  const auto settling = fastest([&] {
    const uint64_t start = Ms();
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<plat::Thread>> started;
    for (int i = 0; i < 5; ++i)
      started.push_back(plat::Thread::Create(
          [&] {
            ++ran;
            plat::Sleep(10);
            return 0u;
          },
          251, true));
    for (auto& t : started) t->Resume();
    plat::Settle();
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(Ms(), start);
    for (auto& t : started) EXPECT_TRUE(t->Wait(UINT32_MAX));
  });
  EXPECT_LT(settling, std::chrono::milliseconds(60));
}
