// The start-up's own writes cut off at every cut point: the functionality
// file's first copy and its upgrade, the import of DevConfig.ini into the
// EEPROM identity, a new identity written to the EEPROM, and the trim of the
// trace log. After each cut the device is opened as the next start opens it
// (the same library calls, in the shell's order) and judged: what was there
// before is intact, what was being written is complete, absent or not
// trusted, and nothing else changed.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "common/paths.h"
#include "datalogger/dev_config.h"
#include "datalogger/functionality.h"
#include "diagnostics/diag.h"
#include "diagnostics/diag_testing.h"
#include "hwdriver/eeprom.h"
#include "hwdriver/eeprom_records.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "shell/shell_state.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"
#include "tests/powercut/harness/cut_sweep.h"
#include "tests/support/temp_device_root.h"

namespace {

namespace fsys = std::filesystem;

constexpr const char16_t* kTemplate = u"\\Windows\\OptKMW.ini";
constexpr const char16_t* kDeviceCopy = u"\\NAND Flash\\Device\\OptKMW.ini";
constexpr const char16_t* kDevConfig = u"\\NAND Flash\\Device\\DevConfig.ini";
constexpr const char16_t* kTraceLog = u"\\NAND Flash\\LogFiles\\Trace.log";
constexpr const char16_t* kServiceLog = u"\\NAND Flash\\LogFiles\\Service.log";
// The identity's place in the CPU module's EEPROM: header and record.
constexpr size_t kIdentityFirst = 160, kIdentityEnd = 192 + 318;
constexpr size_t kCap = 16;  // cut points per operation outside a full sweep (the last one kept)

const char kVariants[] =
    "[KMW6]\nname=KMW-6 Analyser\nprefix=KMW\noptionINI=OptKMW.ini\n"
    "[QTA3]\nname=QTA-3 Tester\nprefix=QTA\n";
// Version 2 of the product's functionality file; the device's copy is at 1.
const char kTemplateText[] =
    "[info]\nVersionIndex=2\nbModeSpectrum=true\nbModeScope=true\n"
    "[5]\nname=Maps pack\nbMaps=true\n[6]\nname=Level\nbModeLevel=ON\n";
const char kOldCopyText[] = "[info]\nVersionIndex=1\nbModeSpectrum=true\nbModeSafety=true\n";
const char kDevConfigText[] =
    "[Product]\nID=1310.0005.77\n[Device]\nProductName=KMW-6 Analyser\nSerialNo=SN-DEVCONF-7\n"
    "CalDate=12.5.2023\nCalDueDate=12.5.2025\n";

std::string ReadHost(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Serial(const sDEVICE_IDENTITY& id) {
  return plat::WideToUtf8(plat::FieldView(id.wstrSerialNo));
}

// What the next start finds before it writes anything itself.
struct Found {
  eReturnCode identityRc = RC_OK;
  sDEVICE_IDENTITY identity{};
  std::string eeprom;  // the CPU module's EEPROM image
  powercut::FileSet files;
};

class StartupCutSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = device_.Path().string() + "-baseline";
    work_ = device_.Path().string() + "-work";
    trace_ = device_.Path().string() + "-trace";
    clock_ = std::make_unique<plat::VirtualClock>(1000);
    scoped_ = std::make_unique<plat::ScopedClock>(*clock_);
    const fsys::path root = device_.Path();
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root, true, &error)) << error;
    // The EEPROM's write cycle is waited out in real time; the cuts do not
    // need it.
    std::ofstream(root / "hw" / "scenario.ini") << "[Faults]\nEepromWriteCycleMs=0\n";
    Attach(root);
    ASSERT_TRUE(plat::fs::CreateDirectories(u"\\Windows"));
    Put(u"\\Windows\\Variants.ini", kVariants);
    Put(kTemplate, kTemplateText);
    ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\Device"));
    ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\Settings"));
    ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\LogFiles"));
    Put(u"\\NAND Flash\\Settings\\Instrument.ini", "[Display]\nContrast=7\n");
    Put(kServiceLog, "service line 1\r\nservice line 2\r\n");
  }
  void TearDown() override {
    Detach();
    DIAG_ResetForTesting();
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
  }
  void Detach() {
    if (!inst_) return;
    I2C_DeInit(2);
    plat::devio::SetBackend(nullptr);
    inst_.reset();
    plat::SetDeviceRoot(device_.Path());
  }
  static void Put(const char16_t* path, const std::string& text) {
    ASSERT_TRUE(plat::fs::WriteFileAtomic(path, text.data(), text.size()));
  }
  // The device as set up so far becomes the state every cut run starts from.
  void FreezeBaseline() {
    Detach();
    fsys::remove_all(baseline_);
    fsys::copy(device_.Path(), baseline_, fsys::copy_options::recursive);
    before_ = Find(baseline_);
  }

  Found Find(const fsys::path& root) {
    Found f;
    Attach(root);
    f.identityRc = DL_ReadDevConfFromEEprom(&f.identity);
    Detach();
    f.eeprom = ReadHost(root / "hw" / "eeprom_cpu.bin");
    f.files = powercut::Snapshot(root / "fs");
    return f;
  }

  // The next start on the device at root, as the shell begins it: the
  // identity imported when the EEPROM's is not valid, the product read, the
  // shell's identity texts, the logs opened and the functionality flags.
  struct Booted {
    eReturnCode productRc = RC_OK;
    std::string shellSerial;
    std::vector<int> flags;
    powercut::FileSet files;
  };
  Booted Boot(const fsys::path& root) {
    Booted b;
    Attach(root);
    DL_UpdateDevConfIniFilesToEEprom(false);
    char16_t product[16] = {};
    b.productRc = DL_GetProductName(product, 15);
    SHELL_PrepareIdentityTexts();
    b.shellSerial = plat::WideToUtf8(plat::FieldView(g_wstrSerialNo));
    char16_t rootPath[260] = {};
    COMMON_GetRootPath(rootPath, 260);
    DIAG_Init(rootPath, u"LogFiles");
    DIAG_DeInit();
    DIAG_ResetForTesting();
    DL_LoadFunctionalities();
    for (int j = 0; j < kFctnalityCount; ++j)
      if (g_abFctnalityAvailable[j]) b.flags.push_back(j);
    DL_ReleaseFunctionalities();
    Detach();
    b.files = powercut::Snapshot(root / "fs");
    return b;
  }

  int Run(const std::string& op, const powercut::Cut* cut) {
    fsys::remove_all(work_);
    fsys::copy(baseline_, work_, fsys::copy_options::recursive);
    return powercut::RunCutProgram(ULMIX_POWERCUT_CONFIG_HELPER, work_, op, cut, trace_);
  }

  // Runs op uncut (its result is after_ and afterBoot_), then cut at each of
  // its cut points; check judges what the next start finds and leaves.
  void Sweep(const std::string& label, const std::string& op,
             const std::function<void(const Found&, const Booted&, const std::string&)>& check) {
    fsys::remove(trace_);
    ASSERT_EQ(Run(op, nullptr), 0) << op;
    const auto trace = powercut::ReadTrace(trace_);
    ASSERT_FALSE(trace.empty()) << op << " passed no cut point";
    after_ = Find(work_);
    afterBoot_ = Boot(work_);
    const std::vector<powercut::Cut> cuts = powercut::CutsOf(trace, kCap);
    for (const powercut::Cut& c : cuts) {
      const std::string where = op + " " + c.Describe();
      ASSERT_EQ(Run(op, &c), 137) << where;
      const Found found = Find(work_);
      const Booted booted = Boot(work_);
      // Nothing but the identity's bytes may change in the EEPROM.
      EXPECT_EQ(found.eeprom.substr(0, kIdentityFirst), before_.eeprom.substr(0, kIdentityFirst)) << where;
      EXPECT_EQ(found.eeprom.substr(kIdentityEnd), before_.eeprom.substr(kIdentityEnd)) << where;
      check(found, booted, where);
      if (HasFailure()) return;
    }
    std::printf("%s: %zu cut points, nothing lost\n", label.c_str(), cuts.size());
    RecordProperty(op + "_cut_points", int(cuts.size()));
  }

  // The file at instrument path p in a snapshot ("" when absent).
  static const std::string* In(const powercut::FileSet& files, const char16_t* p) {
    std::string rel = plat::WideToUtf8(p + 1);
    for (char& ch : rel)
      if (ch == '\\') ch = '/';
    for (const auto& [path, content] : files)
      if (strcasecmp(path.c_str(), rel.c_str()) == 0) return &content;
    return nullptr;
  }
  // Every file but those named is as in the baseline.
  void ExpectOthersUnchanged(const powercut::FileSet& files, std::vector<const char16_t*> named,
                             const std::string& where) {
    powercut::FileSet a = before_.files, b = files;
    for (const char16_t* p : named) {
      std::string rel = plat::WideToUtf8(p + 1);
      for (char& ch : rel)
        if (ch == '\\') ch = '/';
      for (powercut::FileSet* s : {&a, &b})
        std::erase_if(*s, [&](const auto& e) { return strcasecmp(e.first.c_str(), rel.c_str()) == 0; });
    }
    EXPECT_EQ(powercut::Differences(a, b), "") << where;
  }
  static bool SameIdentity(const sDEVICE_IDENTITY& a, const sDEVICE_IDENTITY& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-pcstart"};
  fsys::path baseline_, work_;
  std::string trace_;
  std::unique_ptr<plat::VirtualClock> clock_;
  std::unique_ptr<plat::ScopedClock> scoped_;
  std::shared_ptr<sim::Instrument> inst_;
  Found before_, after_;
  Booted afterBoot_;
};

