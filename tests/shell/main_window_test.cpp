// The main window and the start screen's handshake with the boot thread,
// checked as sequences of window messages, shell services and start-screen
// states, with the test playing the boot thread.
#include <filesystem>
#include <fstream>
#include <thread>

#include "datalogger/stores.h"
#include "tests/shell/window_fixture.h"
#include "toolkit/key_translation.h"

using namespace plat;

namespace {

// A screen that records what reaches it.
class ProbeScreen : public CScreen {
 public:
  int32_t GetScreenId() override { return 4711; }
  // Counted rather than flagged, so that a test can tell one activation from several.
  void Activate() override { ++activations; }
  void OnKey(int32_t k) override { keys.push_back(k); }
  void OnArrowKey(int32_t scan) override { arrows.push_back(scan); }
  int activations = 0;
  std::vector<int32_t> keys, arrows;
};

// The window measures 810 x 490, while the parts inside share 800 x 480: 714 + 86 across and 436 +
// 44 down. Six softkeys of 119 fill the 714 of the bottom bar.
TEST_F(ShellWindowTest, WindowAndScreenGeometry) {
  RECT r;
  ASSERT_TRUE(GetWindowRect(main_, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, 810);
  EXPECT_EQ(r.bottom - r.top, 490);
  EXPECT_EQ(GetWindowText(main_), u"Ulmix Shell");
  EXPECT_EQ(g_hShellMainWindow.load(), main_);
  EXPECT_NE(g_uShutdownMessage, 0u);
  EXPECT_EQ(g_uShutdownMessage, RegisterWindowMessage(u"ulmixshutdown"));

  Pump(60);
  // The screens are built while messages are pumped, not when the window is created, so the checks
  // on g_sShellGui come after this Pump. The order matters too: the softkeys are set before the
  // start screen is reported as shown.
  EXPECT_EQ(Events(), (Seq{"timer 326", "softkeys", "shown 80001"}));
  ASSERT_TRUE(g_sShellGui.built);
  // Looking up each screen by its own id must give the same object, which also proves that no two
  // screens share an id.
  for (CScreen* s : g_sShellGui.screens) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, SHELL_SelectScreen(s->GetScreenId()));
  }
  // An unknown id falls back to the shutdown screen instead of a null pointer.
  EXPECT_EQ(SHELL_SelectScreen(12345), Shutdown());
  EXPECT_EQ(SHELL_SoftkeyWidth(), 119);

  const CScreen* s = g_sShellGui.current;
  ASSERT_EQ(s, Start());
  EXPECT_EQ((std::vector<int32_t>{s->GetX(), s->GetY(), s->GetWidth(), s->GetHeight()}),
            (std::vector<int32_t>{0, 0, 714, 436}));
  ASSERT_TRUE(GetWindowRect(g_sShellGui.rightBar->GetHwnd(), &r));
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
            (std::vector<int32_t>{714, 0, 86, 480}));
  ASSERT_TRUE(GetWindowRect(g_sShellGui.bottomBar->GetHwnd(), &r));
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
            (std::vector<int32_t>{0, 436, 714, 44}));
  EXPECT_FALSE(g_sShellGui.topTable->IsVisible());
  EXPECT_FALSE(g_sShellGui.bottomTable->IsVisible());
  EXPECT_FALSE(g_sShellGui.helpLine->IsVisible());
  EXPECT_EQ(ButtonText(7), u"Pause");
  EXPECT_EQ(ButtonText(10), u"Restart");
  EXPECT_EQ(ButtonText(8), u"");
  EXPECT_EQ(g_sShellGui.bottomBar->GetButton(0)->GetImage(), Start()->powerIcon);
  EXPECT_NE(Start()->powerIcon, nullptr);
}

