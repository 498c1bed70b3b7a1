// `ulmix store`: the TOC a fill leaves must agree with the files on the flash,
// a purge must remove exactly the marked records, and a damaged TOC must be
// found untrusted and be trusted again after the rebuild.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// A factory device root; the stores live below "\NAND Flash\".
class StoreTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunTool({"image", "--root", root_}).status, 0); }

  ToolResult Store(const std::string& store, std::vector<std::string> args) {
    args.insert(args.begin(), {"store", "--root", root_, store});
    return RunTool(args);
  }
  std::map<std::string, std::string> Check(const std::string& store, const std::string& expectTrusted) {
    const ToolResult r = Store(store, {"check"});
    EXPECT_EQ(r.status, expectTrusted == "1" ? 0 : 1) << r.err;
    const auto lines = Lines(r.out);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) EXPECT_EQ(lines[0], "trusted=" + expectTrusted) << r.out;
    return KeyValues(r.out);
  }
  std::filesystem::path StoreDir(const std::string& dirName) const {
    return dir_.Path() / "device" / "fs" / "NAND Flash" / dirName;
  }
  // Record files on disk (everything but the two TOC files): count and bytes.
  std::pair<uint64_t, uint64_t> FilesOnDisk(const std::string& dirName) const {
    uint64_t count = 0, bytes = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(StoreDir(dirName))) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      if (name == "TOC.dat" || name == "TOC1.dat") continue;
      ++count;
      bytes += e.file_size();
    }
    return {count, bytes};
  }

  TempDir dir_;
  const std::string root_ = dir_ / "device";
};

struct StoreName {
  const char* arg;
  const char* dir;
};
constexpr StoreName kStores[] = {
    {"datalogger", "DataLogger"}, {"screenshots", "ScreenShots"}, {"demodwave", "DemodWave"}};

// Reads "progress=P[ remaining=N]" lines until the first header line.
std::vector<std::pair<unsigned, int>> Progress(const std::string& out) {
  std::vector<std::pair<unsigned, int>> steps;
  for (const std::string& line : Lines(out)) {
    unsigned p = 0;
    int n = -1;
    if (std::sscanf(line.c_str(), "progress=%u remaining=%d", &p, &n) < 1) break;
    steps.emplace_back(p, n);
  }
  return steps;
}

TEST_F(StoreTool, FillThenCheckAgreesWithTheFilesOnDisk) {
  struct Case {
    uint32_t records, series, marked, bytes;
  } cases[] = {{1, 0, 0, 256}, {6, 0, 2, 1000}, {4, 3, 1, 256}, {3, 2, 3, 64}};
  for (const StoreName& s : kStores) {
    uint32_t files = 0, measurements = 0, marked = 0, records = 0;  // cumulative: each fill adds
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.arg) + " records=" + std::to_string(c.records) +
                   " series=" + std::to_string(c.series) + " marked=" + std::to_string(c.marked));
      const ToolResult fill =
          Store(s.arg, {"fill", "--records", std::to_string(c.records), "--series", std::to_string(c.series),
                        "--marked", std::to_string(c.marked), "--bytes", std::to_string(c.bytes)});
      ASSERT_EQ(fill.status, 0) << fill.err;
      EXPECT_EQ(fill.out.substr(0, fill.out.find("instrument_ms=")),
                "written=" + std::to_string(c.records) + "\nmarked=" + std::to_string(c.marked) + "\n");
      // A series record is one file per measurement and its index file.
      const uint32_t filesPerRecord = c.series ? c.series + 1 : 1;
      files += c.records * filesPerRecord;
      measurements += (c.records - c.marked) * (c.series ? c.series : 1);
      marked += c.marked * filesPerRecord;
      records += c.records;
      auto h = Check(s.arg, "1");
      EXPECT_EQ(h["files"], std::to_string(files));
      EXPECT_EQ(h["measurements"], std::to_string(measurements));
      EXPECT_EQ(h["marked"], std::to_string(marked));
      EXPECT_EQ(h["used"], std::to_string(records));
      const auto [diskFiles, diskBytes] = FilesOnDisk(s.dir);
      EXPECT_EQ(std::to_string(diskFiles), h["files"]);
      EXPECT_EQ(std::to_string(diskBytes), h["bytes_in_use"]);
      EXPECT_EQ(h["bytes_counted"], h["bytes_in_use"]);
    }
  }
}

