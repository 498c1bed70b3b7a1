// The INI reader against libinih's ini_parse on one generated 10 MB file
// (ours also converts every line from the code page to wide text and reads
// through the instrument's file layer), interleaved in rounds with the
// medians compared: lines per second (ratio_lines_per_s; goal 1.5) and
// user-space instructions per line from the CPU's counter (ours_ipl against
// inih_ipl; goal below).
#include <benchmark/benchmark.h>
#include <ini.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/instructions.h"
#include "bench/support/interleave.h"
#include "common/ini_reader.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"

namespace {

struct Fixture {
  bench::TempDir root{"ulmix-bench-ini"};
  std::filesystem::path hostFile;
  size_t lines = 0;
  Fixture() {
    std::filesystem::create_directories(root.Path() / "fs");
    plat::SetDeviceRoot(root.Path());
    std::string text;
    // Under callgrind (counting once) a tenth of it is enough.
    const char* once = std::getenv("ULMIX_BENCH_INI_ONCE");
    const size_t bytes = (once && *once == '1' ? 1u : 10u) * 1024 * 1024;
    for (int s = 0; text.size() < bytes; ++s) {
      text += "[Section" + std::to_string(s) + "]\n";
      ++lines;
      for (int k = 0; k < 20; ++k) {
        text += "; comment line " + std::to_string(k) + "\n";
        text += "Key" + std::to_string(k) + " = Value number " + std::to_string(s * 20 + k) + " ; note\n";
        text += "Path" + std::to_string(k) + "=\"C:\\Dir\\File" + std::to_string(k) + ".ini\"\n";
        lines += 3;
      }
    }
    plat::fs::WriteFileAtomic(u"\\bench.ini", text.data(), text.size());
    hostFile = root.Path() / "fs" / "bench.ini";
  }
};
Fixture& Data() {
  static Fixture f;
  return f;
}

int OurCallback(const char16_t*, const char16_t* key, const char16_t*, const bool*, void* n) {
  *static_cast<size_t*>(n) += key[0] != 0;
  return 0;
}
int InihHandler(void* n, const char*, const char* name, const char*) {
  *static_cast<size_t*>(n) += name[0] != 0;
  return 1;
}

__attribute__((noinline)) size_t Ours() {
  size_t keys = 0;
  COMMON_IniReadQuoted(u"\\bench.ini", &OurCallback, 256, &keys);
  return keys;
}
__attribute__((noinline)) size_t Inih() {
  size_t keys = 0;
  ini_parse(Data().hostFile.c_str(), &InihHandler, &keys);
  return keys;
}

void BM_IniReaderVsInih(benchmark::State& state) {
  Fixture& f = Data();
  size_t ourKeys = 0, inihKeys = 0;
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        9, [&] { ourKeys = Ours(); }, [&] { inihKeys = Inih(); });
    state.SetIterationTime(m.a);
    state.counters["ours_Mlines_per_s"] = f.lines / m.a / 1e6;
    state.counters["inih_Mlines_per_s"] = f.lines / m.b / 1e6;
    state.counters["ratio_lines_per_s"] = m.b / m.a;
  }
  if (ourKeys != inihKeys) state.SkipWithError("the two readers found different numbers of keys");
  // Where the CPU has no counter for this, bench/common/ini_instructions.sh
  // counts them under callgrind instead.
  bench::InstructionCounter counter;
  std::vector<double> ours, inih;
  for (int r = 0; r < 3; ++r) {
    ours.push_back(double(counter.Count([&] { benchmark::DoNotOptimize(Ours()); })) / f.lines);
    inih.push_back(double(counter.Count([&] { benchmark::DoNotOptimize(Inih()); })) / f.lines);
  }
  if (ours[0] >= 0) {
    state.counters["ours_ipl"] = bench::Median(ours);
    state.counters["inih_ipl"] = bench::Median(inih);
  }
  state.counters["lines"] = double(f.lines);
}
BENCHMARK(BM_IniReaderVsInih)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

// ULMIX_BENCH_INI_ONCE=1: each reader once and no benchmark, for counting
// instructions under callgrind (bench/common/ini_instructions.sh).
int main(int argc, char** argv) {
  if (const char* once = std::getenv("ULMIX_BENCH_INI_ONCE"); once && *once == '1') {
    Data();
    const size_t a = Ours(), b = Inih();
    std::printf("lines=%zu keys=%zu,%zu\n", Data().lines, a, b);
    return a == b ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
