// The self test against the virtual instrument at the edges of its limits:
// buffer and main battery thresholds, external power, flash percentage, PLL
// lock patterns, switched-off parts of the test and the trace lines of a
// failed slot.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "datalogger/store_data.h"
#include "datalogger/stores.h"
#include "hwdriver/hwd_init.h"
#include "platform/text/text.h"
#include "shell/post.h"
#include "tests/shell/instrument_fixture.h"

namespace {

template <size_t N>
std::string Narrow(const char16_t (&field)[N]) {
  return plat::WideToUtf8(plat::FieldView(field));
}

// The table entry of a slot name, or nullptr when the slot is not in it.
const sSELFTEST_ENTRY* EntryNamed(const sSELFTEST_TABLE& table, const std::string& name) {
  for (uint32_t i = 0; i < table.ulCount; ++i)
    if (Narrow(table.asEntry[i].Name) == name) return &table.asEntry[i];
  return nullptr;
}

class SelfTestEdges : public InstrumentShellTest {
 protected:
  void SetUp() override {
    InstrumentShellTest::SetUp();
    if (HasFatalFailure()) return;
    PowerOn();
  }
  static void ResetSlots() {
    for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
      g_abSelfTestRun[i] = false;
      g_abSelfTestPassed[i] = true;
      g_alSelfTestError[i] = 0;
      g_alSelfTestFailStep[i] = 0;
    }
  }
  static std::string StepOf(int slot) { return plat::WideToUtf8(POST_StepName(g_alSelfTestFailStep[slot])); }
};

TEST_F(SelfTestEdges, BufferBatteryAtItsLimitPassesAndBelowFailsOnceInTheTracePerBuild) {
  g_bLITHIUM_BATTERY_BUILD_IN = true;
  const struct {
    const char* volts;
    bool passes;
  } cases[] = {{"2.3", true}, {"2.29", false}, {"3.0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volts);
    Set("Battery.Lithium", c.volts);
    ASSERT_EQ(POST_Run(), RC_OK);  // the stop flag is clear in the factory parameters
    sSELFTEST_TABLE table{};
    const size_t traceBefore = Trace().size();
    EXPECT_EQ(POST_BuildResultTable(&table), c.passes ? RC_OK : RC_DEVICE);
    const sSELFTEST_ENTRY* hw = EntryNamed(table, "Hardware Check:");
    ASSERT_NE(hw, nullptr);
    const std::string line = "Self Test: Hardware Check:  (Error 422) in Step <Buffer Battery>";
    if (c.passes) {
      EXPECT_EQ(Narrow(hw->State), "OK");
      EXPECT_EQ(hw->lError, 0);
      EXPECT_EQ(Count(Trace().substr(traceBefore), "Self Test:"), 0);
      continue;
    }
    EXPECT_EQ(Narrow(hw->State), "ERROR");
    EXPECT_EQ(Narrow(hw->Step), "Buffer Battery");
    EXPECT_EQ(hw->lError, RC_BATTERY_LOW);
    EXPECT_EQ(Narrow(hw->Comment), "Please contact service");
    // One line per build, naming only the failed slot.
    EXPECT_EQ(Count(Trace().substr(traceBefore), "Self Test:"), 1);
    EXPECT_EQ(Count(Trace().substr(traceBefore), line), 1);
    POST_BuildResultTable(&table);
    EXPECT_EQ(Count(Trace().substr(traceBefore), line), 2);
  }
}

TEST_F(SelfTestEdges, MainBatteryNeedsMoreThanFivePercentUnlessOnExternalPower) {
  ASSERT_EQ(HWD_Init(), RC_OK);  // the self test has opened the pins and the ADC by now
  UseSimpleBatteryCurve();
  // The capacity model reads levels 0, 5, 10, 20, ...: 10 % is the lowest
  // level above the limit.
  const struct {
    bool charger;
    int percent;
    eReturnCode result;
    int32_t error;
    const char* step;
  } cases[] = {
      {false, 5, RC_GENERAL, RC_BATTERY_LOW, "Low Battery"},
      {false, 10, RC_OK, 0, "Ready"},
      {true, 5, RC_OK, 0, "Ready"},
      {true, 0, RC_OK, 0, "Ready"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.percent) + (c.charger ? " % on external power" : " %"));
    ResetSlots();
    g_awstrSelfTestComment[SLOT_BATTERY][0] = u'\0';
    Set("Charger.Connected", c.charger ? "1" : "0");
    Set("Battery.Voltage", c.percent == 0 ? "5.0" : VoltsFor(c.percent));
    EXPECT_EQ(POST_CheckBattery(), c.result);
    EXPECT_TRUE(g_abSelfTestRun[SLOT_BATTERY]);
    EXPECT_EQ(g_alSelfTestError[SLOT_BATTERY], c.error);
    EXPECT_EQ(StepOf(SLOT_BATTERY), c.step);
    if (c.charger) EXPECT_EQ(Narrow(g_awstrSelfTestComment[SLOT_BATTERY]), "External Power");
  }
}

