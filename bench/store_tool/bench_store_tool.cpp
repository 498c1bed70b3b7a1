// What the store verbs of the `ulmix` tool cost a user, measured on the tool
// itself (one process per command, as a user runs it), beside the floor of
// the same work done by plain system calls in this process. Per record file:
// the difference between a command on 3N and on N records, over the 2N files
// between, so the tool's fixed cost (its start, the EEPROM, the TOC) is not
// counted; the fixed cost is reported on its own. Interleaved rounds (tool,
// floor, tool, floor ...), medians of ULMIX_BENCH_ROUNDS (default 5):
//   BM_Verify  `store datalogger verify` against a loop that opens each
//              record file once, reads it whole, checks its word sum and
//              closes it (ratio_to_one_open; goal 1.5)
//   BM_Fill    `store datalogger fill --records N` into a factory device
//              against a loop that creates the same files as the writer
//              does: a temporary file, its 24-byte attribute record, one
//              write, fsync, close, rename into place, fsync of the folder
//              (ratio_to_create)
//   BM_Reorg   `store datalogger reorg` (the tool's own instrument clock at
//              full speed, as a user gets it) against a walk that lists each
//              record folder and stats each file with its attribute record
//              (ratio_to_walk); instrument_s is the instrument time the
//              rebuild's prescribed waits would have taken
//   BM_Check   `store datalogger check` on a factory device (goal 15 ms),
//              against starting and ending the tool itself (`ulmix --version`)
// N is ULMIX_BENCH_RECORDS (default 2,000). Every device lives in a folder
// under TMPDIR that is removed at the end.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/interleave.h"

extern char** environ;