// A fill that cannot fit fails before it writes anything, saying how many
// more records the store has room for. Filling the 10000 slots writes 10000
// files: in memory (/dev/shm) that takes a fraction of a second, on a disk
// tens of seconds, so the device goes there unless TMPDIR names a place.
TEST(StoreCapacity, AFillBeyondTheCapacityIsRefusedBeforeItStarts) {
  std::string base = std::filesystem::temp_directory_path().string();
  if (!std::getenv("TMPDIR") && ::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  std::string pattern = base + "/ulmix-capacity-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
  struct Remove {
    std::filesystem::path dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } scratch{pattern};
  const std::string root = (scratch.dir / "device").string();
  const auto store = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"store", "--root", root, "screenshots"});
    return RunTool(args);
  };
  const auto files = [&] {
    size_t n = 0;
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(scratch.dir / "device" / "fs" / "NAND Flash"))
      n += e.is_regular_file();
    return n;
  };
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  ASSERT_EQ(store({"fill", "--records", "9999", "--bytes", "1"}).status, 0);
  const size_t before = files();
  const ToolResult over = store({"fill", "--records", "2", "--bytes", "1"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.out.find("written="), std::string::npos) << over.out;
  EXPECT_EQ(over.err,
            "ulmix store: the screenshots store has room for 1 more records (10000 slots, 9999 in use); "
            "--records 2 does not fit\n");
  EXPECT_EQ(files(), before);
  // The last slot is still there to take.
  const ToolResult last = store({"fill", "--records", "1", "--bytes", "1"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(KeyValues(store({"check"}).out)["used"], "10000");
}

TEST_F(StoreTool, ListShowsEachUsedSlot) {
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "3", "--series", "2", "--marked", "1"}).status, 0);
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "2"}).status, 0);
  const ToolResult r = Store("datalogger", {"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (const std::string& line : Lines(r.out))
    if (line.rfind("slot=", 0) == 0) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const char* expected[] = {
      "slot=0 state=marked index=0 series=1 files=3 measurements=2 ",
      "slot=1 state=valid index=1 series=1 files=3 measurements=2 ",
      "slot=2 state=valid index=2 series=1 files=3 measurements=2 ",
      "slot=3 state=valid index=3 series=0 files=1 measurements=1 ",
      "slot=4 state=valid index=4 series=0 files=1 measurements=1 ",
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    // The time is the files' creation time, so a real date, not the file-time epoch.
    const size_t at = lines[i].find(" time=");
    ASSERT_NE(at, std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].size() - at, std::string(" time=YYYY-MM-DD hh:mm:ss").size()) << lines[i];
    EXPECT_EQ(lines[i].find("time=1601-"), std::string::npos) << lines[i];
  }
}

TEST_F(StoreTool, PurgeRemovesExactlyTheMarkedRecords) {
  struct Case {
    uint32_t records, series, marked;
  } cases[] = {{4, 0, 3}, {5, 2, 2}, {2, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("records=" + std::to_string(c.records) + " series=" + std::to_string(c.series) +
                 " marked=" + std::to_string(c.marked));
    TempDir dir;
    const std::string root = dir / "device";
    ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
    auto store = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"store", "--root", root, "datalogger"});
      return RunTool(args);
    };
    ASSERT_EQ(store({"fill", "--records", std::to_string(c.records), "--series", std::to_string(c.series),
                     "--marked", std::to_string(c.marked)})
                  .status,
              0);
    const ToolResult purge = store({"purge"});
    ASSERT_EQ(purge.status, 0) << purge.err;
    // One deletion per marked file; percent rises to 100 as the remaining count falls to 0.
    const uint32_t filesPerRecord = c.series ? c.series + 1 : 1;
    const int deletions = static_cast<int>(c.marked * filesPerRecord);
    const auto steps = Progress(purge.out);
    ASSERT_GE(steps.size(), 2u) << purge.out;
    EXPECT_EQ(steps.front(), std::make_pair(0u, deletions));
    EXPECT_EQ(steps.back(), std::make_pair(100u, 0));
    for (size_t i = 1; i < steps.size(); ++i) {
      EXPECT_GE(steps[i].first, steps[i - 1].first) << purge.out;
      EXPECT_LE(steps[i].second, steps[i - 1].second) << purge.out;
    }
    if (c.series == 0 && c.marked == 3) {
      // Three single records: integer percentages of three steps.
      std::vector<std::pair<unsigned, int>> distinct;
      for (const auto& s : steps)
        if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
      const std::vector<std::pair<unsigned, int>> want{{0, 3}, {33, 2}, {66, 1}, {100, 0}};
      EXPECT_EQ(distinct, want) << purge.out;
    }
    const auto after = KeyValues(purge.out);
    EXPECT_EQ(after.at("marked"), "0");
    EXPECT_EQ(after.at("valid"), std::to_string(c.records - c.marked));
    EXPECT_EQ(after.at("files"), std::to_string((c.records - c.marked) * filesPerRecord));

    const ToolResult list = store({"list"});
    EXPECT_EQ(list.out.find("state=marked"), std::string::npos) << list.out;
    const ToolResult check = store({"check"});
    EXPECT_EQ(Lines(check.out).at(0), "trusted=1") << check.out;
    const auto h = KeyValues(check.out);
    EXPECT_EQ(h.at("marked"), "0");
    uint64_t diskFiles = 0, diskBytes = 0;
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(dir.Path() / "device/fs/NAND Flash/DataLogger"))
      if (e.is_regular_file() && e.path().filename() != "TOC.dat" && e.path().filename() != "TOC1.dat") {
        ++diskFiles;
        diskBytes += e.file_size();
      }
    EXPECT_EQ(std::to_string(diskFiles), h.at("files"));
    EXPECT_EQ(std::to_string(diskBytes), h.at("bytes_in_use"));
  }
}