// The screen gets what the visible parts leave: with both tables and the help line, 436 - 40 - 60
// - 22 = 314 high from y = 40, so it ends at 354, where the help line begins. Without the bottom
// table it is 374 high and ends at 414, again the top of the help line.
TEST_F(ShellWindowTest, ScreenWithTablesAndHelpLineGetsTheRestOfTheArea) {
  Pump(60);
  ProbeScreen probe;
  probe.showTopTable = 1;
  probe.showBottomTable = 1;
  probe.showHelpLine = 1;
  probe.Create(g_sShellGui.frame->GetHwnd());
  SHELL_ShowScreen(&probe);
  EXPECT_FALSE(Start()->IsVisible());
  EXPECT_EQ((std::vector<int32_t>{probe.GetX(), probe.GetY(), probe.GetWidth(), probe.GetHeight()}),
            (std::vector<int32_t>{0, 40, 714, 436 - 40 - 60 - 22}));
  EXPECT_EQ(probe.activations, 1);
  RECT r;
  ASSERT_TRUE(GetWindowRect(g_sShellGui.helpLine->GetHwnd(), &r));
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
            (std::vector<int32_t>{0, 480 - 66 - 60, 714, 22}));
  EXPECT_TRUE(g_sShellGui.topTable->IsVisible());
  EXPECT_TRUE(g_sShellGui.bottomTable->IsVisible());
  // Without the bottom table the help line moves down to the bars.
  probe.showBottomTable = 0;
  SHELL_ShowScreen(&probe);
  ASSERT_TRUE(GetWindowRect(g_sShellGui.helpLine->GetHwnd(), &r));
  EXPECT_EQ(r.top, 480 - 66);
  EXPECT_EQ(probe.GetHeight(), 436 - 40 - 22);
  // Showing no screen hides the current one and clears the pointer to it, so the local probe can
  // be destroyed without the shell still holding it.
  SHELL_ShowScreen(nullptr);
  EXPECT_EQ(g_sShellGui.current, nullptr);
  EXPECT_FALSE(probe.IsVisible());
}

TEST_F(ShellWindowTest, HealthyStartReleasesTheFirmwareAndFreezesThePicture) {
  Pump(60);
  // Reading the events also empties the list, so the later comparison sees only what happens from
  // here on.
  Events();
  BootRunsSelfTest(true);
  EXPECT_EQ(Start()->progressBar->GetPercent(), 40);
  EXPECT_EQ(Start()->rowStep[SLOT_HARDWARE]->GetText(), POST_PhaseText(SLOT_HARDWARE, 2));
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  // A pass goes through 3 and 7 to 6 and never touches 4 or 5, the states of a failed or stopped
  // start. The cyclic updates stop before state 6 is reported.
  EXPECT_EQ(Events(),
            (Seq{"softkeys", "state 1", "state 2", "state 3", "state 7", "stop cyclic", "state 6"}));
  EXPECT_EQ(Start()->progressBar->GetPercent(), 100);
  EXPECT_EQ(g_ulSelfTestPercent.load(), 100u);
  EXPECT_TRUE(g_bBootGo) << "the boot thread may start the firmware";
  EXPECT_TRUE(g_bFirmwareStarted);
  EXPECT_EQ(Status(), u"Starting Firmware .....");
  for (int i = 0; i < SLOT_BATTERY; ++i) {
    EXPECT_TRUE(Start()->rowIcon[i]->IsVisible()) << i;
    EXPECT_EQ(Start()->rowIcon[i]->GetImage(), Start()->okIcon);
  }
  EXPECT_FALSE(Start()->rowIcon[SLOT_BATTERY]->IsVisible());
  EXPECT_FALSE(Start()->warningBox->IsVisible());
  // Frozen: no more updates, nothing repainted.
  const uint64_t paints = GetPaintMessageCount();
  const uint64_t frames = DisplayFrameChanges();
  Pump(2000);
  EXPECT_EQ(Events(), Seq{});
  EXPECT_EQ(GetPaintMessageCount(), paints);
  EXPECT_EQ(DisplayFrameChanges(), frames);
}