// The device copy of the functionality file is made on the first start of a
// variant and replaced when the image brings a newer version. A cut leaves
// the old copy (or none), or the new one whole (a copy of a read-only
// template perhaps still read-only); the next start then ends with the new
// copy, writable, and the new flags.
struct FunctionalityCase {
  const char* label;
  bool oldCopy;           // the device has a copy of version 1
  bool readOnlyTemplate;  // the image's files are read-only, as in ROM
};

// CTest names the case by its label, not by its bytes.
void PrintTo(const FunctionalityCase& c, std::ostream* os) {
  *os << c.label;
}

class FunctionalityCutSweep : public StartupCutSweep,
                              public ::testing::WithParamInterface<FunctionalityCase> {};

TEST_P(FunctionalityCutSweep, CopyIsOldOrNewAndTheNextStartHasTheNewFlags) {
  const FunctionalityCase& c = GetParam();
  if (c.oldCopy) Put(kDeviceCopy, kOldCopyText);
  if (c.readOnlyTemplate) {
    const uint32_t attrs = plat::fs::GetAttributes(kTemplate);
    ASSERT_TRUE(plat::fs::SetAttributes(kTemplate, attrs | plat::fs::kAttrReadOnly));
  }
  FreezeBaseline();
  Sweep(c.label, "functionality", [&](const Found& found, const Booted& booted, const std::string& where) {
    const std::string* was = In(before_.files, kDeviceCopy);
    const std::string* now = In(found.files, kDeviceCopy);
    const std::string* done = In(after_.files, kDeviceCopy);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->find("(read-only)"), std::string::npos) << "the uncut run left the copy read-only";
    // A copy of a read-only template may still be read-only: its bit is
    // cleared after copying, and the next start clears it then.
    const bool leftReadOnly = c.readOnlyTemplate && now && *now == *done + "(read-only)";
    if (now == nullptr)
      EXPECT_EQ(was, nullptr) << where << ": the old copy is gone";
    else
      EXPECT_TRUE((was && *now == *was) || *now == *done || leftReadOnly) << where << ": the copy is\n"
                                                                          << *now;
    EXPECT_EQ(found.identityRc, RC_OK) << where;
    ExpectOthersUnchanged(found.files, {kDeviceCopy}, where);
    // The next start finishes what the cut interrupted.
    EXPECT_EQ(booted.flags, afterBoot_.flags) << where;
    const std::string* next = In(booted.files, kDeviceCopy);
    ASSERT_NE(next, nullptr) << where;
    EXPECT_EQ(*next, *done) << where;
  });
  EXPECT_EQ(afterBoot_.flags, (std::vector<int>{0, 3, 4, 12}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FunctionalityCutSweep,
                         ::testing::Values(FunctionalityCase{"functionality file, first copy", false, false},
                                           FunctionalityCase{
                                               "functionality file, first copy of a read-only template",
                                               false, true},
                                           FunctionalityCase{"functionality file, upgrade", true, false}),
                         [](const auto& info) {
                           return std::string(info.param.oldCopy ? "Upgrade" : "FirstCopy") +
                                  (info.param.readOnlyTemplate ? "OfReadOnlyTemplate" : "");
                         });

// A blank identity is imported from DevConfig.ini at every start until the
// EEPROM holds a valid one. A cut leaves the identity invalid or complete,
// never a valid mixture; the file stays until the import is complete, so
// the next start ends with the imported identity whatever the cut did.
class DevConfigCutSweep : public StartupCutSweep, public ::testing::WithParamInterface<const char*> {};

TEST_P(DevConfigCutSweep, IdentityIsImportedOrStaysInvalidAndTheNextStartImportsIt) {
  const std::string op = GetParam();
  const uint8_t blank[32] = {};
  ASSERT_EQ(EEPROM_Write(&sCpuModuleEeprom, EEPROM_ADDR_IDENTITY_HEADER, blank, sizeof blank), RC_OK);
  Put(kDevConfig, kDevConfigText);
  FreezeBaseline();
  ASSERT_NE(before_.identityRc, RC_OK);
  Sweep(op == "devconfig" ? "DevConfig import" : "DevConfig import, file deleted", op,
        [&](const Found& found, const Booted& booted, const std::string& where) {
          ASSERT_EQ(after_.identityRc, RC_OK);
          EXPECT_EQ(Serial(after_.identity), "SN-DEVCONF-7");
          if (found.identityRc == RC_OK)
            EXPECT_TRUE(SameIdentity(found.identity, after_.identity))
                << where << ": " << Serial(found.identity);
          else
            EXPECT_NE(In(found.files, kDevConfig), nullptr) << where << ": identity and its source both lost";
          ExpectOthersUnchanged(found.files, {kDevConfig}, where);
          EXPECT_EQ(booted.productRc, RC_OK) << where;
          EXPECT_EQ(booted.shellSerial, "SN-DEVCONF-7") << where;
        });
}

INSTANTIATE_TEST_SUITE_P(Operations, DevConfigCutSweep, ::testing::Values("devconfig", "devconfig-delete"),
                         [](const auto& info) {
                           return std::string(info.param) == "devconfig" ? "FileKept" : "FileDeleted";
                         });

// A new identity written over a valid one. Header and record have one place
// each in the EEPROM, so a cut inside the record's pages loses the identity:
// it is then reported invalid (never a mixture taken as valid, not even one
// that differs only in the last two bytes, which the checksum does not
// cover), the shell shows its default texts, and a DevConfig.ini still on the
// device brings its identity back at the next start.
class IdentityCutSweep : public StartupCutSweep, public ::testing::WithParamInterface<bool> {};

TEST_P(IdentityCutSweep, IdentityIsOldNewOrReportedInvalid) {
  const bool devConfigKept = GetParam();
  if (devConfigKept) Put(kDevConfig, kDevConfigText);
  FreezeBaseline();
  ASSERT_EQ(before_.identityRc, RC_OK);
  int invalid = 0;
  Sweep(devConfigKept ? "identity EEPROM write, DevConfig.ini kept" : "identity EEPROM write", "identity",
        [&](const Found& found, const Booted& booted, const std::string& where) {
          EXPECT_EQ(Serial(after_.identity), "SN-NEW-0002");
          ExpectOthersUnchanged(found.files, {}, where);
          if (found.identityRc == RC_OK) {
            EXPECT_TRUE(SameIdentity(found.identity, before_.identity) ||
                        SameIdentity(found.identity, after_.identity))
                << where << ": " << Serial(found.identity);
            EXPECT_EQ(booted.shellSerial, Serial(found.identity)) << where;
            return;
          }
          ++invalid;
          EXPECT_TRUE(found.identityRc == RC_NOT_VALID || found.identityRc == RC_CHECKSUM) << where;
          if (devConfigKept) {
            EXPECT_EQ(booted.productRc, RC_OK) << where;
            EXPECT_EQ(booted.shellSerial, "SN-DEVCONF-7") << where;
          } else {
            EXPECT_NE(booted.productRc, RC_OK) << where;
            EXPECT_EQ(booted.shellSerial, "-----") << where << ": the shell trusted an invalid identity";
          }
        });
  EXPECT_GT(invalid, 0) << "no cut fell inside the record";
  std::printf("identity EEPROM write: %d cuts left the identity reported invalid\n", invalid);
}

INSTANTIATE_TEST_SUITE_P(Devices, IdentityCutSweep, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DevConfigKept" : "NoDevConfig"; });

// The trace log is trimmed to its last half when a start opens it. The trim
// rewrites the file in place, so a cut can leave the kept part at the start
// and the rest of the old file behind it; the kept part is then also the
// file's end and the file stays above the limit, so the next start trims it
// to exactly what an uncut trim leaves. No line of the kept part is lost.
TEST_F(StartupCutSweep, TraceLogTrimKeepsItsTail) {
  std::string log;
  for (int i = 0; log.size() < 60000; ++i)
    log += " 4.03.2024 14:10:00: line " + std::to_string(i) + " of the log\r\n";
  Put(kTraceLog, log);
  FreezeBaseline();
  const std::string kept = log.substr(log.size() - 25600);
  Sweep("trace log trim", "logtrim", [&](const Found& found, const Booted& booted, const std::string& where) {
    EXPECT_EQ(*In(after_.files, kTraceLog), kept);
    const std::string* now = In(found.files, kTraceLog);
    ASSERT_NE(now, nullptr) << where;
    const bool oldOrTrimmed = *now == log || *now == kept;
    const bool retrimmable =
        now->size() > 51200 && now->compare(now->size() - kept.size(), kept.size(), kept) == 0;
    EXPECT_TRUE(oldOrTrimmed || retrimmable) << where << ": " << now->size() << " bytes";
    EXPECT_EQ(*In(found.files, kServiceLog), *In(before_.files, kServiceLog)) << where;
    ExpectOthersUnchanged(found.files, {kTraceLog}, where);
    EXPECT_EQ(*In(booted.files, kTraceLog), kept) << where;
  });
}

}  // namespace
