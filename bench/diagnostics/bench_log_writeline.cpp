// CLog::WriteLine beside the bare system calls every message costs (open,
// seek to the end, write, flush, close) on the same volume. Compare the two
// items_per_second figures of one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "diagnostics/log.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"

namespace {

struct Root {
  std::filesystem::path dir;
  Root() {
    dir = std::filesystem::temp_directory_path() / ("ulmix-bench-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "fs" / "LogFiles");
    plat::SetDeviceRoot(dir);
  }
  ~Root() { std::filesystem::remove_all(dir); }
};
Root& TheRoot() {
  static Root r;
  return r;
}

void BM_CLogWriteLine(benchmark::State& state) {
  TheRoot();
  CLog log(u"\\LogFiles\\Trace.log", u"Bench_Trace", LOG_FLAG_STAMP | LOG_FLAG_NO_SIZE_CHECK);
  int i = 0;
  for (auto _ : state) log.WriteLine(u"Self Test: %s  (Error %d) in Step <%s>", u"FPGA", 419, ++i);
  state.SetItemsProcessed(state.iterations());
}

void BM_BareSystemCalls(benchmark::State& state) {
  const std::string path = (TheRoot().dir / "fs" / "LogFiles" / "Peer.log").string();
  const std::string line = "14.03.2024 12:00:00: Self Test: FPGA  (Error 419) in Step <1>\r\n";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ::lseek(fd, 0, SEEK_END);
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::fdatasync(fd);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CLogWriteLine)->UseRealTime();
BENCHMARK(BM_BareSystemCalls)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