// State 6 has stopped the cyclic updates. The shutdown message must start them again, or the
// progress line would stay empty however often the clean-up reports.
TEST_F(ShellWindowTest, UlmixShutdownWhileStoppedShowsShutdownAndRestartsUpdates) {
  Pump(60);
  BootRunsSelfTest(true);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  Events();
  ASSERT_TRUE(PostMessage(main_, g_uShutdownMessage, 0, 0));
  Pump(10);
  EXPECT_EQ(Events(), (Seq{"UlmixShutdown", "softkeys"}));
  EXPECT_EQ(CurrentScreenId(), kSCREEN_SHUTDOWN);
  EXPECT_FALSE(Start()->IsVisible());
  EXPECT_EQ(Shutdown()->title->GetText(), u"Shutdown");
  EXPECT_EQ(Shutdown()->progressLine->GetWidth(), 714);
  for (int k = 0; k < kSOFTKEY_COUNT; ++k) EXPECT_EQ(ButtonText(k), u"") << k;
  Pump(200);
  EXPECT_EQ(Shutdown()->progressLine->GetText(), u"");
  // The boot thread's clean-up reports.
  BOOT_CleanupProgress1(0, 12);
  Pump(200);
  EXPECT_EQ(Shutdown()->progressLine->GetText(), u"Screenshots to delete  12 (0 %)");
  // The first argument is the percentage and the second the number left, while the text shows them
  // the other way round: (50, 6) reads "6 (50 %)". The Pump after each report gives the screen
  // time to pick it up.
  BOOT_CleanupProgress1(50, 6);
  Pump(200);
  EXPECT_EQ(Shutdown()->progressLine->GetText(), u"Screenshots to delete  6 (50 %)");
  BOOT_CleanupProgress3(25, 3);
  Pump(200);
  EXPECT_EQ(Shutdown()->progressLine->GetText(), u"Demodulation waves to delete  3 (25 %)");
  // The boot thread's end closes the window from its own thread.
  std::thread([] { SHELL_CloseMainWindow(); }).join();
  Pump(10);
  EXPECT_TRUE(quit_);
  EXPECT_FALSE(IsWindow(main_));
  EXPECT_EQ(g_hShellMainWindow.load(), 0u);
  EXPECT_FALSE(g_sShellGui.built);
  EXPECT_EQ(Events(), (Seq{"WM_CLOSE", "WM_DESTROY"}));
}

// A pause does not cut the self test short: it runs to its end and its results are shown, but the
// screen then settles in state 5 instead of releasing the firmware in state 6.
TEST_F(ShellWindowTest, PauseDuringSelfTestStopsAndOffersServiceAndRestart) {
  Pump(60);
  ASSERT_TRUE(PumpUntil([] { return g_bBootGo.load(); }));
  // Softkey k answers to VK_F1 + k, so the index is one less than the number on the key: 8 is F9,
  // and Restart at index 10 is F11.
  Key(VK_F1 + 8);  // F9, Service: not yet available
  EXPECT_FALSE(g_bStopRequested);
  EXPECT_EQ(CurrentScreenId(), kSCREEN_START);
  Key(VK_F1 + 7);  // F8, Pause
  EXPECT_TRUE(g_bStopRequested);
  EXPECT_EQ(Status(), u"Starting stopped by user");
  EXPECT_TRUE(Start()->serviceAllowed);
  BootRunsSelfTest(true);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  Pump(400);
  EXPECT_EQ(Status(), u"Starting stopped by user");
  EXPECT_EQ(ButtonText(7), u"");
  EXPECT_EQ(ButtonText(8), u"Service");
  EXPECT_TRUE(Start()->rowIcon[0]->IsVisible()) << "the test's results are still shown";
  Events();
  // Service opens the maintenance screen; Space and Escape come back.
  Key(VK_F1 + 8);
  EXPECT_EQ(CurrentScreenId(), kSCREEN_MAINTENANCE);
  EXPECT_EQ(ButtonText(6), u"System\nInfo");
  EXPECT_EQ(ButtonText(7), u"Factory\nSetup");
  EXPECT_EQ(ButtonText(8), u"Reorg\nMemory");
  Key(VK_SPACE);
  EXPECT_EQ(CurrentScreenId(), kSCREEN_START);
  // The second way in is by touch and the second way out by Escape. Both round trips must log the
  // same events, each change of screen followed by its new softkeys.
  Touch(8);
  Key(VK_ESCAPE);
  EXPECT_EQ(CurrentScreenId(), kSCREEN_START);
  EXPECT_EQ(Events(), (Seq{"show 80002", "softkeys", "show 80001", "softkeys", "show 80002", "softkeys",
                           "show 80001", "softkeys"}));
  EXPECT_EQ(ButtonText(8), u"Service");
  // Restart: everything again from the start, rows cleared.
  g_lBootState = BOOT_FIRMWARE_PHASE;
  // Restart is allowed here although the boot state is the firmware phase, because the start was
  // paused and no firmware released. The screen returns to state 0 by itself, while the boot
  // thread is only told through g_lBootState.
  Key(VK_F1 + 10);
  EXPECT_EQ(g_lBootState.load(), BOOT_RESET);
  EXPECT_EQ(g_lStartScreenState.load(), 0);
  EXPECT_FALSE(Start()->serviceAllowed);
  g_bStopRequested = false;  // the boot thread's state 0
  // A percentage of 100 left from the first run would count as a finished self test and carry the
  // screen past state 1 at once.
  g_ulSelfTestPercent = 0;
  g_usSelfTestPhase = 0;
  Pump(200);
  EXPECT_EQ(Events(), (Seq{"softkeys", "state 1"}));
  EXPECT_EQ(ButtonText(7), u"Pause");
  EXPECT_EQ(ButtonText(8), u"");
  EXPECT_EQ(Status(), u"");
  for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
    EXPECT_FALSE(Start()->rowIcon[i]->IsVisible());
    EXPECT_EQ(Start()->rowComment[i]->GetText(), u"");
  }
  Pump(200);
  EXPECT_EQ(Start()->rowStep[SLOT_HARDWARE]->GetText(), POST_PhaseText(SLOT_HARDWARE, 0));
  EXPECT_TRUE(g_bBootGo);
}