TEST_F(StoreTool, DamagedTocIsUntrustedAndTrustedAfterReorg) {
  const std::filesystem::path toc = StoreDir("DataLogger") / "TOC.dat";
  const std::filesystem::path toc1 = StoreDir("DataLogger") / "TOC1.dat";
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"a flipped byte in a TOC entry",
       [&] {
         std::string b = ReadFile(toc);
         b.at(b.size() - 20) ^= 0x5A;
         WriteFile(toc, b);
       }},
      {"a flipped header word",
       [&] {
         std::string b = ReadFile(toc);
         b.at(0) ^= 0x01;
         WriteFile(toc, b);
       }},
      {"TOC1.dat missing", [&] { std::filesystem::remove(toc1); }},
      {"TOC.dat cut short", [&] { WriteFile(toc, ReadFile(toc).substr(0, 10)); }},
      {"TOC1.dat replaced by random bytes",
       [&] {
         std::string b = ReadFile(toc1);
         uint32_t x = 2463534242u;
         for (char& c : b) c = static_cast<char>(x ^= x << 13, x ^= x >> 17, x ^= x << 5);
         WriteFile(toc1, b);
       }},
  };
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "3", "--series", "2"}).status, 0);
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "2"}).status, 0);
  const auto good = Check("datalogger", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::filesystem::exists(toc));
    c.damage();
    Check("datalogger", "0");
    // Still untrusted at the next start: the check alone repairs nothing.
    Check("datalogger", "0");

    // verify says the TOC is untrusted and checks the records the files
    // hold, as the rebuild will find them, changing nothing.
    const auto before = SnapshotTree(dir_.Path() / "device");
    const ToolResult verify = Store("datalogger", {"verify"});
    EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
    EXPECT_EQ(Lines(verify.out).at(0), "trusted=0") << verify.out;
    EXPECT_EQ(Lines(verify.err).size(), 1u) << verify.err;
    EXPECT_NE(verify.err.find("TOC is not trusted"), std::string::npos) << verify.err;
    const auto found = KeyValues(verify.out);
    EXPECT_EQ(found.count("verified") ? found.at("verified") : "", good.at("valid")) << verify.out;
    EXPECT_EQ(found.count("bad") ? found.at("bad") : "", "0") << verify.out;
    EXPECT_EQ(SnapshotTree(dir_.Path() / "device"), before) << "verify changed the device";

    const ToolResult reorg = Store("datalogger", {"reorg"});
    ASSERT_EQ(reorg.status, 0) << reorg.err;
    const auto steps = Progress(reorg.out);
    ASSERT_GE(steps.size(), 2u) << reorg.out;
    EXPECT_EQ(steps.front().first, 0u);
    EXPECT_EQ(steps.back().first, 100u);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].first, steps[i - 1].first) << reorg.out;

    auto h = Check("datalogger", "1");
    for (const char* key : {"measurements", "files", "valid", "used", "marked"})
      EXPECT_EQ(h[key], good.at(key)) << key;
    EXPECT_EQ(std::to_string(FilesOnDisk("DataLogger").first), h["files"]);
  }
}

