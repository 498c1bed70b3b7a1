// A typical trace-log line through the platform formatter beside the host C
// library formatting the same line (the peer); compare the pairs as ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>

#include "platform/text/format.h"

namespace {

// The wide and narrow pairs each give both formatters the same values and layout, since a ratio
// only means something while the two do equal work; change a format or argument in both halves
// together.
void BM_FormatWide(benchmark::State& state) {
  char16_t line[1024];
  for (auto _ : state) {
    const size_t n = plat::Format(line, u"%2d.%02d.%02d %2d:%02d:%02d Self Test: %s  (Error %d) in Step <%s>",
                                  5, 3, 17, 9, 7, 42, u"FPGA Download", 419, u"Register test");
    benchmark::DoNotOptimize(n);
    // Marking the buffer as used keeps the compiler from dropping the formatting as dead work.
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatWide);

void BM_HostSwprintf(benchmark::State& state) {
  wchar_t line[1024];
  for (auto _ : state) {
    // swprintf takes its limit in wide characters, not bytes, so sizeof line would overstate it;
    // this line yields 79.
    const int n =
        std::swprintf(line, 1024, L"%2d.%02d.%02d %2d:%02d:%02d Self Test: %ls  (Error %d) in Step <%ls>", 5,
                      3, 17, 9, 7, 42, L"FPGA Download", 419, L"Register test");
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_HostSwprintf);

void BM_FormatNarrow(benchmark::State& state) {
  char line[1024];
  for (auto _ : state) {
    // %.3f makes the formatter round: 3.2987 becomes 3.299.
    const size_t n =
        plat::FormatNarrow(line, sizeof line, "%2d.%02d.%02d %2d:%02d:%02d Voltage %s: %.3f V (%d)", 5, 3, 17,
                           9, 7, 42, "3V3", 3.2987, 424);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatNarrow);

void BM_HostSnprintf(benchmark::State& state) {
  char line[1024];
  for (auto _ : state) {
    // The result is " 5.03.17  9:07:42 Voltage 3V3: 3.299 V (424)", 44 characters, so the
    // 1024-byte limit never truncates it.
    const int n = std::snprintf(line, sizeof line, "%2d.%02d.%02d %2d:%02d:%02d Voltage %s: %.3f V (%d)", 5,
                                3, 17, 9, 7, 42, "3V3", 3.2987, 424);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_HostSnprintf);

}  // namespace

BENCHMARK_MAIN();