// With the stop flag set, a failure leads from state 2 through 4 to 5, and neither the firmware
// nor the boot thread is released. Slots without an error keep their own comment and the OK icon,
// as the OS row shows next to the two failed ones.
TEST_F(ShellWindowTest, FailedSelfTestWithStopFlagShowsErrorsAndWaits) {
  g_bSTOP_AT_SELFTEST_ERROR = true;
  Pump(60);
  // The arguments are the slot, the error number and the step; the number turns up in the trace
  // and the step's name in the row.
  FailSlot(SLOT_HARDWARE, 419, STEP_FPGA_DOWNLOAD);
  FailSlot(SLOT_FLASH, 408, STEP_GET_MEMORY_STATE);
  Comment(SLOT_OS, u"CE 6.00 R3 (Build 2011.08)");
  BootRunsSelfTest(false);
  // The events of the self test itself, state 1 among them, are dropped here, so the comparison
  // starts with state 2.
  Events();
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  EXPECT_EQ(Events(), (Seq{"state 2", "state 4", "softkeys", "state 5"}));
  EXPECT_FALSE(g_bFirmwareStarted);
  EXPECT_FALSE(g_bSelfTestAborted) << "the screen clears it";
  for (int slot : {SLOT_HARDWARE, SLOT_FLASH}) {
    EXPECT_EQ(Start()->rowIcon[slot]->GetImage(), Start()->errorIcon);
    EXPECT_TRUE(Start()->rowIcon[slot]->IsVisible());
    EXPECT_EQ(Start()->rowComment[slot]->GetText(), u"Please contact service");
  }
  EXPECT_EQ(Start()->rowStep[SLOT_HARDWARE]->GetText(), POST_StepName(STEP_FPGA_DOWNLOAD));
  EXPECT_EQ(Start()->rowComment[SLOT_OS]->GetText(), u"CE 6.00 R3 (Build 2011.08)");
  EXPECT_EQ(Start()->rowIcon[SLOT_OS]->GetImage(), Start()->okIcon);
  EXPECT_EQ(ButtonText(7), u"");
  EXPECT_EQ(ButtonText(8), u"Service");
  EXPECT_EQ(Status(), u"");
  const std::string trace = Trace();
  // Exactly one line per failed slot: the screen must not log the error again on each cyclic
  // update.
  EXPECT_EQ(Count(trace, "Self Test: Hardware Check:  (Error 419) in Step <"), 1) << trace;
  EXPECT_EQ(Count(trace, "Self Test: Flash Check:  (Error 408) in Step <"), 1) << trace;
  Pump(1000);
  EXPECT_EQ(g_lStartScreenState.load(), 5);
  EXPECT_FALSE(g_bBootGo) << "no firmware start is released";
  // Restart from the failure.
  Touch(10);
  EXPECT_EQ(g_lStartScreenState.load(), 0);
  Pump(200);
  for (int i = 0; i < kSELFTEST_SLOTS; ++i) EXPECT_FALSE(Start()->rowIcon[i]->IsVisible());
  EXPECT_EQ(Start()->rowComment[SLOT_HARDWARE]->GetText(), u"");
  g_bSTOP_AT_SELFTEST_ERROR = false;
}

