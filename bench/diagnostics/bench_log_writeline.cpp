// The file layer's cost, each case against the host calls it stands for,
// interleaved in rounds in one run with the medians taken:
//   BM_CLogWriteLine  CLog::WriteLine of a trace line on a configured volume,
//                     as the instrument writes it, against the bare calls
//                     every message costs: open, seek to the end, write,
//                     flush, close (ratio_to_bare; goal 1.5 on tmpfs, 1.1 on
//                     a disk: run with TMPDIR on each). floor_us is the
//                     system calls our line makes (openat2 beneath the root,
//                     one lock, fstat, pwrite, fdatasync, close) without our
//                     code: what is left above it is the layer's own work.
//   BM_OpenFile/0     an instrument file's exclusive open and close (the
//                     log's) against a host openat plus one lock and close
//                     (ratio_to_openat; goal 2).
//   BM_OpenFile/1     the same for a shared read (a configuration file's),
//                     which marks and then tests: two lock calls.
// Rounds last about 20 ms each whatever the disk, so that a disk's bursts
// meet the cases alike, and a disk gets hundreds of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/interleave.h"
#include "diagnostics/log.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"

namespace {

bench::TempDir& Root() {
  static bench::TempDir dir("ulmix-bench-log");
  static const bool made = [] {
    plat::SetDeviceRoot(dir.Path());
    plat::fs::SetVolumeCapacity(u"\\NAND Flash", 1ull << 40, 2048);
    plat::fs::CreateDirectories(u"\\NAND Flash\\LogFiles");
    return true;
  }();
  (void)made;
  return dir;
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// How many repetitions of one() take about 20 ms (at least 5), and how many
// rounds of them (at least 21) fill about a second per case: a disk,
// whose flushes vary from one to the next, gets many short rounds.
struct Plan {
  int repetitions;
  int rounds;
};
Plan PlanFor(const std::function<void()>& one) {
  constexpr int kProbe = 20;
  const double t = Seconds([&] {
    for (int i = 0; i < kProbe; ++i) one();
  });
  const double each = std::max(t / kProbe, 1e-7);
  const int repetitions = std::clamp(int(0.02 / each), 5, 20000);
  return Plan{repetitions, std::clamp(int(1.0 / (each * repetitions)), 21, 401)};
}

void LockMarkers(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = LLONG_MAX - 64;
  fl.l_len = 6;
  benchmark::DoNotOptimize(::fcntl(fd, F_OFD_SETLK, &fl));
}

void BM_CLogWriteLine(benchmark::State& state) {
  const std::filesystem::path logs = Root().Path() / "fs" / "NAND Flash" / "LogFiles";
  const std::string peer = (logs / "Peer.log").string();
  const int fsRoot = ::open((Root().Path() / "fs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  CLog log(u"\\NAND Flash\\LogFiles\\Trace.log", u"Bench_Trace", LOG_FLAG_STAMP | LOG_FLAG_NO_SIZE_CHECK);
  const std::string line = "14.03.2024 12:00:00: Self Test: FPGA  (Error 419) in Step <1>\r\n";
  int i = 0;
  auto ours = [&] { log.WriteLine(u"Self Test: %s  (Error %d) in Step <%s>", u"FPGA", 419, ++i); };
  auto bare = [&] {
    const int fd = ::open(peer.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ::lseek(fd, 0, SEEK_END);
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::fdatasync(fd);
    ::close(fd);
  };
  auto floor = [&] {
    struct open_how how {};
    how.flags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = int(::syscall(SYS_openat2, fsRoot, "NAND Flash/LogFiles/Floor.log", &how, sizeof how));
    LockMarkers(fd, F_WRLCK);
    struct stat st {};
    ::fstat(fd, &st);
    benchmark::DoNotOptimize(::pwrite(fd, line.data(), line.size(), st.st_size));
    ::fdatasync(fd);
    ::close(fd);
  };
  ::close(::openat(fsRoot, "NAND Flash/LogFiles/Floor.log", O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  const Plan plan = PlanFor(bare);
  const int n = plan.repetitions;
  auto repeat = [n](const std::function<void()>& f) {
    return [n, f] {
      for (int k = 0; k < n; ++k) f();
    };
  };
  for (auto _ : state) {
    // Three cases, each round in another order, so that none always
    // follows the same one (a disk's flush can leave work for the next).
    const std::function<void()> cases[3] = {repeat(ours), repeat(bare), repeat(floor)};
    std::vector<double> times[3];
    for (int round = 0; round < plan.rounds; ++round) {
      for (int k = 0; k < 3; ++k) {
        const int c = (round + k) % 3;
        times[c].push_back(Seconds(cases[c]));
      }
    }
    const double t[3] = {bench::Median(times[0]), bench::Median(times[1]), bench::Median(times[2])};
    state.SetIterationTime(t[0] / n);
    state.counters["clog_us"] = t[0] / n * 1e6;
    state.counters["bare_us"] = t[1] / n * 1e6;
    state.counters["floor_us"] = t[2] / n * 1e6;
    state.counters["ratio_to_bare"] = t[1] > 0 ? t[0] / t[1] : 0;
    state.counters["floor_to_bare"] = t[1] > 0 ? t[2] / t[1] : 0;
    state.counters["lines_per_round"] = n;
    state.counters["rounds"] = plan.rounds;
  }
  ::close(fsRoot);
}
BENCHMARK(BM_CLogWriteLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OpenFile(benchmark::State& state) {
  const bool sharedRead = state.range(0) == 1;
  Root();
  const std::string host = (Root().Path() / "fs" / "NAND Flash" / "LogFiles" / "Open.dat").string();
  {
    auto f = plat::fs::File::Open(u"\\NAND Flash\\LogFiles\\Open.dat", plat::fs::kWrite,
                                  plat::fs::Disposition::CreateAlways);
  }
  const uint32_t access = sharedRead ? plat::fs::kRead : plat::fs::kRead | plat::fs::kWrite;
  const uint32_t share = sharedRead ? plat::fs::kShareRead | plat::fs::kShareWrite : plat::fs::kShareNone;
  auto ours = [&] {
    auto f = plat::fs::File::Open(u"\\NAND Flash\\LogFiles\\Open.dat", access,
                                  plat::fs::Disposition::OpenExisting, share);
    benchmark::DoNotOptimize(f.get());
  };
  auto host_ = [&] {
    const int fd =
        ::openat(AT_FDCWD, host.c_str(), (sharedRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW);
    LockMarkers(fd, F_RDLCK);
    ::close(fd);
  };
  const int n = PlanFor(host_).repetitions;
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        15,
        [&] {
          for (int k = 0; k < n; ++k) ours();
        },
        [&] {
          for (int k = 0; k < n; ++k) host_();
        });
    state.SetIterationTime(m.a / n);
    state.counters["open_us"] = m.a / n * 1e6;
    state.counters["openat_lock_us"] = m.b / n * 1e6;
    state.counters["ratio_to_openat"] = m.Ratio();
  }
}
BENCHMARK(BM_OpenFile)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
