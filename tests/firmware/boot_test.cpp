// The real firmware through `ulmix run`: the shell starts FirmwareMain, the
// modules quit or restart on their scenario keys, the firmware ends and the
// instrument switches off. Checked from the console, the boot report and
// the modules' journal (DIR/hw/modules.log).
#include "tests/e2e/boot_fixture.h"

namespace {

class FirmwareBootTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc) << "\\Windows\\FirmwareMain.exe\r\n";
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
  for (const char* line : {"DC_Init(false)", "MRT_Init", "RCS_Init", "GUI_Init", "thread DC running",
                           "thread MRT running", "thread MC running", "thread GUI running", "quit (quit timer)",
                           "checker stop set", "RCS_Deinit", "MRT_Release", "DC_Release"})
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

}  // namespace