// The flag alone decides whether a failure stops the start. Without it the screen still reaches
// state 6 and starts the firmware, but the failed row keeps its service note.
TEST_F(ShellWindowTest, FailedSelfTestWithoutStopFlagStartsAnyway) {
  g_bSTOP_AT_SELFTEST_ERROR = false;
  Pump(60);
  FailSlot(SLOT_DATALOGGER, 431, STEP_REORG_DATA);
  BootRunsSelfTest(false);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  EXPECT_TRUE(g_bFirmwareStarted);
  EXPECT_EQ(Status(), u"Starting Firmware .....");
  EXPECT_EQ(Start()->rowComment[SLOT_DATALOGGER]->GetText(), u"Please contact service");
}

TEST_F(ShellWindowTest, PauseAfterStartingFirmwareDoesNotOfferService) {
  Pump(60);
  BootRunsSelfTest(true);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 6; }));
  // The status is emptied first, so the text found after F8 must have been written by that key
  // press and not by the start before it.
  Start()->SetStatus(u"");
  Key(VK_F1 + 7);
  EXPECT_EQ(Status(), u"Starting Firmware .....");
  EXPECT_FALSE(Start()->serviceAllowed);
  Key(VK_F1 + 8);
  EXPECT_EQ(CurrentScreenId(), kSCREEN_START);
  // Nor does Restart pull the boot thread away from the running firmware.
  g_lBootState = BOOT_FIRMWARE_PHASE;
  // The same boot state is turned into BOOT_RESET by Restart after a pause; once the firmware has
  // been released it must stay untouched.
  Key(VK_F1 + 10);
  EXPECT_EQ(g_lBootState.load(), BOOT_FIRMWARE_PHASE);
}

TEST_F(ShellWindowTest, DebugModeStopsBeforeTheFirmware) {
  g_eAppMode = APPMODE_DEBUG;
  Pump(60);
  BootRunsSelfTest(true);
  // State 7 also satisfies this condition, though it is only passed on the way, so the Pump that
  // follows lets the screen settle before the status is read.
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() >= 5; }));
  Pump(1000);
  EXPECT_EQ(Status(), u"Starting stopped (Debug Mode)");
  // The boot thread's state 4 finds Debug mode and starts nothing.
  g_bFirmwareStarted = false;
  Pump(1000);
  EXPECT_EQ(Status(), u"Starting stopped (Debug Mode)");
  g_eAppMode = APPMODE_NORMAL;
}

// The battery has a slot but no row of its own: name, comment and icon stay empty, and the warning
// box reports the failure instead. Service is not offered, and no "Self Test:" line is traced,
// unlike the failures of other slots.
TEST_F(ShellWindowTest, BatteryFailureShowsOnlyTheWarningBox) {
  g_bSTOP_AT_SELFTEST_ERROR = true;
  Pump(60);
  FailSlot(SLOT_BATTERY, 422, STEP_LOW_BATTERY);
  BootRunsSelfTest(false);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  EXPECT_TRUE(Start()->warningBox->IsVisible());
  EXPECT_NE(Start()->warningBox->GetText().find(u"Battery empty"), WString::npos);
  EXPECT_FALSE(Start()->rowIcon[SLOT_BATTERY]->IsVisible());
  EXPECT_EQ(Start()->rowComment[SLOT_BATTERY]->GetText(), u"");
  EXPECT_EQ(Start()->rowName[SLOT_BATTERY]->GetText(), u"");
  EXPECT_FALSE(Start()->serviceAllowed);
  EXPECT_EQ(Count(Trace(), "Self Test:"), 0);
  g_bSTOP_AT_SELFTEST_ERROR = false;
}

// While the self test runs, the rows follow the shared phase and percentages at each update. The
// item percentage appears in the datalogger row only while it is not 0, so 40 reads "40 %" and 0
// clears the text.
TEST_F(ShellWindowTest, LiveStepsShowTheReorganisationPercentage) {
  Pump(60);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 1; }));
  g_usSelfTestPhase = 3;
  g_ulSelfTestItemPercent = 40;
  Pump(200);
  EXPECT_EQ(Start()->rowComment[SLOT_DATALOGGER]->GetText(), u"40 %");
  for (int i = 0; i < SLOT_BATTERY; ++i) EXPECT_EQ(Start()->rowStep[i]->GetText(), POST_PhaseText(i, 3));
  g_ulSelfTestItemPercent = 0;
  // The last value that still counts as running: 99 keeps the screen in state 1.
  g_ulSelfTestPercent = 99;
  Pump(200);
  EXPECT_EQ(Start()->rowComment[SLOT_DATALOGGER]->GetText(), u"");
  EXPECT_EQ(Start()->progressBar->GetPercent(), 99);
  EXPECT_EQ(g_lStartScreenState.load(), 1);
  // A value above 100 is cut to 100 both on the bar and in the global itself, and it ends the self
  // test just as 100 does.
  g_ulSelfTestPercent = 160;
  Pump(200);
  EXPECT_EQ(Start()->progressBar->GetPercent(), 100);
  EXPECT_EQ(g_ulSelfTestPercent.load(), 100u);
  EXPECT_EQ(g_lStartScreenState.load(), 2);
}

