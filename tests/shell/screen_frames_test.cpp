// The frames of the shell's screens compared with their reference images:
// the start screen in the states of its cycle with its softkeys, passed and
// failed rows of every slot, the battery warning box, Pause, Service,
// Restart and Debug mode; the maintenance screen with each of its boxes and
// the reorganisation's progress; the shutdown screen during the clean-up of
// each store and after another process's window covered it.
#include "platform/fs/fs.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/golden_frame.h"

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

// Each state as the user reaches it; the golden is taken at its end.
class GoldenScreens : public ScreenFramesTest {
 public:
  void Passed() {
    Pump(60);
    Comments();
    BootRunsSelfTest(true);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  }
  void FailedAndStopped() {
    g_bSTOP_AT_SELFTEST_ERROR = true;
    Pump(60);
    Comments();
    FailSlot(SLOT_HARDWARE, 407, STEP_RF_FUNCTION);
    BootRunsSelfTest(false);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  }

  // State 1: the live steps, the progress bar at 40 % and the data logger's
  // reorganisation percentage.
  void SelfTestRunning() {
    Pump(60);
    ASSERT_TRUE(PumpUntil([] { return g_bBootGo.load(); }));
    g_bBootGo = false;
    g_usSelfTestPhase = 2;
    g_ulSelfTestPercent = 40;
    g_ulSelfTestItemPercent = 40;
    Pump(400);
    ASSERT_EQ(g_lStartScreenState.load(), 1);
  }
  // States 3 to 6 with failed rows: without the stop flag the firmware is
  // started anyway.
  void FailedButStarted() {
    g_bSTOP_AT_SELFTEST_ERROR = false;
    Pump(60);
    Comments();
    FailSlot(SLOT_DATALOGGER, 431, STEP_REORG_DATA);
    BootRunsSelfTest(false);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  }
  // States 2, 4, 5: a failed row for every slot, the battery's as the
  // warning box, and the Service softkey.
  void EverySlotFailed() {
    g_bSTOP_AT_SELFTEST_ERROR = true;
    Pump(60);
    FailSlot(SLOT_OS, 408, STEP_INIT);
    FailSlot(SLOT_HARDWARE, 419, STEP_FPGA_DOWNLOAD);
    FailSlot(SLOT_MEMORY, 408, STEP_GET_MEMORY_STATE);
    FailSlot(SLOT_DATALOGGER, 431, STEP_REORG_DATA);
    FailSlot(SLOT_FLASH, 408, STEP_FLASH_NOT_FOUND);
    FailSlot(SLOT_BATTERY, 422, STEP_LOW_BATTERY);
    BootRunsSelfTest(false);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  }
  // Only the battery failed: the warning box over passed rows.
  void BatteryWarning() {
    g_bSTOP_AT_SELFTEST_ERROR = true;
    Pump(60);
    Comments();
    FailSlot(SLOT_BATTERY, 422, STEP_LOW_BATTERY);
    BootRunsSelfTest(false);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  }
  // Pause during the self test: stopped by the user, Service offered.
  void Paused() {
    Pump(60);
    ASSERT_TRUE(PumpUntil([] { return g_bBootGo.load(); }));
    Key(VK_F1 + 7);
    Comments();
    BootRunsSelfTest(true);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  }
  // Restart after a failed test: the rows cleared, the self test again.
  void Restarted() {
    FailedAndStopped();
    Key(VK_F1 + 10);
    Pump(400);
    ASSERT_EQ(g_lStartScreenState.load(), 1);
  }
  void DebugMode() {
    g_eAppMode = APPMODE_DEBUG;
    Passed();
    Pump(1000);
    g_eAppMode = APPMODE_NORMAL;
  }
  void Maintenance() {
    FailedAndStopped();
    Key(VK_F1 + 8);
    ASSERT_EQ(CurrentScreenId(), kSCREEN_MAINTENANCE);
  }
  void FactorySetupBox() {
    Maintenance();
    Key(VK_F1 + 7);
  }
  void ReorgDoneBox() {
    Maintenance();
    Key(VK_F1 + 8);
  }
  void Shutdown(void (*progress)(uint32_t, uint32_t), uint32_t percent, uint32_t remaining) {
    Passed();
    ASSERT_TRUE(PostMessage(main_, g_uShutdownMessage, 0, 0));
    Pump(10);
    if (progress) progress(percent, remaining);
    Pump(200);
    ASSERT_EQ(CurrentScreenId(), kSCREEN_SHUTDOWN);
  }
  void ShutdownBeforeTheCleanUp() { Shutdown(nullptr, 0, 0); }
  void ShutdownScreenshots() { Shutdown(BOOT_CleanupProgress1, 25, 9); }
  void ShutdownDatasets() { Shutdown(BOOT_CleanupProgress2, 70, 3); }
  void ShutdownDemodWaves() { Shutdown(BOOT_CleanupProgress3, 100, 0); }
  // A full-screen window of another program (the firmware's) over the start
  // screen goes away: everything it uncovered paints again, under the
  // shutdown screen's new texts.
  void ShutdownAfterTheFirmware() {
    Passed();
    static bool registered = [] {
      WNDCLASS wc;
      wc.lpfnWndProc = &DefWindowProc;
      wc.hbrBackground = CreateSolidBrush(RGB(0x10, 0x24, 0x3C));
      wc.lpszClassName = u"GoldenCover";
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND cover = CreateWindowEx(0, u"GoldenCover", u"", WS_POPUP | WS_VISIBLE, 0, 0, g_nDISPLAY_WIDTH,
                                g_nDISPLAY_HEIGHT, 0, 0, nullptr, nullptr);
    ASSERT_NE(cover, 0u);
    Pump(10);
    ASSERT_TRUE(PostMessage(main_, g_uShutdownMessage, 0, 0));
    DestroyWindow(cover);
    Pump(10);
    BOOT_CleanupProgress1(100, 0);
    Pump(200);
  }
};

struct GoldenCase {
  const char* name;
  void (GoldenScreens::*reach)();
};

class GoldenScreenTest : public GoldenScreens, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenScreenTest, FrameMatchesItsReference) {
  (this->*GetParam().reach)();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(golden::MatchesGolden(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    States, GoldenScreenTest,
    ::testing::Values(GoldenCase{"start_screen_1_self_test_running", &GoldenScreens::SelfTestRunning},
                      GoldenCase{"start_screen_6_failed_firmware_started", &GoldenScreens::FailedButStarted},
                      GoldenCase{"start_screen_5_every_slot_failed", &GoldenScreens::EverySlotFailed},
                      GoldenCase{"start_screen_5_battery_warning", &GoldenScreens::BatteryWarning},
                      GoldenCase{"start_screen_5_paused", &GoldenScreens::Paused},
                      GoldenCase{"start_screen_1_after_restart", &GoldenScreens::Restarted},
                      GoldenCase{"start_screen_5_debug_mode", &GoldenScreens::DebugMode},
                      GoldenCase{"maintenance_screen", &GoldenScreens::Maintenance},
                      GoldenCase{"maintenance_factory_setup", &GoldenScreens::FactorySetupBox},
                      GoldenCase{"maintenance_reorg_done", &GoldenScreens::ReorgDoneBox},
                      GoldenCase{"shutdown_before_cleanup", &GoldenScreens::ShutdownBeforeTheCleanUp},
                      GoldenCase{"shutdown_cleanup_screenshots", &GoldenScreens::ShutdownScreenshots},
                      GoldenCase{"shutdown_cleanup_datasets", &GoldenScreens::ShutdownDatasets},
                      GoldenCase{"shutdown_cleanup_demod_waves", &GoldenScreens::ShutdownDemodWaves},
                      GoldenCase{"shutdown_after_firmware", &GoldenScreens::ShutdownAfterTheFirmware}),
    [](const auto& info) { return std::string(info.param.name); });

// The reorganisation's progress, as the box shows it while the screenshot
// store is rebuilt: taken when the rebuilt store writes its table of
// contents, with the percentage reached.
TEST_F(GoldenScreens, MaintenanceReorgProgress) {
  Maintenance();
  bool taken = false;
  ::testing::AssertionResult matched = ::testing::AssertionFailure() << "no TOC written";
  plat::fs::SetWriteHook([&](uint64_t, WStringView path) {
    if (taken || path.find(u"ScreenShots") == WStringView::npos || path.find(u"TOC") == WStringView::npos)
      return;
    taken = true;
    matched = golden::MatchesGolden("maintenance_reorg_progress");
  });
  Key(VK_F1 + 8);
  plat::fs::SetWriteHook({});
  EXPECT_TRUE(matched);
}

}  // namespace
