// Store benchmarks, each against the work it must at least do, measured in
// the same run (interleaved A, B, A, B ... with the median of the rounds
// where two cases compete):
//   BM_FillVsCreateLoop/N  DL_WriteRecord of N single records (1,000, 3,000,
//                        10,000) into a new store, against a plain loop that
//                        writes the same files whole as the writer does: a
//                        temporary file beside the name with the same flags,
//                        the same 24-byte attribute record, the same bytes in
//                        one write, fsync, rename into place, fsync of the
//                        folder (ratio_to_plain; goal 1.3 at 10,000).
//   BM_RebuildVsWalk/... CStoreData::Reorganize (virtual clock, so its 5 and
//                        10 ms waits cost nothing) against a plain walk doing
//                        what the rebuild must: list each record folder, one
//                        statx per file, its attribute record, and read the
//                        series index files (ratio_to_walk; goal 1.5).
//   BM_SaveToc           DL_TocChecksum + DL_SaveToc; BM_PlainTocWrite the
//                        same 480,032 bytes written with write(2).
//   BM_Compress / BM_Memcpy  bytes per second of the run-length encoder on
//                        a series index and on measurement-like data.
// Every store lives in a folder under TMPDIR that is removed at the end.
// ULMIX_BENCH_ROUNDS sets the rounds of the fill's comparison (default 5),
// ULMIX_BENCH_RECORDS one record count for the fill and the rebuild.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/interleave.h"
#include "common/global_parameters.h"
#include "datalogger/data_file.h"
#include "datalogger/file_names.h"
#include "datalogger/record_writer.h"
#include "datalogger/store_data.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"

namespace {

namespace fsys = std::filesystem;

constexpr const char16_t* kStoreRoot = u"\\NAND Flash\\DataLogger\\";

int Records() {
  return bench::EnvCount("ULMIX_BENCH_RECORDS", 10000);
}

// Rounds of an interleaved comparison (the median is reported).
int Rounds() {
  return bench::EnvCount("ULMIX_BENCH_ROUNDS", 5);
}

bench::TempDir& Scratch() {
  static bench::TempDir dir("ulmix-bench-store");
  return dir;
}

// A new, empty device root for one round.
fsys::path FreshRoot(const std::string& name) {
  const fsys::path root = Scratch().Path() / name;
  std::error_code ec;
  fsys::remove_all(root, ec);
  fsys::create_directories(root / "fs");
  plat::SetDeviceRoot(root);
  plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 4ull << 30, 4096);
  plat::fs::CreateDirectories(kStoreRoot);
  return root;
}

sDL_RECORD_PLAN Plan(bool series, int i) {
  sDL_RECORD_PLAN plan;
  plan.series = series;
  plan.measurements = series ? 20 : 1;
  plan.compressed = series;
  plan.bytesPerFile = series ? 512 : 256;
  plan.seed = static_cast<uint32_t>(i);
  return plan;
}

void WriteRecords(CStoreData& store, bool series, int records) {
  for (int i = 0; i < records; ++i)
    if (DL_WriteRecord(store, Plan(series, i)) != RC_OK) std::abort();
}

struct HostFile {
  std::string rel;       // below the store folder
  std::string contents;  // header and payload as the writer wrote them
  std::string meta;      // the attribute record the file layer stored with it
};

// The record files in the order the writer made them (record index order).
std::vector<HostFile> ListStore(const fsys::path& root) {
  std::vector<HostFile> files;
  const fsys::path dir = root / "fs" / "NAND Flash" / "DataLogger";
  for (auto& e : fsys::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().parent_path() == dir) continue;
    HostFile f{fsys::relative(e.path(), dir).string(), std::string(e.file_size(), '\0')};
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, f.contents.data(), f.contents.size()) != ssize_t(f.contents.size()))
      std::abort();
    char meta[64];
    const ssize_t n = ::fgetxattr(fd, "user.ulmix.meta", meta, sizeof meta);
    if (n <= 0) std::abort();
    f.meta.assign(meta, size_t(n));
    ::close(fd);
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const HostFile& a, const HostFile& b) { return a.rel < b.rel; });
  return files;
}

// The plain loop: what writing a file whole costs without the file layer.
// Each record folder is made when its first file is created and kept open;
// each file is a temporary beside its name (O_EXCL, the writer's flags), its
// attribute record set on the new handle, the header and payload in one
// write, fsync, close, rename into place and fsync of the folder, so that
// the rename is durable as the writer's is.
void CreateLoop(const fsys::path& root, const std::vector<HostFile>& files) {
  const std::string dir = (root / "fs" / "NAND Flash" / "DataLogger").string() + "/";
  std::string folder;
  int dirFd = -1;
  for (const HostFile& f : files) {
    const size_t slash = f.rel.find('/');
    const std::string parent = f.rel.substr(0, slash), leaf = f.rel.substr(slash + 1);
    if (parent != folder) {
      if (dirFd >= 0) ::close(dirFd);
      ::mkdir((dir + parent).c_str(), 0777);
      dirFd = ::open((dir + parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder = parent;
    }
    const std::string temp = ".tmp-" + leaf;
    const int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 || ::fsetxattr(fd, "user.ulmix.meta", f.meta.data(), f.meta.size(), 0) != 0 ||
        ::write(fd, f.contents.data(), f.contents.size()) != ssize_t(f.contents.size()) || ::fsync(fd) != 0)
      std::abort();
    ::close(fd);
    if (::renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) std::abort();
    ::fsync(dirFd);
  }
  if (dirFd >= 0) ::close(dirFd);
}

void BM_FillVsCreateLoop(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  plat::VirtualClock clock(1000);
  plat::ScopedClock scoped(clock);
  std::unique_ptr<CStoreData> store;
  std::vector<HostFile> files;
  {  // the names and sizes the writer makes
    const fsys::path root = FreshRoot("names");
    CStoreData names(kStoreRoot, u"dat");
    WriteRecords(names, false, records);
    files = ListStore(root);
  }
  fsys::path plainRoot;
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        Rounds(), [&] { WriteRecords(*store, false, records); }, [&] { CreateLoop(plainRoot, files); },
        [&] {
          store.reset();
          FreshRoot("fill");
          store = std::make_unique<CStoreData>(kStoreRoot, u"dat");
        },
        [&] {
          store.reset();
          plainRoot = FreshRoot("plain");
        });
    state.SetIterationTime(m.a);
    state.counters["fill_ms"] = m.a * 1e3;
    state.counters["plain_ms"] = m.b * 1e3;
    state.counters["ratio_to_plain"] = m.Ratio();
  }
  store.reset();
  state.counters["records"] = records;
}
// 1,000, 3,000 and 10,000 records (a fill that grows faster than its
// reference shows as a ratio rising with the count), or the one count of
// ULMIX_BENCH_RECORDS.
BENCHMARK(BM_FillVsCreateLoop)
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (std::getenv("ULMIX_BENCH_RECORDS"))
        b->Arg(Records());
      else
        b->Arg(1000)->Arg(3000)->Arg(10000);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// Builds (once per shape) a store to rebuild.
