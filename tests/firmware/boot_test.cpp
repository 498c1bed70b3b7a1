// The real firmware through `ulmix run`: the shell starts FirmwareMain, the
// modules quit or restart on their scenario keys, the firmware ends and the
// instrument switches off. Checked from the console, the boot report and
// the modules' journal (DIR/hw/modules.log).
#include <tuple>

#include "tests/e2e/boot_fixture.h"
#include "tests/support/golden_frame.h"

namespace {

class FirmwareBootTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc)
        << "\\Windows\\FirmwareMain.exe\r\n";
  }
  // The instrument time (ms) of the first journal line holding what, from
  // position from on; -1 when there is none.
  static long TimeOf(const std::string& journal, const std::string& what, size_t from = 0) {
    const size_t at = journal.find(what, from);
    if (at == std::string::npos) return -1;
    const size_t newline = journal.rfind('\n', at);
    const size_t line = newline == std::string::npos ? 0 : newline + 1;
    if (journal.compare(line, 2, "t=") != 0) return -1;
    return std::stol(journal.substr(line + 2));
  }
  // A boot that may run a minute of instrument time (at speed max).
  Run LongBoot(const std::string& scenario) {
    std::ofstream(root_ / "scenario-test.ini") << scenario;
    return Ulmix("run --console --timeout 120 --speed max --root " + root_.string() + " --scenario " +
                 (root_ / "scenario-test.ini").string());
  }
  std::string ModulesJournal() const {
    std::ifstream in(root_ / "hw" / "modules.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(FirmwareBootTest, HealthyRunQuitsAfterTheSetTimeAndSwitchesOff) {
  const Run r = Boot("[Modules]\nquit_after_ms=2000\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, "\n\r\n\r  Starting Firmware  ok"), 1) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
  const std::string j = ModulesJournal();
  for (const char* line :
       {"DC_Init(false)", "MRT_Init", "RCS_Init", "GUI_Init", "thread DC running", "thread MRT running",
        "thread MC running", "thread GUI running", "quit (quit timer)", "checker stop set", "RCS_Deinit",
        "MRT_Release", "DC_Release"})
    EXPECT_NE(j.find(line), std::string::npos) << line << "\n" << j;
  // Released only after every thread (the checker's stop came last) ended.
  EXPECT_LT(j.find("checker stop set"), j.find("RCS_Deinit")) << j;
}

TEST_F(FirmwareBootTest, NoGuiRunsFourThreads) {
  const Run r = Boot("[Modules]\nquit_after_ms=1000\n[Parameters]\ng_bNO_GUI=true\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string j = ModulesJournal();
  EXPECT_EQ(j.find("GUI_Init"), std::string::npos) << j;
  EXPECT_EQ(j.find("thread GUI running"), std::string::npos) << j;
  EXPECT_NE(j.find("DC_Release"), std::string::npos) << j;
}

TEST_F(FirmwareBootTest, ARestartRequestedTwiceGivesThreeStarts) {
  const Run r = Boot("[Modules]\nquit_after_ms=1000\nrestart_count=2\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, "\n\r\n\r  Starting Firmware  ok"), 3) << r.out;
  EXPECT_EQ(Count(r.out, "\n\r\n\r  Self Test Info:"), 1) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
  const std::string j = ModulesJournal();
  EXPECT_EQ(Count(j, "DC_Release"), 3) << j;
  EXPECT_NE(j.find("start=3"), std::string::npos) << j;
}

TEST_F(FirmwareBootTest, AccessoriesPluggedAndUnpluggedReachTheModulesInCommandBlocks) {
  const Run r = Boot(
      "[Modules]\nquit_after_ms=6500\n"
      "[At 1500]\nDirAntenna.Plugged=1\nAccessory.Cable=1\n"
      "[At 4000]\nDirAntenna.Plugged=0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string j = ModulesJournal();
  const size_t plugged = j.find("RTDBSend_NewDirAntenna_Cmd");
  ASSERT_NE(plugged, std::string::npos) << j;
  EXPECT_NE(j.find("RTDBSend_NewAutoCable_Cmd"), std::string::npos) << j;
  const size_t unplugged = j.find("RTDBSend_NoAutoAntenna_Cmd", plugged);
  ASSERT_NE(unplugged, std::string::npos) << j;
  // Every command inside a block.
  EXPECT_LT(j.rfind("RTDBSend_StartBlock_Cmd", plugged), plugged) << j;
  EXPECT_GT(j.find("RTDBSend_EndBlock_Cmd", unplugged), unplugged) << j;
  EXPECT_EQ(Count(j, "RTDBSend_StartBlock_Cmd"), Count(j, "RTDBSend_EndBlock_Cmd")) << j;
  EXPECT_EQ(Count(j, "RTDBSend_NewDirAntenna_Cmd"), 1) << j;
}

struct BatteryCase {
  const char* what;
  const char* scenario;
  bool firmwareQuits;
  long countdownMs;  // from the recording stop to the quit
};

class BatteryBootTest : public FirmwareBootTest, public ::testing::WithParamInterface<BatteryCase> {};

// Long battery scenarios in instrument time (--speed max): the countdown's
// 11 or 31 one-second checks pass in a fraction of a second of wall time.
TEST_P(BatteryBootTest, LowBatteryStopsTheRecordingAndQuitsUnlessTheChargerComes) {
  const BatteryCase& c = GetParam();
  const Run r =
      LongBoot(std::string("[Modules]\nwarning_voltage=7.0\ncritical_voltage=6.5\ncritical_duration_s=0\n"
                           "cs_running=1\nquit_after_ms=60000\n") +
               c.scenario);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
  const std::string j = ModulesJournal();
  const long stop = TimeOf(j, "RTDBSend_CSStop_Cmd");
  ASSERT_GE(stop, 0) << j;
  const long quit = TimeOf(j, "RTDBSend_QuitCmd");
  if (c.firmwareQuits) {
    ASSERT_GE(quit, 0) << j;
    EXPECT_GE(quit - stop, c.countdownMs) << j;
    EXPECT_LT(quit - stop, c.countdownMs + 200) << j;
  } else {
    EXPECT_EQ(quit, -1) << j;
    EXPECT_NE(j.find("quit (quit timer)"), std::string::npos) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatteryBootTest,
    ::testing::Values(BatteryCase{"BelowTheWarningVoltage", "[Battery]\nVoltage=6.8\n", true, 31300},
                      BatteryCase{"BelowTheCriticalVoltage", "[Battery]\nVoltage=6.2\n", true, 11300},
                      BatteryCase{"ChargerConnectedDuringTheCountdown",
                                  "[Battery]\nVoltage=6.8\n[At 15000]\nCharger.Connected=1\n", false, 0},
                      // Given from power-on, before the checker's set-up clears
                      // the battery flags: it holds all the same.
                      BatteryCase{"CountdownStopFromPowerOn", "countdown_stop=1\n[Battery]\nVoltage=6.8\n",
                                  false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// The storage clean-up while the firmware runs: with 10 of 12 data-logger
// records and 5 of 6 demodulation-wave records marked, the checker's
// clean-up entry (every 5 s of checker time, in the rotation data logger,
// demodulation wave, data logger) removes 3 marked records a turn. Each row
// quits the firmware between two turns; the battery (7.2 V) is below the
// shell's clean-up limit, so the shell's purge after the firmware removes
// nothing and the stores show the firmware's work alone.
TEST_F(FirmwareBootTest, TheCheckerRemovesThreeMarkedRecordsPerCleanupTurn) {
  struct Row {
    long quitAfterMs;  // from the modules' start; the checker's first turn is ~6 s later
    int dataLoggerMarked, demodWaveMarked;
  };
  for (const char* fill :
       {"datalogger fill --records 12 --marked 10", "demodwave fill --records 6 --marked 5"}) {
    const Run r = Ulmix("store --root " + root_.string() + " " + fill);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  const std::filesystem::path fresh = root_.string() + "-fresh";
  std::filesystem::copy(root_, fresh, std::filesystem::copy_options::recursive);
  for (const Row& row : {Row{3500, 10, 5}, Row{8500, 7, 5}, Row{13500, 7, 2}, Row{18500, 4, 2},
                         Row{23500, 1, 2}, Row{28500, 1, 0}, Row{33500, 0, 0}}) {
    SCOPED_TRACE(row.quitAfterMs);
    std::filesystem::remove_all(root_);
    std::filesystem::copy(fresh, root_, std::filesystem::copy_options::recursive);
    const Run r = LongBoot("[Modules]\nquit_after_ms=" + std::to_string(row.quitAfterMs) +
                           "\n[Battery]\nVoltage=7.2\n");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
    for (const auto& [store, dir, marked, valid] :
         {std::tuple{"datalogger", "DataLogger", row.dataLoggerMarked, 2},
          std::tuple{"demodwave", "DemodWave", row.demodWaveMarked, 1}}) {
      SCOPED_TRACE(store);
      int files = 0;  // one file a record, of those left on the flash
      for (const auto& e : std::filesystem::recursive_directory_iterator(root_ / "fs" / "NAND Flash" / dir))
        files += e.is_regular_file() && e.path().parent_path().filename() == "0000";
      EXPECT_EQ(files, marked + valid);
      // The TOC the firmware saved when it closed the stores, and the files.
      const Run check = Ulmix("store --root " + root_.string() + " " + store + " check");
      EXPECT_EQ(check.status, 0) << check.out;
      const Run list = Ulmix("store --root " + root_.string() + " " + store + " list");
      ASSERT_EQ(list.status, 0) << list.out;
      EXPECT_EQ(Count(list.out, "state=marked"), marked) << list.out;
      EXPECT_EQ(Count(list.out, "state=valid"), valid) << list.out;
      const Run verify = Ulmix("store --root " + root_.string() + " " + store + " verify");
      EXPECT_EQ(verify.status, 0) << verify.out;
    }
  }
  std::filesystem::remove_all(fresh);
}

// An erased CPU-module EEPROM: the battery-type record is invalid, which
// delivers the default type, so the firmware screen shows the charge of the
// fitted battery, exactly as on the factory-fresh instrument (its reference
// frame), not 0 %.
TEST_F(FirmwareBootTest, AnErasedEepromStillShowsTheBatteryCharge) {
  const Run erase = Ulmix("eeprom --root " + root_.string() + " erase");
  ASSERT_EQ(erase.status, 0) << erase.out;
  const Run r = Ulmix("run --speed max --timeout 20 --keys 3000:F1 --root " + root_.string() + " --frames " +
                      (root_ / "frames").string());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("quit (softkey Quit)"), std::string::npos) << r.out;
  // The firmware screen: the last frame before its Quit.
  std::filesystem::path last;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "frames"))
    if (std::stoul(e.path().stem().string()) < 3000 && e.path() > last) last = e.path();
  ASSERT_FALSE(last.empty()) << r.out;
  golden::Frame frame;
  ASSERT_TRUE(golden::Load(last, &frame)) << last;
  EXPECT_TRUE(golden::FrameMatchesGolden(frame, ULMIX_MODULES_GOLDEN_DIR, "firmware_screen_factory")) << last;
}

}  // namespace