TEST_F(SelfTestEdges, FlashCommentIsTheTruncatedFreePercentage) {
  // Block size 1: every byte counts, so the volume can be made exactly
  // k parts free of n.
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 1ull << 30, 1));
  const struct {
    uint64_t freeParts, parts;
    const char* comment;
  } cases[] = {{1, 4, "Free: 25 %"}, {1, 3, "Free: 33 %"}, {2, 3, "Free: 66 %"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    plat::fs::DeleteFile(u"\\NAND Flash\\pad.bin");
    plat::fs::SpaceInfo space;
    ASSERT_TRUE(plat::fs::GetDiskFreeSpace(u"\\NAND Flash\\", &space));
    uint64_t used = space.totalBytes - space.totalFreeBytes;
    const uint64_t usedParts = c.parts - c.freeParts;
    const uint64_t pad = (usedParts - used % usedParts) % usedParts + usedParts;  // never an empty file
    {
      auto file = plat::fs::File::Open(u"\\NAND Flash\\pad.bin", plat::fs::kWrite,
                                       plat::fs::Disposition::CreateAlways);
      ASSERT_TRUE(file);
      const std::string bytes(pad, 'x');
      uint32_t written = 0;
      ASSERT_TRUE(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
    }
    used += pad;
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", used / usedParts * c.parts, 1));
    ASSERT_EQ(POST_CheckFlash(), RC_OK);
    EXPECT_EQ(Narrow(g_awstrSelfTestComment[SLOT_FLASH]), c.comment);
  }
}

// A store that counts more in use than its files take (a rebuilt series
// index counts at its full size) must not make more than all of the flash
// free.
TEST_F(SelfTestEdges, FlashCommentNeverPassesAHundredPercent) {
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  {
    std::lock_guard guard(pcDataLogger->Lock());
    ASSERT_NE(pcDataLogger->Toc(), nullptr);
    pcDataLogger->Toc()->header.bytesInUse = 0x7FFFFFFF;
    pcDataLogger->Toc()->dirty = true;
  }
  ASSERT_EQ(DL_CloseStores(), RC_OK);
  ASSERT_EQ(POST_CheckFlash(), RC_OK);
  EXPECT_EQ(Narrow(g_awstrSelfTestComment[SLOT_FLASH]), "Free: 100 %");
}

TEST_F(SelfTestEdges, OnlyTheLockPatternsFAndDPassTheRfBoard) {
  const struct {
    const char* rf;     // [RF] overrides of the lock lines
    const char* trace;  // "" when the board passes
  } cases[] = {
      {"", ""},
      {"Pll2=locked", "Error PLL locked BandC 0xF"},
      {"Pll2=unlocked", "Error PLL locked BandB 0xD"},
      {"Pll1=unlocked", "Error PLL locked BandB 0xE"},
      {"Pll5=locked", "Error PLL locked BandB 0x1F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rf);
    PowerOn(std::string("[RF]\n") + c.rf + "\n");
    ResetSlots();
    const size_t traceBefore = Trace().size();
    const eReturnCode rc = POST_CheckHardware();
    const std::string trace = Trace().substr(traceBefore);
    if (!*c.trace) {
      EXPECT_EQ(rc, RC_OK) << StepOf(SLOT_HARDWARE) << "\n" << trace;
      EXPECT_EQ(Count(trace, "Error PLL"), 0);
      continue;
    }
    EXPECT_EQ(rc, RC_GENERAL);
    EXPECT_EQ(g_alSelfTestError[SLOT_HARDWARE], RC_GENERAL);
    EXPECT_EQ(StepOf(SLOT_HARDWARE), "RF Function");
    EXPECT_EQ(Count(trace, std::string(c.trace) + "\r\n"), 1) << trace;
    EXPECT_EQ(Count(trace, "Error PLL"), 1) << trace;
  }
}

TEST_F(SelfTestEdges, ConsoleShowsTheFpgaLabelWithoutOkWhenTheDownloadIsOff) {
  g_bULMIXSHELL_GUI_ON = false;
  const struct {
    bool download;
    const char* expected;
  } cases[] = {
      {true, "\n\r   FPGA Download    ok  ("},
      {false, "\n\r   FPGA Download    \n\r   RF board Test    ok  ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.download);
    // Without a download the FPGA must already hold its program.
    PowerOn(c.download ? "" : "[FPGA]\nLoaded=1\n");
    g_bULMIXSHELL_GUI_ON = false;
    g_bEXECUTE_FPGA_DOWNLOAD = c.download;
    ResetSlots();
    ::testing::internal::CaptureStdout();
    const eReturnCode rc = POST_CheckHardware();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, RC_OK) << StepOf(SLOT_HARDWARE) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_NE(out.find("\n\r   FPGA Test        ok  ("), std::string::npos) << out;
  }
}

TEST_F(SelfTestEdges, SwitchedOffChecksLeaveTheirSlotsOutOfTheTable) {
  const std::vector<std::string> all = {
      "Operating System:", "Hardware Check:", "Memory Check:", "Data Logger:", "Flash Check:", "Battery:"};
  const struct {
    bool mainBattery;
    bool dataLogger;
    const char* missing;  // "" when all six are run
  } cases[] = {{true, true, ""}, {false, true, "Battery:"}, {true, false, "Data Logger:"}};
  int versionIndex = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    g_bMAIN_BATTERY_BUILD_IN = c.mainBattery;
    // A template with a higher version replaces the device's functionality copy.
    std::ofstream(root_ / "fs" / "Windows" / "OptionsKMW.ini", std::ios::trunc)
        << "[info]\nVersionIndex=" << ++versionIndex << "\ntemporary=false\nbModeSpectrum=true\n"
        << "bDataLoggerActivated=" << (c.dataLogger ? "true" : "false") << "\n";
    ASSERT_EQ(POST_Run(), RC_OK);
    sSELFTEST_TABLE table{};
    EXPECT_EQ(POST_BuildResultTable(&table), RC_OK);
    std::vector<std::string> expected;
    for (const std::string& name : all)
      if (name != c.missing) expected.push_back(name);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < table.ulCount; ++i) {
      names.push_back(Narrow(table.asEntry[i].Name));
      EXPECT_EQ(Narrow(table.asEntry[i].State), "OK") << names.back();
    }
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(POST_AllPassed());
    // The stores were opened for the check and are closed again.
    EXPECT_TRUE(pcDataLogger == nullptr || pcDataLogger->Toc() == nullptr);
  }
}

}  // namespace