// Looking at a store (list, check, verify) changes nothing: not its TOC files, not the EEPROM's
// checksums, not even for a store whose TOC files are both gone while its
// records are still on the flash (a rebuild must still find them).
TEST_F(StoreTool, ListAndCheckWriteNothingEvenForADamagedStore) {
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "4"}).status, 0);
  const auto eeprom = dir_.Path() / "device" / "hw" / "eeprom_cpu.bin";
  auto snapshot = [&] {
    std::string all = ReadFile(eeprom);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path() / "device" / "fs"))
      if (e.is_regular_file()) all += e.path().string() + "=" + ReadFile(e.path());
    return all;
  };
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "both TOC files deleted" : "trusted store");
    if (damaged) {
      std::filesystem::remove(StoreDir("DataLogger") / "TOC.dat");
      std::filesystem::remove(StoreDir("DataLogger") / "TOC1.dat");
    }
    const std::string before = snapshot();
    EXPECT_EQ(Store("datalogger", {"list"}).status, 0);
    EXPECT_EQ(Store("datalogger", {"check"}).status, damaged ? 1 : 0);
    const ToolResult verify = Store("datalogger", {"verify"});
    // An untrusted TOC fails verify; the records checked are the files'.
    EXPECT_EQ(verify.status, damaged ? 1 : 0) << verify.out;
    EXPECT_EQ(KeyValues(verify.out)["verified"], "4") << verify.out;
    EXPECT_TRUE(snapshot() == before) << "a read-only verb changed the device";
  }
  // The records were kept for the rebuild, which finds all four.
  ASSERT_EQ(Store("datalogger", {"reorg"}).status, 0);
  EXPECT_EQ(Check("datalogger", "1")["valid"], "4");
}

// Verify reads every file a record has: a series that lost a measurement
// (a purge cut short, found again by the rebuild) carries a gap and passes
// on the files it has, and one of those damaged fails it.
TEST_F(StoreTool, VerifyPassesAGapAndFailsADamagedFile) {
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "1", "--series", "3"}).status, 0);
  const std::filesystem::path series = StoreDir("DataLogger") / "00000000";
  ASSERT_TRUE(std::filesystem::remove(series / "00000002.dat"));
  ASSERT_EQ(Store("datalogger", {"reorg"}).status, 0);
  const ToolResult gap = Store("datalogger", {"verify"});
  EXPECT_EQ(gap.status, 0) << gap.out;
  EXPECT_NE(gap.out.find("slot=0 index=0 files=3 ok"), std::string::npos) << gap.out;

  std::string bytes = ReadFile(series / "00000003.dat");
  // A literal byte after the first block's header (the files are compressed).
  ASSERT_GT(bytes.size(), 45u);
  bytes[45] = static_cast<char>(bytes[45] ^ 0x01);
  WriteFile(series / "00000003.dat", bytes);
  const ToolResult bad = Store("datalogger", {"verify"});
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find("00000003.dat"), std::string::npos) << bad.out;
  EXPECT_EQ(KeyValues(bad.out)["bad"], "1") << bad.out;
}

