#include "firmware/syschecker_table.h"

void SYSCHECKER_ResetState(sSYSCHECKER_STATE* state) {
  for (sSYSCHECKER_TASK& t : state->tasks) t = {};
  state->taskCount = 0;
  state->tick = SYSCHECKER_TICK_FAST;
  state->tickRequest = 0;
  state->checkerTime = 0;
}

void SYSCHECKER_SetTaskFunctions(sSYSCHECKER_TASK* task,
                                 std::initializer_list<SYSCHECKER_TASK_FN> functions) {
  for (SYSCHECKER_TASK_FN& f : task->functions) f = nullptr;
  // The last slot always stays null: it is what ends the rotation.
  int n = 0;
  for (SYSCHECKER_TASK_FN f : functions) {
    if (!f || n == SYSCHECKER_TASK_SLOTS - 1) break;
    task->functions[n++] = f;
  }
  task->next = 0;
}

bool SYSCHECKER_AddTask(sSYSCHECKER_STATE* state, uint32_t period,
                        std::initializer_list<SYSCHECKER_TASK_FN> functions) {
  if (state->taskCount >= SYSCHECKER_MAX_TASKS || period == 0) return false;
  sSYSCHECKER_TASK& t = state->tasks[state->taskCount++];
  t.period = period;
  SYSCHECKER_SetTaskFunctions(&t, functions);
  return true;
}

uint32_t SYSCHECKER_BeginPass(sSYSCHECKER_STATE* state) {
  if (const uint32_t request = state->tickRequest.exchange(0)) state->tick = request;
  return state->tick;
}

void SYSCHECKER_RunCountedPass(sSYSCHECKER_STATE* state) {
  const uint32_t now = state->checkerTime.load() + state->tick.load();
  state->checkerTime = now;
  // A task may change the table (the antenna-handle detection fills or
  // empties its entry), so the count and the slots are read as each entry
  // comes up.
  for (uint32_t i = 0; i < state->taskCount; ++i) {
    sSYSCHECKER_TASK& t = state->tasks[i];
    if (now % t.period != 0) continue;
    const SYSCHECKER_TASK_FN f = t.functions[t.next];
    if (!f) continue;  // an empty entry: nothing runs and the rotation stays
    f();
    ++t.next;
    if (t.next >= SYSCHECKER_TASK_SLOTS || !t.functions[t.next]) t.next = 0;
  }
}

void SYSCHECKER_ServeTasks(sSYSCHECKER_STATE* state, const sSYSCHECKER_LOOP& loop) {
  while (!loop.stopRequested()) {
    const uint32_t tick = SYSCHECKER_BeginPass(state);
    const bool timedOut = loop.waitTimedOut(tick);
    if (timedOut && !loop.paused()) SYSCHECKER_RunCountedPass(state);
  }
}