// F20 ends the shell from every state of the start screen.
class F20Test : public ShellWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(F20Test, PowersOffAndClosesTheWindow) {
  Pump(60);
  const int target = GetParam();
  // States 0 and 1 come before the self test has ended and need no result. State 6 needs a pass
  // and state 5 a failure, hence the argument.
  if (target >= 2) BootRunsSelfTest(target != 5);
  if (target == 5) {
    // The flag has to be set before the screen judges the result; without it a failed self test
    // goes on to state 6, and state 5 would never come.
    g_bSTOP_AT_SELFTEST_ERROR = true;
    FailSlot(SLOT_OS, 408, STEP_INIT);
  }
  ASSERT_TRUE(PumpUntil([target] { return g_lStartScreenState.load() == target; }));
  Events();
  Key(VK_F20);
  Pump(10);
  EXPECT_TRUE(g_bPowerOffAtEnd);
  EXPECT_TRUE(quit_);
  EXPECT_FALSE(IsWindow(main_));
  EXPECT_EQ(Events(), (Seq{"close main window", "WM_CLOSE", "WM_DESTROY"}));
  g_bSTOP_AT_SELFTEST_ERROR = false;
}

// The two states before a result, the stopped start and the released firmware.
INSTANTIATE_TEST_SUITE_P(States, F20Test, ::testing::Values(0, 1, 5, 6));

// Softkey 0 carries the power icon and does what F20 does on the start screen: it requests
// power-off and ends the message loop.
TEST_F(ShellWindowTest, TouchedPowerSoftkeyEqualsF1) {
  Pump(60);
  Touch(0);
  Pump(10);
  EXPECT_TRUE(g_bPowerOffAtEnd);
  EXPECT_TRUE(quit_);
}

// A softkey's handler runs alike for its function key and for a touch. Keys without a softkey go
// to the current screen, arrows with their scan code and the others as translated codes.
TEST_F(ShellWindowTest, KeysReachTheScreenOrTheSoftkeyHandlers) {
  Pump(60);
  ProbeScreen probe;
  probe.Create(g_sShellGui.frame->GetHwnd());
  SHELL_ShowScreen(&probe);
  std::vector<int> invoked;
  CMemberCallback h2([&](const sCALLBACK_ARGS&, uint32_t) { invoked.push_back(2); });
  CMemberCallback h8([&](const sCALLBACK_ARGS&, uint32_t) { invoked.push_back(8); });
  tSOFTKEY_DEFS defs;
  defs[2].handler = &h2;
  defs[2].label = u"Two";
  // This softkey gets no label and must still answer: the handler alone makes it active.
  defs[8].handler = &h8;
  SHELL_SetSoftkeys(&defs);
  EXPECT_EQ(ButtonText(2), u"Two");

  Key(VK_F1 + 2);
  Touch(2);
  Key(VK_F1 + 8);
  Touch(8);
  Key(VK_F1 + 3);  // no handler
  EXPECT_EQ(invoked, (std::vector<int>{2, 2, 8, 8}));

  g_bSAVE_SCREEN_SHOT_ON_9 = false;
  Key(VK_9);
  Key(VK_UP, 0x48);
  Key(VK_DOWN, 0xD0);  // a scan code above 127 arrives as a negative byte
  Key(VK_SPACE);
  Key(VK_F20);
  Key(0x41);  // no instrument key
  // The codes follow the order of the presses: 9 gives 27, Space gives 12 and F20 gives 32, so 32
  // is not the space character here. F20 reaches the probe without closing the window, which shows
  // that powering off is left to the screen.
  EXPECT_EQ(probe.keys, (std::vector<int32_t>{27, 12, 32}));
  // 0xD0 is 208 and arrives as 208 - 256 = -48; a screen comparing scan codes has to allow for the
  // sign.
  EXPECT_EQ(probe.arrows, (std::vector<int32_t>{0x48, int8_t(0xD0)}));
  Events();
  // With the flag set, 9 is used up by the screenshot and no longer reaches the screen, so the
  // probe still holds three keys.
  g_bSAVE_SCREEN_SHOT_ON_9 = true;
  Key(VK_9);
  EXPECT_EQ(Events(), Seq{"screenshot"});
  EXPECT_EQ(probe.keys.size(), 3u);
  g_bSAVE_SCREEN_SHOT_ON_9 = false;
  // The handlers are locals of this test, so they are taken out of use before they end. The key
  // press that follows adds no fifth call.
  SHELL_SetSoftkeys(nullptr);
  Key(VK_F1 + 2);
  EXPECT_EQ(invoked.size(), 4u);
  SHELL_ShowScreen(nullptr);
}

}  // namespace

