// Every operation that keeps state on the flash or in an EEPROM, cut off at
// every cut point it passes: before each file operation, inside each data
// write after some of its bytes, inside each EEPROM page write, each with
// and without the loss of what was not flushed. After each cut the device
// is opened as on the next boot: a trusted store must describe the flash, an
// untrusted one must rebuild; every record, setting and identity complete
// before the operation is there and intact, the one being written is
// complete or absent, and nothing outside the operation changed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "common/ini_file.h"
#include "datalogger/file_names.h"
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/stores.h"
#include "datalogger/toc.h"
#include "hwdriver/eeprom_records.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"
#include "tests/powercut/harness/cut_harness.h"
#include "tests/support/temp_device_root.h"

namespace {

namespace fsys = std::filesystem;

constexpr const char16_t* kStore = u"\\NAND Flash\\DataLogger\\";
constexpr const char16_t* kIniDir = u"\\NAND Flash\\Settings";
constexpr const char16_t* kIni = u"\\NAND Flash\\Settings\\Instrument.ini";
const char16_t kOldSerial[] = u"SN-OLD-0001";
const char16_t kNewSerial[] = u"SN-NEW-0002";

using Records = std::map<uint32_t, uint32_t>;  // record index -> measurements

Records ValidRecords(const sDL_STORE& s) {
  Records r;
  for (uint32_t slot = 0; slot < s.header.usedSlots; ++slot)
    if (s.entries[slot].state == kDL_STATE_VALID)
      r[s.entries[slot].recordIndex] = s.entries[slot].measurements;
  return r;
}

// A trusted TOC describes the flash: every counted main file exists and the
// header agrees with its entries.
void ExpectConsistent(const sDL_STORE& s, const std::string& where) {
  uint32_t valid = 0, measurements = 0;
  for (uint32_t slot = 0; slot < s.header.usedSlots; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state != kDL_STATE_VALID) continue;
    ++valid;
    measurements += e.measurements;
    char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
    uint32_t present = 0;
    for (uint32_t m = e.series ? 0 : 1; m <= (e.series ? e.highest.Get() : 1u); ++m) {
      ASSERT_EQ(DL_BuildFileName(s, e.recordIndex, m, e.series, dir, name), RC_OK);
      present += plat::fs::Exists(name) ? 1 : 0;
    }
    EXPECT_EQ(present, e.fileCount) << where << ": record " << e.recordIndex;
  }
  EXPECT_EQ(s.header.validRecords, valid) << where;
  EXPECT_EQ(s.header.measurements, measurements) << where;
}

