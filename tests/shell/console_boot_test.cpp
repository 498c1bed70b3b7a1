// The text-console boot in Debug mode, in-process against the virtual
// instrument: the self test runs, the firmware is not started, the console
// says so and holds 5 s, and the shell neither tidies nor switches off.
#include <gtest/gtest.h>

#include "common/global_parameters.h"
#include "datalogger/record_writer.h"
#include "shell/boot.h"
#include "shell/launcher.h"
#include "shell/post.h"
#include "shell/shell_state.h"
#include "tests/shell/instrument_fixture.h"

namespace {

class ConsoleBootTest : public InstrumentShellTest {
 protected:
  void TearDown() override {
    g_eAppMode = APPMODE_NORMAL;
    g_bPowerOffAtEnd = false;
    g_bFirmwareStarted = false;
    InstrumentShellTest::TearDown();
  }
};

TEST_F(ConsoleBootTest, DebugModeHoldsFiveSecondsWithoutFirmwareOrPowerOff) {
  PowerOn();
  // A start file that would work, and a marked record that a clean-up would delete.
  std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc) << "\\Windows\\FW.exe\r\n";
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  uint32_t slot = 0;
  ASSERT_EQ(DL_WriteRecord(*pcScreenShots, {}, &slot), RC_OK);
  ASSERT_EQ(DL_MarkRecord(*pcScreenShots, slot), RC_OK);
  ASSERT_EQ(DL_CloseStores(), RC_OK);

  g_eAppMode = APPMODE_DEBUG;
  g_bPowerOffAtEnd = false;
  g_bFirmwareStarted = true;
  g_sFirmwareProcess = {};

  // The self test's own waits, to tell the console's hold apart.
  uint64_t slept = clock_.TotalSlept();
  POST_Run();
  const uint64_t selfTestMs = clock_.TotalSlept() - slept;

  g_bULMIXSHELL_GUI_ON = false;
  ::testing::internal::CaptureStdout();
  slept = clock_.TotalSlept();
  CONSOLE_Boot();
  const uint64_t bootMs = clock_.TotalSlept() - slept;
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(bootMs - selfTestMs, 5000u) << out;
  EXPECT_NE(out.find("\n\r\n\r  Starting Firmware  \n\r\n\r  Firmware not started (Debug Mode)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Starting Firmware  ok"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "\n\r\n\r  Self Test Info:"), 1) << out;
  EXPECT_FALSE(g_bFirmwareStarted);
  EXPECT_FALSE(g_sFirmwareProcess.process);
  EXPECT_FALSE(g_bPowerOffAtEnd);
  // No clean-up ran: the marked record is still there.
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  {
    std::lock_guard guard(pcScreenShots->Lock());
    ASSERT_NE(pcScreenShots->Toc(), nullptr);
    EXPECT_EQ(pcScreenShots->Toc()->header.marked.Get(), 1u);
  }
  ASSERT_EQ(DL_CloseStores(), RC_OK);
}

}  // namespace
