// The main frames of the shell's screens compared with their reference
// images: a healthy start, a failed self test, the maintenance screen and
// the shutdown screen during the clean-up.
#include "tests/shell/golden_frame.h"
#include "tests/shell/window_fixture.h"

using namespace plat;

namespace {

class ScreenFramesTest : public ShellWindowTest {
 protected:
  // SetUp clears the comment of each slot and BootRunsSelfTest sets only flags and progress, so
  // without this call both comments would be missing from the frame.
  void Comments() {
    Comment(SLOT_OS, u"CE 6.00 R3 (Build 2011.08)");
    Comment(SLOT_FLASH, u"Free: 87 %");
  }
};

TEST_F(ScreenFramesTest, HealthyStartScreen) {
  Pump(60);
  Comments();
  BootRunsSelfTest(true);
  // A passed self test takes the start screen to state 6, an aborted one to state 5. PumpUntil
  // gives up after 30 s of instrument time.
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  EXPECT_TRUE(golden::MatchesGolden("start_screen_healthy"));
  // The compare sees a changed text.
  Start()->SetStatus(u"Starting Firmware not successful");
  // Guards the match above against too wide a tolerance: one changed status line must already
  // differ by more than kPixelsAllowed.
  EXPECT_GT(golden::DifferingPixels(
                golden::Grab(),
                [] {
                  golden::Frame f;
                  golden::Load(std::filesystem::path(ULMIX_SHELL_GOLDEN_DIR) / "start_screen_healthy.png",
                               &f);
                  return f;
                }(),
                nullptr),
            golden::kPixelsAllowed);
}

TEST_F(ScreenFramesTest, FailedStartScreen) {
  g_bSTOP_AT_SELFTEST_ERROR = true;
  Pump(60);
  Comments();
  // The failures can be set before the run because BootRunsSelfTest marks the slots as run but
  // leaves their passed flags, errors and steps alone.
  FailSlot(SLOT_HARDWARE, 407, STEP_RF_FUNCTION);
  FailSlot(SLOT_BATTERY, 422, STEP_LOW_BATTERY);
  BootRunsSelfTest(false);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  EXPECT_TRUE(golden::MatchesGolden("start_screen_failed"));
}

TEST_F(ScreenFramesTest, MaintenanceScreenWithSystemInfo) {
  g_bSTOP_AT_SELFTEST_ERROR = true;
  Pump(60);
  FailSlot(SLOT_HARDWARE, 407, STEP_RF_FUNCTION);
  BootRunsSelfTest(false);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  // Key drains the queue before it returns, so the new screen can be checked at once. The second
  // key is meant for that screen, hence the ASSERT between them.
  Key(VK_F1 + 8);
  ASSERT_EQ(CurrentScreenId(), kSCREEN_MAINTENANCE);
  Key(VK_F1 + 6);
  EXPECT_TRUE(golden::MatchesGolden("maintenance_system_info"));
}

TEST_F(ScreenFramesTest, ShutdownScreenDuringCleanUp) {
  Pump(60);
  BootRunsSelfTest(true);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  // The message is only queued here. The short Pump handles it before the clean-up progress is
  // set.
  ASSERT_TRUE(PostMessage(main_, g_uShutdownMessage, 0, 0));
  Pump(10);
  BOOT_CleanupProgress2(40, 7);
  Pump(200);
  EXPECT_TRUE(golden::MatchesGolden("shutdown_cleanup"));
}

}  // namespace
