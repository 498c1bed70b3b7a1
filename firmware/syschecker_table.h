// The system checker's table of periodic tasks and the pass that serves it.
// Kept apart from the checker thread and the module interface, so that the
// scheduling (periods in checker time, rotation within an entry, tick
// changes, pauses) can be driven pass by pass on a virtual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>

using SYSCHECKER_TASK_FN = void (*)();

constexpr int SYSCHECKER_TASK_SLOTS = 5;  // the first null slot ends an entry's rotation
constexpr int SYSCHECKER_MAX_TASKS = 9;
constexpr uint32_t SYSCHECKER_TICK_FAST = 100;
constexpr uint32_t SYSCHECKER_TICK_SLOW = 500;

struct sSYSCHECKER_TASK {
  SYSCHECKER_TASK_FN functions[SYSCHECKER_TASK_SLOTS];
  uint32_t period;  // ms of checker time
  uint32_t next;    // index of the function that runs next
};

struct sSYSCHECKER_STATE {
  sSYSCHECKER_TASK tasks[SYSCHECKER_MAX_TASKS];
  uint32_t taskCount;
  // Written by the checker thread's own tasks (and once before the thread
  // exists), read by tests and tools from other threads: atomics keep it
  // race-free at no cost.
  std::atomic<uint32_t> tick{SYSCHECKER_TICK_FAST};
  std::atomic<uint32_t> tickRequest{0};  // 0: none
  std::atomic<uint32_t> checkerTime{0};
};

// Clears the table and resets tick, request and checker time.
void SYSCHECKER_ResetState(sSYSCHECKER_STATE* state);
// Appends an entry (functions up to the first null, at most four); false when
// the table is full.
bool SYSCHECKER_AddTask(sSYSCHECKER_STATE* state, uint32_t period,
                        std::initializer_list<SYSCHECKER_TASK_FN> functions);
// Replaces an entry's rotation (an empty list empties it) and restarts it.
void SYSCHECKER_SetTaskFunctions(sSYSCHECKER_TASK* task, std::initializer_list<SYSCHECKER_TASK_FN> functions);

// Takes a pending tick request over as the tick; returns the tick to wait.
uint32_t SYSCHECKER_BeginPass(sSYSCHECKER_STATE* state);
// A counted pass (the wait timed out, no pause): adds the tick to the checker
// time and runs, in table order, each entry whose period divides it.
void SYSCHECKER_RunCountedPass(sSYSCHECKER_STATE* state);

// How the loop waits and what it asks the modules; the checker thread wires
// them to its event and the presentation status, tests to a virtual clock.
struct sSYSCHECKER_LOOP {
  // Waits at most timeoutMs; true when the time ran out, false when woken.
  std::function<bool(uint32_t timeoutMs)> waitTimedOut;
  std::function<bool()> stopRequested;
  std::function<bool()> paused;
};

// Serves passes until stopRequested() is true.
void SYSCHECKER_ServeTasks(sSYSCHECKER_STATE* state, const sSYSCHECKER_LOOP& loop);
