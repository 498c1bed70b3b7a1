// Windowed boots through `ulmix run` (headless): the start screen drives
// the boot thread, the firmware gets the main window's handle, and the
// screens' stops keep the instrument on.
#include <fstream>
#include <iterator>
#include <regex>

#include "tests/e2e/boot_fixture.h"

namespace {

class WindowedBootTest : public BootTest {
 protected:
  Run BootFor(const std::string& scenario, int seconds) {
    std::string args = "run --speed max --timeout " + std::to_string(seconds) + " --root " + root_.string();
    if (!scenario.empty()) {
      std::ofstream(root_ / "scenario-test.ini") << scenario;
      args += " --scenario " + (root_ / "scenario-test.ini").string();
    }
    return Ulmix(args);
  }
  std::string Trace() const {
    std::ifstream in(root_ / "fs" / "NAND Flash" / "LogFiles" / "Trace.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(WindowedBootTest, HealthyBootHandsTheWindowToTheFirmwareAndSwitchesOff) {
  const Run r = Boot("", false);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("QTA Command Shell"), std::string::npos) << "no console boot";
  EXPECT_EQ(Count(r.out, " State=\"OK\"(4)"), 6) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 1\n"), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("command line \" ([0-9]+),0,0\" exit code 0"))) << r.out;
  EXPECT_NE(std::stoul(m[1]), 0u) << "the firmware is told the main window";
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
}

TEST_F(WindowedBootTest, RestartCodesRestartTheFirmwareUnderTheSameWindow) {
  const Run r = Boot("[Firmware]\nexit_codes=33,0\n", false);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
}

TEST_F(WindowedBootTest, FailedSlotWithStopFlagWaitsOnTheStartScreen) {
  const Run r = BootFor("[Parameters]\ng_bSTOP_AT_SELFTEST_ERROR=true\n[RF]\nPll1=unlocked\n", 4);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Power-off key: not received"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: timed out"), std::string::npos) << r.out;
  // The start screen's result display writes the failing slot to the trace.
  EXPECT_EQ(Count(Trace(), "Self Test: Hardware Check:  (Error 407) in Step <RF Function>"), 1) << Trace();
}

TEST_F(WindowedBootTest, DebugModeRunsTheSelfTestAndStaysOn) {
  Reg("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"APPMode\"=\"Debug\"\n\"USBMode\"=\"none\"\n");
  const Run r = BootFor("", 4);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Power-off key: not received"), std::string::npos) << r.out;
  // It stays on waiting for its user: at full speed nothing is left to
  // happen, which ends the run at once, naming what waits.
  EXPECT_NE(r.out.find("End: deadlocked"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("waits for the window thread's messages"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("waits for Resume (suspended)"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(root_ / "hw" / "explorer.log"));
}

}  // namespace