namespace {

class MaintenanceTest : public ShellWindowTest {
 protected:
  // The maintenance screen is reached as a user would: Service is offered only once the start has
  // stopped, so a hardware failure with the stop flag set brings the start screen to state 5
  // before F9 is pressed.
  void SetUp() override {
    ShellWindowTest::SetUp();
    g_bSTOP_AT_SELFTEST_ERROR = true;
    Pump(60);
    FailSlot(SLOT_HARDWARE, 407, STEP_RF_FUNCTION);
    BootRunsSelfTest(false);
    ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
    Key(VK_F1 + 8);
    ASSERT_EQ(CurrentScreenId(), kSCREEN_MAINTENANCE);
  }
  std::filesystem::path Config(const char* name) const {
    return root_ / "fs" / "NAND Flash" / "ConfigFiles" / name;
  }
  // The content does not matter, as the tests only look at whether the files exist.
  void CreateSetupFiles() {
    std::filesystem::create_directories(Config("x").parent_path());
    for (const char* f : {"DeviceSetup.ini", "LastPowerDown.ini", "DeviceSetup.dat"})
      std::ofstream(Config(f)) << "x";
  }
  // Gives 0 when all three files were deleted and 3 when none was touched; anything between would
  // mean a partial deletion.
  int SetupFilesLeft() const {
    int n = 0;
    for (const char* f : {"DeviceSetup.ini", "LastPowerDown.ini", "DeviceSetup.dat"})
      n += std::filesystem::exists(Config(f));
    return n;
  }
  CLabel* Box() const { return Maintenance()->textBox; }
};

// The box remembers which action filled it. The same key again hides it, while another key
// replaces the text and counts as a first press. So F7, F8, F7, F8, F8 gives information, setup,
// information, setup with a new deletion, and only then a hidden box, once the information has
// been closed at the start.
TEST_F(MaintenanceTest, EachActionTogglesTheBoxAndFactorySetupDeletesOnEveryFirstPress) {
  Key(VK_F1 + 6);  // System Info
  EXPECT_TRUE(Box()->IsVisible());
  // Searching backwards from position 0 can only match at the very beginning, so this checks how
  // the text starts and not merely what it contains.
  EXPECT_EQ(
      Box()->GetText().rfind(u"\n OSVersion:       CE 6.00 R3 (Build 2011.08)\n BLVersion:        1.07\n", 0),
      0u);
  EXPECT_NE(Box()->GetText().find(u" SerialNo:           100123\n Cal Date:          15.03.26"),
            WString::npos);
  Key(VK_F1 + 6);
  EXPECT_FALSE(Box()->IsVisible());

  CreateSetupFiles();
  Key(VK_F1 + 7);  // Factory Setup
  EXPECT_TRUE(Box()->IsVisible());
  EXPECT_EQ(Box()->GetText(),
            u"\n\n\n\n Your device is set to factory settings\n and a recall of \"Factory Setup\" occur.");
  EXPECT_EQ(SetupFilesLeft(), 0);
  // The files are put back before each further press, so that the count afterwards shows what that
  // one press did.
  CreateSetupFiles();
  Key(VK_F1 + 6);  // switches the box to the information, deletes nothing
  EXPECT_TRUE(Box()->IsVisible());
  EXPECT_NE(Box()->GetText().find(u"OSVersion"), WString::npos);
  EXPECT_EQ(SetupFilesLeft(), 3);
  Key(VK_F1 + 7);  // a first press again: shown, deleted again
  EXPECT_TRUE(Box()->IsVisible());
  EXPECT_EQ(SetupFilesLeft(), 0);
  CreateSetupFiles();
  Key(VK_F1 + 7);  // the second press hides and deletes nothing
  EXPECT_FALSE(Box()->IsVisible());
  EXPECT_EQ(SetupFilesLeft(), 3);
}

TEST_F(MaintenanceTest, ReorgMemoryRebuildsTheStoresAndReportsDone) {
  // The stores are closed before their table of contents is overwritten, so that the next opening
  // reads the damaged file and not what was loaded earlier.
  DL_CloseStores();
  std::ofstream(root_ / "fs" / "NAND Flash" / "ScreenShots" / "TOC.dat", std::ios::trunc) << "garbage";
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  // A result other than zero means damage. This check first proves that the garbage is noticed, as
  // otherwise the clean result after the reorganisation would say nothing.
  ASSERT_TRUE(pcScreenShots->CheckToc()) << "damaged";
  DL_CloseStores();
  Key(VK_F1 + 8);
  EXPECT_TRUE(Box()->IsVisible());
  EXPECT_EQ(Box()->GetText(),
            u"\n\nYour memory will be reorganized!\n\nDatalogger         done\nScreenshots      "
            u"done\n\nReorg memory "
            u"finished!");
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  EXPECT_FALSE(pcScreenShots->CheckToc()) << "rebuilt";
  DL_CloseStores();
  Key(VK_F1 + 8);
  EXPECT_FALSE(Box()->IsVisible());
  // Leaving and coming back forgets what the box showed; the box stays hidden.
  Key(VK_F1 + 6);
  // Escape leaves while the information is still displayed, so a remembered state would be noticed
  // here.
  Key(VK_ESCAPE);
  EXPECT_EQ(CurrentScreenId(), kSCREEN_START);
  EXPECT_FALSE(Maintenance()->infoShown);
}

}  // namespace

