// Store benchmarks, each beside the limit it is measured against in the same
// run (compare the *_Rebuild and *_SystemCalls times per file, the TOC save
// with a plain write of the same bytes, the compressor with memcpy):
//   BM_Rebuild/...       CStoreData::Reorganize of a store (10,000 singles in
//                        two record directories, or 200 series records) on the
//                        virtual clock, so its fixed 5 and 10 ms waits cost
//                        nothing; items = files registered.
//   BM_SystemCalls/...   the physical limit: opendir/readdir, stat, open,
//                        read and close of the same files.
//   BM_SaveToc           DL_TocChecksum + DL_SaveToc; BM_PlainTocWrite the
//                        same 480,032 bytes written with write(2).
//   BM_Compress / BM_Memcpy  bytes per second of the run-length encoder on
//                        a series index and on measurement-like data.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "datalogger/data_file.h"
#include "datalogger/record_writer.h"
#include "datalogger/store_data.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"

namespace {

namespace fsys = std::filesystem;

struct BenchStore {
  fsys::path deviceRoot;
  std::u16string root;
  uint64_t files = 0;
};

// Builds (once per shape) a store in its own device root.
BenchStore& Store(bool series) {
  static BenchStore stores[2];
  BenchStore& b = stores[series];
  if (!b.root.empty()) {
    plat::SetDeviceRoot(b.deviceRoot);
    return b;
  }
  b.deviceRoot = fsys::temp_directory_path() / ("ulmix-bench-store-" + std::to_string(::getpid()) + (series ? "-s" : "-m"));
  fsys::remove_all(b.deviceRoot);
  fsys::create_directories(b.deviceRoot / "fs");
  plat::SetDeviceRoot(b.deviceRoot);
  plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 4ull << 30, 4096);
  b.root = u"\\NAND Flash\\DataLogger\\";
  plat::fs::CreateDirectories(b.root);
  plat::VirtualClock clock(1000);
  plat::ScopedClock scoped(clock);
  CStoreData store(b.root.c_str(), u"dat");
  const int records = series ? 200 : 10000;
  for (int i = 0; i < records; ++i) {
    sDL_RECORD_PLAN plan;
    plan.series = series;
    plan.measurements = series ? 20 : 1;
    plan.compressed = series;
    plan.bytesPerFile = 512;
    plan.seed = static_cast<uint32_t>(i);
    if (DL_WriteRecord(store, plan) != RC_OK) std::abort();
  }
  store.SaveToc();
  b.files = store.Toc()->header.files;
  return b;
}

std::string HostRoot(const BenchStore& b) { return (b.deviceRoot / "fs" / "NAND Flash" / "DataLogger").string(); }

void Rebuild(benchmark::State& state, bool series) {
  BenchStore& b = Store(series);
  plat::VirtualClock clock(1000);
  plat::ScopedClock scoped(clock);
  CStoreData store(b.root.c_str(), u"dat");
  for (auto _ : state) {
    store.Reorganize({});
    if (store.Toc()->header.files != b.files) state.SkipWithError("rebuild lost files");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * b.files));
}

// What any rebuild must at least do: list each record directory, and stat
// and read (the header of) every file.
void SystemCalls(benchmark::State& state, bool series) {
  BenchStore& b = Store(series);
  const std::string root = HostRoot(b);
  uint64_t files = 0;
  char buffer[65544 + 64];
  for (auto _ : state) {
    files = 0;
    DIR* top = ::opendir(root.c_str());
    while (dirent* d = ::readdir(top)) {
      if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
      const std::string dir = root + "/" + d->d_name;
      DIR* sub = ::opendir(dir.c_str());
      while (dirent* f = ::readdir(sub)) {
        if (f->d_name[0] == '.') continue;
        const std::string path = dir + "/" + f->d_name;
        struct stat st;
        ::stat(path.c_str(), &st);
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
        ++files;
      }
      ::closedir(sub);
    }
    ::closedir(top);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files));
}

void BM_Rebuild_Singles(benchmark::State& s) { Rebuild(s, false); }
void BM_SystemCalls_Singles(benchmark::State& s) { SystemCalls(s, false); }
void BM_Rebuild_Series(benchmark::State& s) { Rebuild(s, true); }
void BM_SystemCalls_Series(benchmark::State& s) { SystemCalls(s, true); }
BENCHMARK(BM_Rebuild_Singles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemCalls_Singles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Series)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemCalls_Series)->Unit(benchmark::kMillisecond);

void BM_SaveToc(benchmark::State& state) {
  BenchStore& b = Store(false);
  CStoreData store(b.root.c_str(), u"dat");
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
  BenchStore& b = Store(false);
  const std::string dir = HostRoot(b);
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
