// Lines per second of the INI reader and of libinih's ini_parse on one
// generated 10 MB file (ours also converts every line from the code page to
// wide text). Compare the two items_per_second figures of one run.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/ini_reader.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"

namespace {

struct Fixture {
  std::filesystem::path root;
  std::filesystem::path hostFile;
  size_t lines = 0;
  Fixture() {
    root = std::filesystem::temp_directory_path() / ("ulmix-bench-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "fs");
    plat::SetDeviceRoot(root);
    std::string text;
    for (int s = 0; text.size() < 10u * 1024 * 1024; ++s) {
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
    hostFile = root / "fs" / "bench.ini";
  }
  ~Fixture() { std::filesystem::remove_all(root); }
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

void BM_UlmixIniReader(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    size_t keys = 0;
    COMMON_IniReadQuoted(u"\\bench.ini", &OurCallback, 256, &keys);
    benchmark::DoNotOptimize(keys);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.lines));
}

void BM_InihIniParse(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    size_t keys = 0;
    ini_parse(f.hostFile.c_str(), &InihHandler, &keys);
    benchmark::DoNotOptimize(keys);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.lines));
}

BENCHMARK(BM_UlmixIniReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InihIniParse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