namespace {

namespace fsys = std::filesystem;

int Records() {
  return bench::EnvCount("ULMIX_BENCH_RECORDS", 2000);
}
int Rounds() {
  return bench::EnvCount("ULMIX_BENCH_ROUNDS", 5);
}

bench::TempDir& Scratch() {
  static bench::TempDir dir("ulmix-bench-store-tool");
  return dir;
}

// Runs `ulmix ARGS` with its output kept in *out (when given); its wall time.
double Tool(const std::vector<std::string>& args, std::string* out = nullptr) {
  const std::string capture = (Scratch().Path() / "out").string();
  std::vector<std::string> words{ULMIX_TOOL_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  if (out) {
    out->clear();
    const int fd = ::open(capture.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out->append(buffer, size_t(n));
    ::close(fd);
  }
  return seconds;
}

// A factory device with records single records in its data logger store.
std::string Device(const std::string& name, int records) {
  const std::string root = (Scratch().Path() / name).string();
  std::error_code ec;
  fsys::remove_all(root, ec);
  Tool({"image", "--root", root});
  if (records > 0)
    Tool({"store", "--root", root, "datalogger", "fill", "--records", std::to_string(records)});
  return root;
}

fsys::path StoreDir(const std::string& root) {
  return fsys::path(root) / "fs" / "NAND Flash" / "DataLogger";
}

// The record files (not the TOC files), in name order.
std::vector<std::string> RecordFiles(const std::string& root) {
  std::vector<std::string> files;
  for (auto& e : fsys::recursive_directory_iterator(StoreDir(root)))
    if (e.is_regular_file() && e.path().parent_path() != StoreDir(root)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// One open per file: read whole, word sum of the data behind the 32-byte
// header compared with the header's, closed.
uint64_t OneOpenLoop(const std::vector<std::string>& files) {
  static uint8_t buffer[1 << 16];
  uint64_t bad = 0;
  for (const std::string& path : files) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 32) std::abort();
    uint32_t want = 0, sum = 0;
    std::memcpy(&want, buffer + 4, 4);
    for (ssize_t i = 32; i + 4 <= n; i += 4) {
      uint32_t w;
      std::memcpy(&w, buffer + i, 4);
      sum += w;
    }
    bad += sum != want;
  }
  return bad;
}

// Per file: (tool on the large store - tool on the small one) / files between.
struct Slope {
  double perFile = 0, fixed = 0;
};
Slope SlopeOf(double small, double large, int smallFiles, int largeFiles) {
  Slope s;
  s.perFile = (large - small) / (largeFiles - smallFiles);
  s.fixed = small - s.perFile * smallFiles;
  return s;
}

void BM_Verify(benchmark::State& state) {
  const int n = Records();
  const std::string small = Device("verify-small", n), large = Device("verify-large", 3 * n);
  const std::vector<std::string> files = RecordFiles(large);
  std::vector<double> tool, floor, fixed;
  for (auto _ : state) {
    for (int r = 0; r < Rounds(); ++r) {
      const double a = Tool({"store", "--root", small, "datalogger", "verify"});
      const double b = Tool({"store", "--root", large, "datalogger", "verify"});
      const Slope s = SlopeOf(a, b, n, 3 * n);
      tool.push_back(s.perFile);
      fixed.push_back(s.fixed);
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(OneOpenLoop(files));
      floor.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      double(files.size()));
    }
    const double t = bench::Median(tool), f = bench::Median(floor);
    state.SetIterationTime(t);
    state.counters["verify_us_per_file"] = t * 1e6;
    state.counters["one_open_us_per_file"] = f * 1e6;
    state.counters["ratio_to_one_open"] = t / f;
    state.counters["fixed_ms"] = bench::Median(fixed) * 1e3;
  }
  state.counters["files"] = double(files.size());
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

struct HostFile {
  std::string folder, leaf, contents, meta;
};

std::vector<HostFile> Contents(const std::string& root) {
  std::vector<HostFile> out;
  for (const std::string& path : RecordFiles(root)) {
    const fsys::path p(path);
    HostFile f{p.parent_path().filename().string(), p.filename().string(),
               std::string(fsys::file_size(p), '\0'), std::string(64, '\0')};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (::read(fd, f.contents.data(), f.contents.size()) != ssize_t(f.contents.size())) std::abort();
    const ssize_t m = ::fgetxattr(fd, "user.ulmix.meta", f.meta.data(), f.meta.size());
    ::close(fd);
    if (m <= 0) std::abort();
    f.meta.resize(size_t(m));
    out.push_back(std::move(f));
  }
  return out;
}

// The writer's protocol by hand, into a fresh folder tree.
void CreateLoop(const fsys::path& dir, const std::vector<HostFile>& files) {
  std::string folder;
  int dirFd = -1;
  for (const HostFile& f : files) {
    if (f.folder != folder) {
      if (dirFd >= 0) ::close(dirFd);
      ::mkdir((dir / f.folder).c_str(), 0777);
      dirFd = ::open((dir / f.folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder = f.folder;
    }
    const std::string temp = ".tmp-" + f.leaf;
    const int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 || ::fsetxattr(fd, "user.ulmix.meta", f.meta.data(), f.meta.size(), 0) != 0 ||
        ::write(fd, f.contents.data(), f.contents.size()) != ssize_t(f.contents.size()) || ::fsync(fd) != 0)
      std::abort();
    ::close(fd);
    if (::renameat(dirFd, temp.c_str(), dirFd, f.leaf.c_str()) != 0) std::abort();
    ::fsync(dirFd);
  }
  if (dirFd >= 0) ::close(dirFd);
}

void BM_Fill(benchmark::State& state) {
  const int n = Records();
  const std::vector<HostFile> files = Contents(Device("fill-model", 3 * n));
  std::vector<double> tool, floor, fixed;
  for (auto _ : state) {
    for (int r = 0; r < Rounds(); ++r) {
      const std::string small = Device("fill-small", 0), large = Device("fill-large", 0);
      const double a = Tool({"store", "--root", small, "datalogger", "fill", "--records", std::to_string(n)});
      const double b =
          Tool({"store", "--root", large, "datalogger", "fill", "--records", std::to_string(3 * n)});
      const Slope s = SlopeOf(a, b, n, 3 * n);
      tool.push_back(s.perFile);
      fixed.push_back(s.fixed);
      const fsys::path plain = Scratch().Path() / "fill-plain";
      std::error_code ec;
      fsys::remove_all(plain, ec);
      fsys::create_directories(plain);
      const auto t0 = std::chrono::steady_clock::now();
      CreateLoop(plain, files);
      floor.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      double(files.size()));
    }
    const double t = bench::Median(tool), f = bench::Median(floor);
    state.SetIterationTime(t);
    state.counters["fill_us_per_file"] = t * 1e6;
    state.counters["create_us_per_file"] = f * 1e6;
    state.counters["ratio_to_create"] = t / f;
    state.counters["fixed_ms"] = bench::Median(fixed) * 1e3;
  }
  state.counters["files"] = double(files.size());
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

// Lists each record folder, stats each file with its attribute record.
uint64_t Walk(const std::string& root) {
  uint64_t files = 0;
  char meta[64];
  DIR* d = ::opendir(StoreDir(root).c_str());
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    DIR* s = ::fdopendir(sub);
    const std::string proc = "/proc/self/fd/" + std::to_string(::dirfd(s)) + "/";
    while (dirent* f = ::readdir(s)) {
      if (f->d_name[0] == '.') continue;
      struct statx sx;
      ::statx(::dirfd(s), f->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
      benchmark::DoNotOptimize(::lgetxattr((proc + f->d_name).c_str(), "user.ulmix.meta", meta, sizeof meta));
      ++files;
    }
    ::closedir(s);
  }
  ::closedir(d);
  return files;
}

double InstrumentSeconds(const std::string& out) {
  const size_t at = out.find("instrument_ms=");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 14) / 1e3;
}

void BM_Reorg(benchmark::State& state) {
  const int n = Records();
  const std::string small = Device("reorg-small", n), large = Device("reorg-large", 3 * n);
  std::vector<double> tool, floor, fixed;
  double instrument = 0;
  std::string out;
  for (auto _ : state) {
    for (int r = 0; r < Rounds(); ++r) {
      const double a = Tool({"store", "--root", small, "datalogger", "reorg"});
      const double b = Tool({"store", "--root", large, "datalogger", "reorg"}, &out);
      instrument = InstrumentSeconds(out);
      const Slope s = SlopeOf(a, b, n, 3 * n);
      tool.push_back(s.perFile);
      fixed.push_back(s.fixed);
      const auto t0 = std::chrono::steady_clock::now();
      const uint64_t walked = Walk(large);
      floor.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      double(walked));
    }
    const double t = bench::Median(tool), f = bench::Median(floor);
    state.SetIterationTime(t);
    state.counters["reorg_us_per_file"] = t * 1e6;
    state.counters["walk_us_per_file"] = f * 1e6;
    state.counters["ratio_to_walk"] = t / f;
    state.counters["fixed_ms"] = bench::Median(fixed) * 1e3;
    state.counters["instrument_s"] = instrument;
  }
  state.counters["files"] = 3.0 * n;
}
BENCHMARK(BM_Reorg)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

void BM_Check(benchmark::State& state) {
  const std::string root = Device("check", 0);
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        Rounds() * 4,
        [&] {
          Tool({"store", "--root", root, "datalogger", "check"});
        },
        [&] { Tool({"--version"}); });
    state.SetIterationTime(m.a);
    state.counters["check_ms"] = m.a * 1e3;
    state.counters["tool_start_ms"] = m.b * 1e3;
    state.counters["ratio_to_start"] = m.Ratio();
  }
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
