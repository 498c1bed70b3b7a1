// Every operation that keeps state on the flash or in an EEPROM, cut off at
// every cut point it passes: before each file operation, inside each data
// write after some of its bytes, inside each EEPROM page write, each with
// and without the loss of what was not flushed. After each cut the device
// boots twice, as the instrument would: first by its default (the self
// test's store check with stopping on errors clear, which reports an
// untrusted store and closes it without rebuilding it), then with the
// rebuild (the same check with stopping on errors set). Both must find
// every record, setting and identity complete before the operation there
// and intact, the one being written complete or absent, nothing trusted that
// is not consistent, and nothing outside the operation changed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/global_parameters.h"
#include "common/ini_file.h"
#include "datalogger/data_file.h"
#include "datalogger/dev_config.h"
#include "datalogger/file_names.h"
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/stores.h"
#include "datalogger/toc.h"
#include "host/factory_device.h"
#include "hwdriver/eeprom_records.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "shell/post.h"
#include "sim/instrument.h"
#include "tests/powercut/harness/cut_harness.h"
#include "tests/support/temp_device_root.h"

extern char** environ;

namespace {

namespace fsys = std::filesystem;

constexpr const char16_t* kStore = u"\\NAND Flash\\DataLogger\\";
constexpr const char16_t* kIniDir = u"\\NAND Flash\\Settings";
constexpr const char16_t* kIni = u"\\NAND Flash\\Settings\\Instrument.ini";
const char16_t kOldSerial[] = u"SN-OLD-0001";
const char16_t kNewSerial[] = u"SN-NEW-0002";

struct Record {
  uint32_t measurements = 0;
  bool marked = false;
  bool operator==(const Record&) const = default;
};
using Records = std::map<uint32_t, Record>;  // record index -> what the TOC says of it

Records RecordsOf(const sDL_STORE& s) {
  Records r;
  for (uint32_t slot = 0; slot < s.header.usedSlots; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state == kDL_STATE_VALID || e.state == kDL_STATE_MARKED)
      r[e.recordIndex] = {e.measurements, e.state == kDL_STATE_MARKED};
  }
  return r;
}

// A main file of a record is intact when it reads back whole with its
// checksum (a torn file has a short or mismatching body).
bool Intact(const char16_t* path, bool seriesIndex) {
  sDL_FILE f;
  plat::CopyBounded(f.path, kDL_PATH_CHARS, plat::FieldView(path, kDL_PATH_CHARS));
  if (DL_ReadFileHeader(f) != RC_OK) return false;
  std::vector<uint8_t> data(f.header.length);
  f.header.type = seriesIndex ? kDL_FILE_TYPE_SERIES_INDEX : kDL_FILE_TYPE_MEASUREMENT;
  f.data = data.data();
  f.capacity = f.header.length;
  return DL_ReadFile(f, false, false) == RC_OK;
}

// A trusted TOC describes the flash: every file it counts exists and is
// intact, and the header agrees with its entries.
void ExpectConsistent(const sDL_STORE& s, const std::string& where) {
  uint32_t valid = 0, marked = 0, measurements = 0;
  for (uint32_t slot = 0; slot < s.header.usedSlots; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state == kDL_STATE_MARKED) ++marked;
    if (e.state != kDL_STATE_VALID && e.state != kDL_STATE_MARKED) continue;
    if (e.state == kDL_STATE_VALID) {
      ++valid;
      measurements += e.measurements;
    }
    char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
    uint32_t present = 0;
    for (uint32_t m = e.series ? 0 : 1; m <= (e.series ? e.highest.Get() : 1u); ++m) {
      ASSERT_EQ(DL_BuildFileName(s, e.recordIndex, m, e.series, dir, name), RC_OK);
      if (!plat::fs::Exists(name)) continue;
      ++present;
      EXPECT_TRUE(Intact(name, e.series && m == 0))
          << where << ": record " << e.recordIndex << " measurement " << m << " is torn";
    }
    EXPECT_EQ(present, e.fileCount) << where << ": record " << e.recordIndex;
  }
  EXPECT_EQ(s.header.validRecords, valid) << where;
  EXPECT_EQ(s.header.marked, marked) << where;
  EXPECT_EQ(s.header.measurements, measurements) << where;
}

