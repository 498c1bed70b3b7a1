// Threads as the instrument's kernel offers them: created suspended or
// running, resumed from another thread, able to suspend themselves, with a
// 0-255 priority (0 highest, as on the instrument) that is recorded and mapped
// to the host where the host allows it (never required).
//
// SuspendSelf remembers a resume that arrives first: a Resume() issued after
// the thread decided to suspend but before it actually suspended still ends
// the suspension (no lost wake-up).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

class Thread {
 public:
  using Body = std::function<uint32_t()>;

  // Creates a thread running body. With startSuspended it does not run until
  // Resume(). Returns nullptr when the host cannot create a thread.
  static std::unique_ptr<Thread> Create(Body body, int priority = 251, bool startSuspended = false);
  // Joins the thread (waits for its end). A thread still waiting for its
  // first Resume() ends without running its body, and one waiting in
  // SuspendSelf() is released, so destruction can never hang on a suspension.
  ~Thread();

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Lets a thread created suspended start, or a thread waiting in
  // SuspendSelf() continue. Remembered when the thread is not suspended yet.
  void Resume();
  // Waits for the end; false on time-out. timeoutMs = UINT32_MAX waits forever.
  bool Wait(uint32_t timeoutMs = UINT32_MAX);
  bool HasEnded() const;
  uint32_t ExitCode() const;  // valid once ended
  void SetPriority(int priority);
  int Priority() const;
  uint32_t Id() const;  // unique within the process

  // Called on the thread itself: suspends it until Resume() (or returns at
  // once if a Resume() is pending).
  static void SuspendSelf();
  // The Thread object of the calling thread, nullptr for threads not created here.
  static Thread* Current();
  static uint32_t CurrentId();

 private:
  Thread();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