namespace {

// Pixels of the row icon that are mainly red and mainly green.
std::pair<int, int> IconColours(int row) {
  int red = 0, green = 0;
  // Rows are 23 pixels apart and the icon is 18 x 18, so row 0 covers y 265 to 282 and row 1
  // covers y 288 to 305.
  for (int y = 265 + 23 * row; y < 265 + 23 * row + 18; ++y)
    for (int x = 310; x < 328; ++x) {
      // A COLORREF holds red in its lowest byte, then green, then blue. Each comparison adds 0 or
      // 1, and since the other two channels must stay below 100, white and light grey count as
      // neither colour.
      const COLORREF c = GetDisplayPixel(x, y);
      const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
      red += r > 150 && g < 100 && b < 100;
      green += g > 120 && r < 100 && b < 100;
    }
  return {red, green};
}

// The pixels on the display are counted instead of asking the icon for its image, so an icon that
// was exchanged or hidden but not repainted is noticed.
TEST_F(ShellWindowTest, RowIconsFollowTheResultAcrossRestarts) {
  g_bSTOP_AT_SELFTEST_ERROR = true;
  Pump(60);
  g_bStopRequested = true;  // Pause, so that Restart is possible after a pass
  BootRunsSelfTest(true);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  auto [red, green] = IconColours(SLOT_HARDWARE);
  EXPECT_EQ(red, 0);
  EXPECT_GT(green, 20);
  Key(VK_F1 + 10);
  g_bStopRequested = false;
  // Cleared as the boot thread would do on a restart; the old percentage would let the screen run
  // past state 1 before the new self test.
  g_ulSelfTestPercent = 0;
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 1; }));
  // The wait ends as soon as the state is reached, so what is still queued is handled before the
  // pixels are read.
  Drain();
  EXPECT_EQ(IconColours(SLOT_HARDWARE), std::make_pair(0, 0)) << "hidden after Restart";
  FailSlot(SLOT_HARDWARE, 407, STEP_RF_FUNCTION);
  BootRunsSelfTest(false);
  ASSERT_TRUE(PumpUntil([] { return g_lStartScreenState.load() == 5; }));
  std::tie(red, green) = IconColours(SLOT_HARDWARE);
  EXPECT_GT(red, 20);
  EXPECT_EQ(green, 0);
}

}  // namespace