// The rebuild's prescribed waits (5 ms per file, 10 ms per folder) and the
// EEPROM's bus time pass in the tool's own instrument time: reported in full,
// not waited for at the default full speed, and waited for at a pace asked for.
TEST_F(StoreTool, RebuildReportsThePrescribedWaitsInInstrumentTime) {
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "3", "--series", "2"}).status, 0);
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "4"}).status, 0);
  uint64_t folders = 0;
  for (const auto& e : std::filesystem::directory_iterator(StoreDir("DataLogger")))
    folders += e.is_directory() ? 1 : 0;
  const uint64_t files = FilesOnDisk("DataLogger").first;
  ASSERT_EQ(files, 3u * 3u + 4u);
  const double prescribed = 5.0 * static_cast<double>(files) + 10.0 * static_cast<double>(folders);
  struct Case {
    const char* speed;
    double pace;  // 0: full speed
  } cases[] = {{nullptr, 0}, {"max", 0}, {"2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed ? c.speed : "default");
    std::vector<std::string> args = {"reorg"};
    if (c.speed) args.insert(args.begin(), {"--speed", c.speed});
    const auto t0 = std::chrono::steady_clock::now();
    const ToolResult r = Store("datalogger", args);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(r.status, 0) << r.err;
    auto kv = KeyValues(r.out);
    ASSERT_TRUE(kv.count("instrument_ms") && kv.count("bus_ms")) << r.out;
    const double instrument = std::stod(kv["instrument_ms"]), bus = std::stod(kv["bus_ms"]);
    EXPECT_GT(bus, 0.0) << "the EEPROM's checksum was read and written";
    EXPECT_NEAR(instrument - bus, prescribed, 0.2) << r.out;
    // Paced, the waits take their wall time; a lower bound only, so a slow
    // host cannot fail it.
    if (c.pace > 0) EXPECT_GE(wallMs, instrument / c.pace * 0.99);
  }
  // An instrument pace outside the range is a usage error.
  const ToolResult bad = Store("datalogger", {"--speed", "0", "check"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--speed"), std::string::npos) << bad.err;
}

// The system calls `ulmix store --root ROOT datalogger COMMAND...` makes,
// counted by strace; -1 where strace cannot trace here.
long StoreCalls(const std::string& root, const std::string& command) {
  TempDir out;
  const std::string summary = out / "calls";
  // The leak check cannot run under a tracer: left out for the traced run.
  const std::string line = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -c -o '" + summary +
                           "' '" ULMIX_TOOL_PATH "' store --root '" + root + "' datalogger " + command +
                           " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return -1;
  long calls = -1;
  for (const std::string& row : Lines(ReadFile(summary)))
    if (row.size() > 6 && row.substr(row.size() - 6) == " total")
      std::sscanf(row.c_str(), "%*f %*f %*d %ld", &calls);
  return calls;
}
long VerifyCalls(const std::string& root) {
  return StoreCalls(root, "verify");
}

// Verify reads each record file with one open and one read: its open (of
// the name alone, in its folder's held handle), the one sharing-marker call
// of a reader that shares nothing, the read and the close. Counted as the
// calls that more records add, single records and series (with their index
// files) alike, so the tool's own start is left out; each series' own
// folder adds its open and stat once.
TEST_F(StoreTool, VerifyMakesFourSystemCallsPerRecordFile) {
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "10"}).status, 0);
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "2", "--series", "3"}).status, 0);
  const long before = VerifyCalls(root_);
  if (before < 0) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "20"}).status, 0);
  ASSERT_EQ(Store("datalogger", {"fill", "--records", "2", "--series", "3"}).status, 0);
  const long after = VerifyCalls(root_);
  const double files = 20 + 2 * (3 + 1);
  // A few calls of the sanitizers' allocator come on top under ASan.
  EXPECT_LE(static_cast<double>(after - before) / files, 4.5)
      << before << " then " << after << " calls for " << files << " more files";
  const ToolResult verify = Store("datalogger", {"verify"});
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(KeyValues(verify.out)["verified"], "34");
}

// A fill writes each record file as the atomic-write protocol needs it and
// no more: the temporary file, its attribute record, the write, its fsync,
// the close, the rename into place and the folder's fsync. The folder's
// index is kept without a stat of the folder per file. Counted as the calls
// that 20 more records add, on two devices alike before the fills (the
// first write of a process walks the files already there, and the first
// record makes its folder).
TEST_F(StoreTool, FillMakesSevenSystemCallsPerRecordFile) {
  const std::string other = dir_ / "other";
  ASSERT_EQ(RunTool({"image", "--root", other}).status, 0);
  for (const std::string& root : {root_, other})
    ASSERT_EQ(RunTool({"store", "--root", root, "datalogger", "fill", "--records", "1"}).status, 0);
  const long small = StoreCalls(root_, "fill --records 10");
  if (small < 0) GTEST_SKIP() << "strace cannot trace here";
  const long large = StoreCalls(other, "fill --records 30");
  // A few calls of the sanitizers' allocator come on top under ASan.
  EXPECT_LE(static_cast<double>(large - small) / 20, 7.25) << small << " then " << large << " calls";
  const ToolResult verify = Store("datalogger", {"verify"});
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(KeyValues(verify.out)["verified"], "11");
}

// Every command that works on a device refuses a root that holds none, and
// lays nothing out there.
TEST(DeviceRoot, MissingDeviceIsAnErrorNamingUlmixImage) {
  TempDir dir;
  const std::string root = dir / "typo";
  const std::vector<std::vector<std::string>> commands = {
      {"eeprom", "show"},
      {"eeprom", "erase"},
      {"store", "datalogger", "list"},
      {"store", "datalogger", "check"},
      {"store", "datalogger", "verify"},
      {"store", "datalogger", "fill", "--records", "1"},
      {"hw", "show"},
      {"hw", "set", "Charger.Connected=1"},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.begin() + 1, {"--root", root});
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("ulmix image --root " + root), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(root));
  }
}

}  // namespace
}  // namespace tooltest