fsys::path RebuildStore(bool series) {
  static fsys::path roots[2];
  fsys::path& root = roots[series];
  if (!root.empty()) {
    plat::SetDeviceRoot(root);
    return root;
  }
  root = FreshRoot(series ? "rebuild-series" : "rebuild-singles");
  plat::VirtualClock clock(1000);
  plat::ScopedClock scoped(clock);
  CStoreData store(kStoreRoot, u"dat");
  WriteRecords(store, series, series ? 200 : Records());
  store.SaveToc();
  return root;
}

// What any rebuild must at least do, by plain system calls.
uint64_t PlainWalk(const fsys::path& root) {
  const std::string top = (root / "fs" / "NAND Flash" / "DataLogger").string();
  uint64_t files = 0;
  char buffer[65544 + 64];
  char meta[64];
  DIR* d = ::opendir(top.c_str());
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
      uint32_t index = 0, measurement = 0;
      bool isSeries = false;
      std::u16string name(f->d_name, f->d_name + std::strlen(f->d_name));
      if (DL_ParseFileName(name.c_str(), &index, &measurement, &isSeries) == RC_OK && isSeries &&
          measurement == 0) {
        const int fd = ::openat(::dirfd(s), f->d_name, O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
      }
      ++files;
    }
    ::closedir(s);
  }
  ::closedir(d);
  return files;
}

void RebuildVsWalk(benchmark::State& state, bool series) {
  const fsys::path root = RebuildStore(series);
  plat::VirtualClock clock(1000);
  plat::ScopedClock scoped(clock);
  CStoreData store(kStoreRoot, u"dat");
  const uint32_t files = store.Toc()->header.files;
  uint64_t walked = 0;
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        5,
        [&] {
          store.Reorganize({});
          if (store.Toc()->header.files != files) state.SkipWithError("rebuild lost files");
        },
        [&] { walked = PlainWalk(root); });
    state.SetIterationTime(m.a);
    state.counters["rebuild_ms"] = m.a * 1e3;
    state.counters["walk_ms"] = m.b * 1e3;
    state.counters["ratio_to_walk"] = m.Ratio();
  }
  state.counters["files"] = files;
  state.counters["walked"] = double(walked);
}
void BM_RebuildVsWalk_Singles(benchmark::State& s) {
  RebuildVsWalk(s, false);
}
void BM_RebuildVsWalk_Series(benchmark::State& s) {
  RebuildVsWalk(s, true);
}
BENCHMARK(BM_RebuildVsWalk_Singles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_RebuildVsWalk_Series)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_SaveToc(benchmark::State& state) {
  RebuildStore(false);
  CStoreData store(kStoreRoot, u"dat");
  sDL_STORE& s = *store.Toc();
  for (auto _ : state) {
    s.dirty = true;
    benchmark::DoNotOptimize(DL_TocChecksum(s));
    if (DL_SaveToc(s) != RC_OK) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (32 + 32 + kDL_TOC_ENTRIES_BYTES + 32)));
}
BENCHMARK(BM_SaveToc)->Unit(benchmark::kMicrosecond);

void BM_PlainTocWrite(benchmark::State& state) {
  const std::string dir = (RebuildStore(false) / "fs" / "NAND Flash" / "DataLogger").string();
  std::vector<char> header(64), entries(kDL_TOC_ENTRIES_BYTES + 32);
  for (auto _ : state) {
    for (const auto& [name, data] : {std::pair{"/plain0.dat", &header}, std::pair{"/plain1.dat", &entries}}) {
      const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0644);
      benchmark::DoNotOptimize(::write(fd, data->data(), data->size()));
      ::close(fd);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (header.size() + entries.size())));
}
BENCHMARK(BM_PlainTocWrite)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> Input(int kind) {
  std::vector<uint8_t> data(kDL_SERIES_INDEX_BYTES, 0);
  if (kind == 0) {  // a series index: a few words, then zeros
    for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 7);
  } else {  // measurement-like: noisy stretches between flat ones
    uint32_t x = 1;
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = (i / 256) % 2 ? 0x80 : static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  }
  return data;
}

void BM_Compress(benchmark::State& state) {
  const std::vector<uint8_t> data = Input(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    DL_Compress(data.data(), static_cast<uint32_t>(data.size()), 32, 64, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1);

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> data = Input(1);
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    std::memcpy(out.data(), data.data(), data.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