std::string ReadHost(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Cut {
  uint64_t at = 0;
  bool torn = false;
  uint64_t bytes = 0;
  bool loseUnflushed = false;
};

// The state the operations keep, as the next boot sees it.
struct Seen {
  Records records;      // after the rebuild when untrusted
  bool trusted = true;  // the store as the boot finds it
  std::string ini;      // the settings file's bytes
  eReturnCode identityRc = RC_OK;
  std::u16string serial;
};

class PowerCutSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = device_.Path().string() + "-baseline";
    work_ = device_.Path().string() + "-work";
    trace_ = device_.Path().string() + "-trace";
    clock_ = std::make_unique<plat::VirtualClock>(1000);
    clock_->SetLocalTime(plat::SystemTime{2024, 3, 4, 14, 10, 0, 0, 0});
    scoped_ = std::make_unique<plat::ScopedClock>(*clock_);
    MakeBaseline();
  }
  void TearDown() override {
    Detach();
    scoped_.reset();
    std::error_code ec;
    fsys::remove_all(baseline_, ec);
    fsys::remove_all(work_, ec);
    fsys::remove(trace_, ec);
  }

  void Attach(const fsys::path& root) {
    plat::SetDeviceRoot(root);
    std::string error;
    inst_ = sim::Instrument::Create(root, &error);
    ASSERT_TRUE(inst_) << error;
    plat::devio::SetBackend(inst_);
    ASSERT_EQ(I2C_Init(2), RC_OK);
    COMMON_RestoreParameterDefaults();
    for (bool& f : g_abFctnalityAvailable) f = false;
    g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
  }
  void Detach() {
    if (!inst_) return;
    I2C_DeInit(2);
    plat::devio::SetBackend(nullptr);
    inst_.reset();
  }

  // Four single records, a compressed series of three, one record marked
  // for deletion, a settings file and a device identity.
  void MakeBaseline() {
    const fsys::path root = device_.Path();
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root, true, &error)) << error;
    // The EEPROM's write cycle is waited out in real time; the cuts do not
    // need it, and a thousand helper runs would spend seconds on it.
    std::ofstream(root / "hw" / "scenario.ini") << "[Faults]\nEepromWriteCycleMs=0\n";
    Attach(root);
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
    ASSERT_TRUE(plat::fs::CreateDirectories(kStore));
    ASSERT_TRUE(plat::fs::CreateDirectories(kIniDir));
    {
      CStoreData store(kStore, u"dat", DL_DataLoggerChecksumHooks());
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
    DL_DefaultIdentity(&id);
    std::memcpy(id.wstrProductIdentifier, u"P100", sizeof u"P100");
    std::memcpy(id.wstrSerialNo, kOldSerial, sizeof kOldSerial);
    ASSERT_EQ(DL_WriteDevConfToEEprom(&id), RC_OK);
    Detach();
    before_ = Look(root, nullptr);
    ASSERT_TRUE(before_.trusted);
    fsys::remove_all(baseline_);
    fsys::copy(root, baseline_, fsys::copy_options::recursive);
  }

  // Opens the device as the next boot would (where != nullptr: and checks
  // what a trusted or rebuilt store holds).
  Seen Look(const fsys::path& root, const std::string* where) {
    Seen seen;
    Attach(root);
    {
      CStoreData store(kStore, u"dat", DL_DataLoggerChecksumHooks());
      seen.trusted = !store.NeedsRebuild();
      if (seen.trusted) {
        if (where) ExpectConsistent(*store.Toc(), *where + " (trusted)");
      } else {
        store.Reorganize({});
        EXPECT_FALSE(store.NeedsRebuild()) << (where ? *where : "");
        if (where) ExpectConsistent(*store.Toc(), *where + " (rebuilt)");
      }
      seen.records = ValidRecords(*store.Toc());
    }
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

  int RunHelper(const std::string& op, const Cut* cut) {
    fsys::remove_all(work_);
    fsys::copy(baseline_, work_, fsys::copy_options::recursive);
    std::string env;
    if (cut) {
      env = "ULMIX_CUT_AT=" + std::to_string(cut->at) + " ";
      if (cut->torn) env += "ULMIX_CUT_BYTES=" + std::to_string(cut->bytes) + " ";
      if (cut->loseUnflushed) env += "ULMIX_CUT_LOSE_UNFLUSHED=1 ";
    } else {
      env = "ULMIX_CUT_TRACE='" + trace_ + "' ";
    }
    const std::string cmd = env + "'" ULMIX_POWERCUT_HELPER "' '" + work_.string() + "' " + op;
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Every cut point of the run, torn writes at a few byte counts (every byte
  // count under ULMIX_POWERCUT_FULL=1), then sampled evenly down to a cap.
  std::vector<Cut> CutsOf(const std::vector<powercut::CutPoint>& trace) {
    const bool full = std::getenv("ULMIX_POWERCUT_FULL") != nullptr;
    std::vector<Cut> cuts;
    for (uint64_t i = 0; i < trace.size(); ++i) {
      const powercut::CutPoint& p = trace[i];
      std::vector<uint64_t> bytes;
      if (p.kind != 'f' && p.size > 1) {
        if (full) {
          for (uint64_t b = 1; b < p.size; ++b) bytes.push_back(b);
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
    constexpr size_t kCap = 160;
    if (full || cuts.size() <= kCap) return cuts;
    std::vector<Cut> sampled;
    for (size_t k = 0; k < kCap; ++k) sampled.push_back(cuts[k * cuts.size() / kCap]);
    sampled.back() = cuts.back();
    return sampled;
  }

  // Runs op cut at each of its cut points; check judges what the next boot
  // sees against the baseline and the state the uncut run leaves.
  void Sweep(const std::string& op,
             const std::function<void(const Seen&, const Seen&, const std::string&)>& check) {
    fsys::remove(trace_);
    ASSERT_EQ(RunHelper(op, nullptr), 0) << op;
    const auto trace = powercut::ReadTrace(trace_);
    ASSERT_FALSE(trace.empty()) << op;
    const Seen after = Look(work_, nullptr);
    const std::vector<Cut> cuts = CutsOf(trace);
    untrusted_ = 0;
    for (const Cut& c : cuts) {
      const std::string where = op + " cut at point " + std::to_string(c.at) +
                                (c.torn ? " after " + std::to_string(c.bytes) + " bytes" : " before it") +
                                (c.loseUnflushed ? ", unflushed writes lost" : "");
      ASSERT_EQ(RunHelper(op, &c), 137) << where;
      const Seen seen = Look(work_, &where);
      if (!seen.trusted) ++untrusted_;
      check(seen, after, where);
      if (HasFailure()) return;
    }
    std::printf("%s: %zu cut points (of %zu passed), nothing lost\n", op.c_str(), cuts.size(), trace.size());
    RecordProperty(op + "_cut_points", int(cuts.size()));
  }

  // Everything the store operation does not touch is as before.
  void ExpectOutsideUnchanged(const Seen& seen, const std::string& where) {
    EXPECT_EQ(seen.ini, before_.ini) << where;
    EXPECT_EQ(seen.identityRc, RC_OK) << where;
    EXPECT_EQ(seen.serial, std::u16string(kOldSerial)) << where;
  }
  // Every valid record of the baseline is there with its measurements
  // (except the marked one, which a purge may take).
  void ExpectRecordsKept(const Seen& seen, const std::string& where) {
    for (const auto& [index, measurements] : before_.records) {
      const auto it = seen.records.find(index);
      ASSERT_NE(it, seen.records.end()) << where << ": record " << index << " lost";
      EXPECT_EQ(it->second, measurements) << where << ": record " << index;
    }
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-powercut"};
  fsys::path baseline_, work_;
  std::string trace_;
  std::unique_ptr<plat::VirtualClock> clock_;
  std::unique_ptr<plat::ScopedClock> scoped_;
  std::shared_ptr<sim::Instrument> inst_;
  Seen before_;
  int untrusted_ = 0;
};

class StoreCutSweep : public PowerCutSweep, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoreCutSweep, KeepsEveryCompleteRecord) {
  Sweep(GetParam(), [&](const Seen& seen, const Seen& after, const std::string& where) {
    ExpectRecordsKept(seen, where);
    // New records are complete (consistency) or absent: no more than the
    // uncut run made, and the record marked for deletion, which a rebuild
    // may bring back whole.
    EXPECT_LE(seen.records.size(), std::max(after.records.size(), before_.records.size()) + 1) << where;
    ExpectOutsideUnchanged(seen, where);
  });
}
INSTANTIATE_TEST_SUITE_P(Operations, StoreCutSweep, ::testing::Values("records", "mark", "purge", "rebuild"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(PowerCutSweep, SettingsFileIsOldOrNew) {
  Sweep("ini", [&](const Seen& seen, const Seen& after, const std::string& where) {
    EXPECT_NE(after.ini, before_.ini);
    EXPECT_TRUE(seen.ini == before_.ini || seen.ini == after.ini) << where << ":\n" << seen.ini;
    EXPECT_TRUE(seen.trusted) << where;
    EXPECT_EQ(seen.records, before_.records) << where;
    EXPECT_EQ(seen.serial, std::u16string(kOldSerial)) << where;
  });
}

TEST_F(PowerCutSweep, IdentityIsNeverTrustedWhenTorn) {
  int lost = 0;
  Sweep("identity", [&](const Seen& seen, const Seen& after, const std::string& where) {
    EXPECT_EQ(after.serial, std::u16string(kNewSerial));
    if (seen.identityRc == RC_OK) {
      EXPECT_TRUE(seen.serial == kOldSerial || seen.serial == kNewSerial) << where;
    } else {
      ++lost;  // reported invalid, the defaults used
    }
    EXPECT_EQ(seen.ini, before_.ini) << where;
    EXPECT_EQ(seen.records, before_.records) << where;
  });
  std::printf("identity: %d cuts left the record reported invalid\n", lost);
}

}  // namespace