std::string ReadHost(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Temporary files of atomic writes anywhere on the instrument's flash.
std::vector<std::string> Leftovers(const fsys::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fsys::recursive_directory_iterator(root / "fs", ec))
    if (e.path().filename().string().starts_with(".ulmix-tmp-")) found.push_back(e.path().string());
  return found;
}

struct Cut {
  uint64_t at = 0;
  bool torn = false;
  uint64_t bytes = 0;
  bool loseUnflushed = false;
};

// The state the operations keep, as the next two boots see it.
struct Seen {
  // The default boot: the self test's store check, stopping on errors clear.
  eReturnCode defaultRc = RC_OK;
  int32_t defaultStep = 0;
  bool trusted = true;  // the data logger store passed it
  // Its records, or when it was untrusted, those of the rebuild boot (the
  // same check with stopping on errors set).
  Records records;
  std::vector<std::string> leftovers;  // temporary files after both boots
  std::string ini;                     // the settings file's bytes
  eReturnCode identityRc = RC_OK;
  std::u16string serial;
};

class PowerCutSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = device_.Path().string() + "-baseline";
    work_ = device_.Path().string() + "-work";
    trace_ = device_.Path().string() + "-trace";
    // The device copies are thrown away after each cut.
    plat::fs::SkipHostSyncs(true);
    clock_ = std::make_unique<plat::VirtualClock>(1000);
    clock_->SetLocalTime(plat::SystemTime{2024, 3, 4, 14, 10, 0, 0, 0});
    scoped_ = std::make_unique<plat::ScopedClock>(*clock_);
    MakeBaseline();
  }
  void TearDown() override {
    Detach();
    scoped_.reset();
    plat::fs::SkipHostSyncs(false);
    COMMON_RestoreParameterDefaults();
    std::error_code ec;
    fsys::remove_all(baseline_, ec);
    fsys::remove_all(work_, ec);
    fsys::remove(trace_, ec);
  }

  // Powers the instrument on and initialises the libraries as the shell's
  // entry does (the product's parameters decide the store checks).
  void Attach(const fsys::path& root) {
    plat::SetDeviceRoot(root);
    std::string error;
    inst_ = sim::Instrument::Create(root, &error);
    ASSERT_TRUE(inst_) << error;
    plat::devio::SetBackend(inst_);
    ASSERT_EQ(I2C_Init(2), RC_OK);
    ASSERT_EQ(I2C_SetFrequency(2, 100000), RC_OK);
    COMMON_RestoreParameterDefaults();
    DL_UpdateDevConfIniFilesToEEprom(false);
    char16_t product[16] = {};
    DL_GetProductName(product, 16);
    COMMON_ReadInDeviceGlobalParameters(product);
    g_bULMIXSHELL_GUI_ON = true;  // no console lines from the self test
  }
  void Detach() {
    if (!inst_) return;
    DL_CloseStores();
    I2C_DeInit(2);
    plat::devio::SetBackend(nullptr);
    inst_.reset();
  }

  // A factory-fresh instrument (its three stores empty and trusted) with
  // four single records, a compressed series of three, one record marked for
  // deletion, a settings file and a device identity.
  void MakeBaseline() {
    const fsys::path root = device_.Path();
    std::string error;
    ASSERT_TRUE(host::LayOutFactoryDevice(root, true, &error)) << error;
    // The EEPROM's write cycle is waited out in real time; the cuts do not
    // need it, and a thousand helper runs would spend seconds on it.
    std::ofstream(root / "hw" / "scenario.ini") << "[Faults]\nEepromWriteCycleMs=0\n";
    Attach(root);
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
    ASSERT_TRUE(plat::fs::CreateDirectories(kIniDir));
    {
      g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
      CStoreData store(kStore, u"dat", DL_DataLoggerChecksumHooks());
      ASSERT_FALSE(store.NeedsRebuild());
      for (int i = 0; i < 4; ++i) {
        sDL_RECORD_PLAN plan;
        plan.bytesPerFile = 300 + uint32_t(i);
        plan.seed = uint32_t(i);
        ASSERT_EQ(DL_WriteRecord(store, plan), RC_OK);
        clock_->Advance(1500);
      }
      sDL_RECORD_PLAN series;
      series.series = true;
      series.measurements = 3;
      series.compressed = true;
      series.bytesPerFile = 1000;
      ASSERT_EQ(DL_WriteRecord(store, series), RC_OK);
      ASSERT_EQ(DL_MarkRecord(store, 1), RC_OK);
      ASSERT_EQ(store.Close(), RC_OK);
    }
    const std::string ini = "[Display]\nBacklight=0\nContrast=7\n[Units]\nLength=\"m\"\n";
    ASSERT_TRUE(plat::fs::WriteFileAtomic(kIni, ini.data(), ini.size()));
    sDEVICE_IDENTITY id;
    ASSERT_EQ(DL_ReadDevConfFromEEprom(&id), RC_OK);
    std::memset(id.wstrSerialNo, 0, sizeof id.wstrSerialNo);
    std::memcpy(id.wstrSerialNo, kOldSerial, sizeof kOldSerial);
    ASSERT_EQ(DL_WriteDevConfToEEprom(&id), RC_OK);
    // A boot that finds the identity record invalid imports it again from
    // the factory's DevConfig file.
    sDEVICE_IDENTITY imported;
    ASSERT_EQ(DL_ReadDevConfIni(&imported), RC_OK);
    importedSerial_ = plat::FieldView(imported.wstrSerialNo);
    ASSERT_NE(importedSerial_, std::u16string(kOldSerial));
    Detach();
    const std::string where = "baseline";
    before_ = Look(root, &where);
    ASSERT_TRUE(before_.trusted) << "the default boot of the baseline fails in step " << before_.defaultStep;
    ASSERT_EQ(before_.records.size(), 5u);
    ASSERT_TRUE(before_.records.at(1).marked);
    fsys::remove_all(baseline_);
    fsys::copy(root, baseline_, fsys::copy_options::recursive);
  }

  static void ResetSelfTestSlots() {
    for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
      g_abSelfTestRun[i] = false;
      g_abSelfTestPassed[i] = true;
      g_alSelfTestError[i] = 0;
      g_alSelfTestFailStep[i] = 0;
    }
  }

  // The data logger store as it is now, looked at without changing it:
  // whether it is trusted and, when it is, that it describes the flash.
  bool InspectStore(Records* records, const std::string* where) {
    CStoreData store(kStore, u"dat", DL_DataLoggerChecksumHooks());
    const bool trusted = !store.NeedsRebuild();
    if (trusted) {
      if (where) ExpectConsistent(*store.Toc(), *where);
      *records = RecordsOf(*store.Toc());
    }
    store.Discard();
    return trusted;
  }

  // Boots the device twice as the instrument would: by its default, then
  // with the rebuild (where != nullptr: and checks what each finds).
  Seen Look(const fsys::path& root, const std::string* where) {
    Seen seen;
    const std::string none;
    const std::string& w = where ? *where : none;
    Attach(root);
    EXPECT_FALSE(g_bSTOP_AT_SELFTEST_ERROR) << "the product's default";
    ResetSelfTestSlots();
    seen.defaultRc = POST_CheckDataLogger();
    seen.defaultStep = g_alSelfTestFailStep[SLOT_DATALOGGER];
    EXPECT_TRUE(g_abFctnalityAvailable[kFctDataLoggerActivated]) << w;
    // The flash check's free-space query, the first of the boot that counts
    // the volume: the walk that clears what cut atomic writes left behind.
    plat::fs::SpaceInfo space;
    EXPECT_TRUE(plat::fs::GetDiskFreeSpace(u"\\NAND Flash\\", &space)) << w;
    const std::string defaultWhere = w + " (default boot)";
    seen.trusted = InspectStore(&seen.records, where ? &defaultWhere : nullptr);
    // Only the store the operation works on may be untrusted, and then the
    // boot says so instead of passing: it must not vouch for it either.
    if (seen.defaultRc == RC_OK) {
      EXPECT_TRUE(seen.trusted) << w << ": the self test passed an untrusted store";
    } else {
      EXPECT_EQ(seen.defaultRc, RC_NEEDS_REORG) << w;
      EXPECT_EQ(seen.defaultStep, STEP_REORG_DATA) << w;
      EXPECT_FALSE(seen.trusted) << w << ": the self test failed a trusted store";
    }

    // A trusted store is what the rebuild boot finds too: it rebuilds
    // nothing then.
    if (!seen.trusted) {
      g_bSTOP_AT_SELFTEST_ERROR = true;
      ResetSelfTestSlots();
      EXPECT_EQ(POST_CheckDataLogger(), RC_OK) << w << ": the rebuild boot";
      g_bSTOP_AT_SELFTEST_ERROR = false;
      const std::string rebuildWhere = w + " (rebuild boot)";
      EXPECT_TRUE(InspectStore(&seen.records, where ? &rebuildWhere : nullptr)) << rebuildWhere;
    }

    seen.leftovers = Leftovers(root);
    fsys::path host;
    plat::fs::ToHostPath(kIni, host);
    seen.ini = ReadHost(host);
    sDEVICE_IDENTITY id;
    seen.identityRc = DL_ReadDevConfFromEEprom(&id);
    seen.serial = std::u16string(id.wstrSerialNo, std::char_traits<char16_t>::length(id.wstrSerialNo));
    Detach();
    plat::SetDeviceRoot(device_.Path());
    return seen;
  }

  // Runs op in a helper process on a fresh copy of the baseline, cut as c
  // says (null: uncut, tracing its cut points); its exit status.
  int RunHelper(const std::string& op, const Cut* cut) {
    fsys::remove_all(work_);
    fsys::copy(baseline_, work_, fsys::copy_options::recursive);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("ULMIX_CUT_")) env.emplace_back(*e);
    if (cut) {
      env.push_back("ULMIX_CUT_AT=" + std::to_string(cut->at));
      if (cut->torn) env.push_back("ULMIX_CUT_BYTES=" + std::to_string(cut->bytes));
      if (cut->loseUnflushed) env.push_back("ULMIX_CUT_LOSE_UNFLUSHED=1");
    } else {
      env.push_back("ULMIX_CUT_TRACE=" + trace_);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ULMIX_POWERCUT_HELPER, root = work_.string(), operation = op;
    char* argv[] = {program.data(), root.data(), operation.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Every cut point of the run, torn writes at a few byte counts, each with
  // and without the page cache lost. Under ULMIX_POWERCUT_FULL=1 a torn
  // write is tried at every byte count of its first KiB and at each side of
  // every 4 KiB block after it (every byte of the 480,000 bytes of the TOC
  // entries would be 960,000 runs for one write; the checksum's verdict does
  // not change between block boundaries), and nothing is sampled. Sampled: every cut before an operation with
  // nothing lost (the process ending there, as a kill would) and an even sample of the rest up to a cap, so
  // that the whole sweep stays quick under the sanitizers.
  std::vector<Cut> CutsOf(const std::vector<powercut::CutPoint>& trace) {
    const bool full = std::getenv("ULMIX_POWERCUT_FULL") != nullptr;
    std::vector<Cut> cuts;
    for (uint64_t i = 0; i < trace.size(); ++i) {
      const powercut::CutPoint& p = trace[i];
      std::vector<uint64_t> bytes;
      if (p.kind != 'f' && p.size > 1) {
        if (full) {
          for (uint64_t b = 1; b < p.size && b < 1024; ++b) bytes.push_back(b);
          for (uint64_t block = 4096; block < p.size; block += 4096)
            for (uint64_t b : {block - 1, block, block + 1})
              if (b >= 1024 && b < p.size && b > bytes.back()) bytes.push_back(b);
          if (p.size > 1024 && bytes.back() != p.size - 1) bytes.push_back(p.size - 1);
        } else {
          for (uint64_t b : {uint64_t(1), p.size / 2, p.size - 1})
            if (bytes.empty() || bytes.back() != b) bytes.push_back(b);
        }
      }
      for (bool lose : {false, true}) {
        cuts.push_back({i + 1, false, 0, lose});
        for (uint64_t b : bytes) cuts.push_back({i + 1, true, b, lose});
      }
    }
    constexpr size_t kCap = 64;
    if (full || cuts.size() <= kCap) return cuts;
    std::vector<Cut> sampled, rest;
    for (const Cut& c : cuts) (c.torn || c.loseUnflushed ? rest : sampled).push_back(c);
    const size_t room = kCap > sampled.size() ? kCap - sampled.size() : 0;
    for (size_t k = 0; k < room; ++k) sampled.push_back(rest[k * rest.size() / room]);
    if (room) sampled.back() = rest.back();
    std::sort(sampled.begin(), sampled.end(), [](const Cut& a, const Cut& b) {
      return std::tie(a.at, a.loseUnflushed, a.torn, a.bytes) <
             std::tie(b.at, b.loseUnflushed, b.torn, b.bytes);
    });
    return sampled;
  }

  // Runs op cut at each of its cut points; check judges what the next boots
  // see against the baseline and the state the uncut run leaves. label names
  // the operation in the report line.
  void Sweep(const std::string& op, const std::string& label,
             const std::function<void(const Seen&, const Seen&, const std::string&)>& check) {
    fsys::remove(trace_);
    ASSERT_EQ(RunHelper(op, nullptr), 0) << op;
    const auto trace = powercut::ReadTrace(trace_);
    ASSERT_FALSE(trace.empty()) << op;
    const std::string uncut = op + " uncut";
    const Seen after = Look(work_, &uncut);
    const std::vector<Cut> cuts = CutsOf(trace);
    untrusted_ = 0;
    for (const Cut& c : cuts) {
      const std::string where = op + " cut at point " + std::to_string(c.at) +
                                (c.torn ? " after " + std::to_string(c.bytes) + " bytes" : " before it") +
                                (c.loseUnflushed ? ", unflushed writes lost" : "");
      ASSERT_EQ(RunHelper(op, &c), 137) << where;
      const Seen seen = Look(work_, &where);
      if (!seen.trusted) ++untrusted_;
      EXPECT_TRUE(seen.leftovers.empty()) << where << ": " << seen.leftovers.front();
      check(seen, after, where);
      if (HasFailure()) return;
    }
    std::printf("%s: %s cut points in its %zu file operations, nothing lost; %d left the store untrusted\n",
                label.c_str(), Thousands(cuts.size()).c_str(), trace.size(), untrusted_);
    std::fflush(stdout);
    RecordProperty(op + "_cut_points", int(cuts.size()));
  }
  static std::string Thousands(size_t n) {
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
  }

  // Everything a store operation does not touch is as before.
  void ExpectOutsideUnchanged(const Seen& seen, const std::string& where) {
    EXPECT_EQ(seen.ini, before_.ini) << where;
    EXPECT_EQ(seen.identityRc, RC_OK) << where;
    EXPECT_EQ(seen.serial, std::u16string(kOldSerial)) << where;
  }

  // In what a boot finds (records): every record of the baseline is there
  // with all its measurements, except a marked one, which a purge may have
  // taken whole; every other record is one the uncut run made, with no more
  // measurements than it has there (a series cut while being recorded keeps
  // what it had measured).
  void ExpectRecordsKept(const Records& records, const std::string& op, const Seen& after,
                         const std::string& where) {
    for (const auto& [index, record] : before_.records) {
      const auto it = records.find(index);
      if (it == records.end()) {
        EXPECT_TRUE(record.marked && op == "purge") << where << ": record " << index << " lost";
        continue;
      }
      EXPECT_EQ(it->second.measurements, record.measurements) << where << ": record " << index;
    }
    for (const auto& [index, record] : records) {
      if (before_.records.count(index)) continue;
      const auto made = after.records.find(index);
      ASSERT_NE(made, after.records.end()) << where << ": record " << index << " came from nowhere";
      EXPECT_LE(record.measurements, made->second.measurements) << where << ": record " << index;
    }
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-powercut"};
  fsys::path baseline_, work_;
  std::string trace_;
  std::unique_ptr<plat::VirtualClock> clock_;
  std::unique_ptr<plat::ScopedClock> scoped_;
  std::shared_ptr<sim::Instrument> inst_;
  Seen before_;
  std::u16string importedSerial_;
  int untrusted_ = 0;  // cuts of the last sweep that left the store untrusted
};

struct StoreOperation {
  const char* op;
  const char* label;
};
void PrintTo(const StoreOperation& o, std::ostream* os) {
  *os << o.op;
}
class StoreCutSweep : public PowerCutSweep, public ::testing::WithParamInterface<StoreOperation> {};

TEST_P(StoreCutSweep, KeepsEveryCompleteRecord) {
  const std::string op = GetParam().op;
  Sweep(op, GetParam().label, [&](const Seen& seen, const Seen& after, const std::string& where) {
    ExpectRecordsKept(seen.records, op, after,
                      where + (seen.trusted ? " (default boot)" : " (rebuild boot)"));
    ExpectOutsideUnchanged(seen, where);
  });
  // Each of these withdraws the checksum while it works: cuts in the middle
  // must have been found out.
  EXPECT_GT(untrusted_, 0) << op;
}
INSTANTIATE_TEST_SUITE_P(
    Operations, StoreCutSweep,
    ::testing::Values(StoreOperation{"records", "record writer (single, series, compressed)"},
                      StoreOperation{"mark", "DL_SaveToc after a mark, with its checksum"},
                      StoreOperation{"purge", "purge"}, StoreOperation{"rebuild", "rebuild"}),
    [](const auto& info) { return std::string(info.param.op); });

TEST_F(PowerCutSweep, SettingsFileIsOldOrNew) {
  Sweep("ini", "CIniFile::Save", [&](const Seen& seen, const Seen& after, const std::string& where) {
    EXPECT_NE(after.ini, before_.ini);
    EXPECT_TRUE(seen.ini == before_.ini || seen.ini == after.ini) << where << ":\n" << seen.ini;
    EXPECT_TRUE(seen.trusted) << where;
    EXPECT_EQ(seen.records, before_.records) << where;
    EXPECT_EQ(seen.serial, std::u16string(kOldSerial)) << where;
  });
}

TEST_F(PowerCutSweep, IdentityIsNeverTrustedWhenTorn) {
  int restored = 0;
  Sweep("identity", "identity EEPROM write",
        [&](const Seen& seen, const Seen& after, const std::string& where) {
          EXPECT_EQ(after.serial, std::u16string(kNewSerial));
          // Old, new, or found invalid and imported again from the DevConfig file:
          // never a mixture read as valid.
          EXPECT_EQ(seen.identityRc, RC_OK) << where;
          if (seen.serial == importedSerial_) {
            ++restored;
          } else {
            EXPECT_TRUE(seen.serial == kOldSerial || seen.serial == kNewSerial)
                << where << ": " << plat::WideToUtf8(seen.serial);
          }
          EXPECT_EQ(seen.ini, before_.ini) << where;
          EXPECT_EQ(seen.records, before_.records) << where;
        });
  std::printf("identity: %d cuts left the record invalid and the boot imported it again\n", restored);
}

}  // namespace
