// CLog::WriteLine beside the bare system calls every message costs (open,
// seek to the end, write, flush, close) on the same volume, interleaved in
// rounds with the median taken (ratio_to_bare; goal 1.5 on tmpfs, 1.1 on a
// disk: run with TMPDIR on each). BM_OpenFile: an instrument file's open and
// close beside a host openat plus one lock and close (ratio_to_openat; goal 2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "bench/support/interleave.h"
#include "diagnostics/log.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"

namespace {

bench::TempDir& Root() {
  static bench::TempDir dir("ulmix-bench-log");
  static const bool made = [] {
    std::filesystem::create_directories(dir.Path() / "fs" / "LogFiles");
    plat::SetDeviceRoot(dir.Path());
    return true;
  }();
  (void)made;
  return dir;
}

constexpr int kLinesPerRound = 2000;

void BM_CLogWriteLine(benchmark::State& state) {
  const std::string peer = (Root().Path() / "fs" / "LogFiles" / "Peer.log").string();
  CLog log(u"\\LogFiles\\Trace.log", u"Bench_Trace", LOG_FLAG_STAMP | LOG_FLAG_NO_SIZE_CHECK);
  const std::string line = "14.03.2024 12:00:00: Self Test: FPGA  (Error 419) in Step <1>\r\n";
  int i = 0;
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        7,
        [&] {
          for (int n = 0; n < kLinesPerRound; ++n)
            log.WriteLine(u"Self Test: %s  (Error %d) in Step <%s>", u"FPGA", 419, ++i);
        },
        [&] {
          for (int n = 0; n < kLinesPerRound; ++n) {
            const int fd = ::open(peer.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ::lseek(fd, 0, SEEK_END);
            benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
            ::fdatasync(fd);
            ::close(fd);
          }
        });
    state.SetIterationTime(m.a / kLinesPerRound);
    state.counters["clog_us"] = m.a / kLinesPerRound * 1e6;
    state.counters["bare_us"] = m.b / kLinesPerRound * 1e6;
    state.counters["ratio_to_bare"] = m.Ratio();
  }
}
BENCHMARK(BM_CLogWriteLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OpenFile(benchmark::State& state) {
  Root();
  const std::string host = (Root().Path() / "fs" / "LogFiles" / "Open.dat").string();
  {
    auto f =
        plat::fs::File::Open(u"\\LogFiles\\Open.dat", plat::fs::kWrite, plat::fs::Disposition::CreateAlways);
  }
  constexpr int kOpens = 5000;
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        7,
        [&] {
          for (int n = 0; n < kOpens; ++n) {
            auto f = plat::fs::File::Open(u"\\LogFiles\\Open.dat", plat::fs::kRead | plat::fs::kWrite,
                                          plat::fs::Disposition::OpenExisting, plat::fs::kShareNone);
            benchmark::DoNotOptimize(f.get());
          }
        },
        [&] {
          for (int n = 0; n < kOpens; ++n) {
            const int fd = ::openat(AT_FDCWD, host.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            struct flock fl {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = LLONG_MAX - 64;
            fl.l_len = 6;
            benchmark::DoNotOptimize(::fcntl(fd, F_OFD_SETLK, &fl));
            ::close(fd);
          }
        });
    state.SetIterationTime(m.a / kOpens);
    state.counters["open_us"] = m.a / kOpens * 1e6;
    state.counters["openat_lock_us"] = m.b / kOpens * 1e6;
    state.counters["ratio_to_openat"] = m.Ratio();
  }
}
BENCHMARK(BM_OpenFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
