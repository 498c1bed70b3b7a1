/*
 * Checks how plat::Thread holds and releases a thread: one created suspended, one that suspends
 * itself, one resumed too early and one destroyed without a resume. The bodies report through
 * atomics captured by reference and declared before the handle, so the flags outlive it. A 50 ms
 * wait that times out shows a thread is held, while 5000 ms only bounds a failing run.
 */
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Thread, CreatedSuspendedDoesNotRunBeforeResume) {
  std::atomic<bool> ran{false};
  auto t = plat::Thread::Create(
      [&] {
        ran = true;
        return 42u;
      },
      252, true);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->Wait(50));
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(t->HasEnded());
  EXPECT_EQ(t->Priority(), 252);
  t->Resume();
  EXPECT_TRUE(t->Wait(5000));
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(t->ExitCode(), 42u);
}

TEST(Thread, ResumeBeforeSuspendSelfIsRemembered) {
  std::atomic<bool> decided{false};
  std::atomic<bool> resumeSent{false};
  auto t = plat::Thread::Create([&] {
    decided = true;  // the thread has decided to suspend ...
    while (!resumeSent) std::this_thread::sleep_for(1ms);
    plat::Thread::SuspendSelf();  // ... but the resume came first
    return 1u;
  });
  ASSERT_NE(t, nullptr);
  while (!decided) std::this_thread::sleep_for(1ms);
  t->Resume();
  // Set only after Resume() has returned, so the body cannot reach SuspendSelf() first and turn
  // this into an ordinary resume.
  resumeSent = true;
  EXPECT_TRUE(t->Wait(5000)) << "the early resume was lost";
}

TEST(Thread, SuspendSelfWaitsForResumeAndKnowsItself) {
  std::atomic<int> stage{0};
  std::atomic<plat::Thread*> seen{nullptr};
  auto t = plat::Thread::Create([&] {
    seen = plat::Thread::Current();
    stage = 1;
    plat::Thread::SuspendSelf();
    stage = 2;
    return 0u;
  });
  while (stage != 1) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(t->Wait(50));
  EXPECT_EQ(stage.load(), 1);
  t->Resume();
  EXPECT_TRUE(t->Wait(5000));
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(seen.load(), t.get());
  EXPECT_EQ(plat::Thread::Current(), nullptr);
  EXPECT_NE(plat::Thread::CurrentId(), t->Id());
  // A thread not created here cannot be resumed, so it never suspends.
  plat::Thread::SuspendSelf();
}

TEST(Thread, DestroyingANeverResumedThreadDoesNotRunItOrHang) {
  // Declared outside the inner scope, whose end destroys the thread still suspended; the flag is
  // read only after that.
  std::atomic<bool> ran{false};
  {
    auto t = plat::Thread::Create(
        [&] {
          ran = true;
          return 0u;
        },
        251, true);
    ASSERT_NE(t, nullptr);
  }
  EXPECT_FALSE(ran.load());
}

}  // namespace
