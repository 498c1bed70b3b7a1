// The hardware state lock across processes: it excludes them, recursion in
// one thread keeps it held, and a holder that is killed does not block the
// next process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sim/hw_state.h"
#include "tests/support/temp_device_root.h"

namespace {

class HwLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(ready_), 0); }
  void TearDown() override {
    ::close(ready_[0]);
    ::close(ready_[1]);
  }

  // Runs body in a child process; its return value is the exit status.
  template <typename F>
  pid_t Spawn(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
  }
  void Signal() { ASSERT_EQ(::write(ready_[1], "x", 1), 1); }
  bool AwaitSignal() {
    char c;
    return ::read(ready_[0], &c, 1) == 1;
  }
  // The exit status of pid, or -1 (and the child killed) if it has not
  // ended within the time-out, i.e. it is stuck on the lock.
  static int Reap(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ulmix_test::TempFolder folder_{"ulmix-hwlock"};
  const std::filesystem::path root_ = folder_.Path();
  int ready_[2] = {-1, -1};
};

// Read, re-enter the lock and leave it, then write: if leaving the inner lock
// released the other processes, or the lock did not exclude them at all,
// increments would be lost.
void CountUnderLock(sim::HardwareState& hw, int times) {
  const sim::SharedBlock counter = hw.Persistent("lock_test_counter", sizeof(uint32_t));
  for (int i = 0; i < times; ++i) {
    sim::HardwareState::Lock outer(hw);
    uint32_t value;
    std::memcpy(&value, counter.data, sizeof value);
    { sim::HardwareState::Lock inner(hw); }
    std::this_thread::yield();
    ++value;
    std::memcpy(counter.data, &value, sizeof value);
  }
}

TEST_F(HwLockTest, ExcludesOtherProcessesAndStaysHeldWhenReentered) {
  constexpr int kTimes = 20000;
  const pid_t child = Spawn([&] {
    auto hw = sim::HardwareState::Open(root_);
    if (!hw) return 3;
    Signal();
    CountUnderLock(*hw, kTimes);
    return 0;
  });
  ASSERT_GT(child, 0);
  ASSERT_TRUE(AwaitSignal());
  std::string error;
  auto hw = sim::HardwareState::Open(root_, &error);
  ASSERT_TRUE(hw) << error;
  CountUnderLock(*hw, kTimes);
  ASSERT_EQ(Reap(child), 0);

  sim::HardwareState::Lock l(*hw);
  uint32_t total;
  std::memcpy(&total, hw->Persistent("lock_test_counter", sizeof(uint32_t)).data, sizeof total);
  EXPECT_EQ(total, 2u * kTimes);
}

TEST_F(HwLockTest, HolderKilledWhileHoldingDoesNotBlockTheNext) {
  const pid_t holder = Spawn([&] {
    auto hw = sim::HardwareState::Open(root_);
    if (!hw) return 3;
    sim::HardwareState::Lock l(*hw);
    hw->Data().batteryVolts = 6.5f;  // an update the holder never finishes
    Signal();
    for (;;) ::pause();
  });
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(AwaitSignal());
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);

  // The next process gets the lock (twice, so it was left usable) and sees
  // the state as the dead holder left it.
  const pid_t next = Spawn([&] {
    auto hw = sim::HardwareState::Open(root_);
    if (!hw) return 3;
    for (int i = 0; i < 2; ++i) {
      sim::HardwareState::Lock l(*hw);
      if (hw->Data().batteryVolts != 6.5f) return 4;
    }
    return 0;
  });
  ASSERT_GT(next, 0);
  EXPECT_EQ(Reap(next), 0);

  std::string error;
  auto hw = sim::HardwareState::Open(root_, &error);
  ASSERT_TRUE(hw) << error;
  sim::HardwareState::Lock l(*hw);
  EXPECT_EQ(hw->Data().batteryVolts, 6.5f);
}

}  // namespace
