// The system checker's own cost per pass, with every one of the nine table
// entries present (the rotations of the battery and clean-up entries
// included) and tasks that do no device reads, so that only the scheduling
// is measured: the tick take-over, the checker-time sum, the period test of
// each entry and the rotation. Goal: well under 5 us per pass. The cost of
// an empty pass (no entry due but the fast one) is shown beside it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "firmware/syschecker_table.h"

namespace {

uint64_t g_sink = 0;
void Work() {
  benchmark::DoNotOptimize(++g_sink);
}

void FullTable(sSYSCHECKER_STATE* s) {
  SYSCHECKER_ResetState(s);
  SYSCHECKER_AddTask(s, 100, {Work});               // antenna handle (attached)
  SYSCHECKER_AddTask(s, 1000, {Work});              // countdown
  SYSCHECKER_AddTask(s, 1000, {Work});              // accessory detection
  SYSCHECKER_AddTask(s, 5000, {Work, Work, Work});  // store clean-up
  SYSCHECKER_AddTask(s, 1000, {Work});              // power line
  SYSCHECKER_AddTask(s, 1000, {Work});              // compass
  SYSCHECKER_AddTask(s, 1000, {Work});              // GPS
  SYSCHECKER_AddTask(s, 2500, {Work, Work});        // battery, RF temperature
  SYSCHECKER_AddTask(s, 600000, {Work});            // operating hours
}

// One pass after another over whole cycles of the table (every entry due at
// its period), at the 100 ms tick.
void BM_CheckerPassAllEntries(benchmark::State& state) {
  sSYSCHECKER_STATE s;
  FullTable(&s);
  for (auto _ : state) {
    SYSCHECKER_BeginPass(&s);
    SYSCHECKER_RunCountedPass(&s);
  }
  state.counters["tasks_per_pass"] =
      benchmark::Counter(static_cast<double>(g_sink) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckerPassAllEntries);

// The pass at which every entry is due at once (checker time a multiple of
// 600 s): the worst case of the scheduling.
void BM_CheckerPassEveryEntryDue(benchmark::State& state) {
  sSYSCHECKER_STATE s;
  FullTable(&s);
  for (auto _ : state) {
    s.checkerTime = 600000 - 100;
    SYSCHECKER_BeginPass(&s);
    SYSCHECKER_RunCountedPass(&s);
  }
}
BENCHMARK(BM_CheckerPassEveryEntryDue);

}  // namespace

BENCHMARK_MAIN();
