// The firmware screen: what it shows, its softkeys, and keys injected by the
// firmware (the antenna handle's buttons) reaching it in their order.
#include <memory>

#include "modules/firmware_screen.h"
#include "modules/module_threads.h"
#include "modules/rtdb_commands.h"
#include "modules_fixture.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/keys.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"
#include "tests/support/golden_frame.h"

namespace {

// Two ways of testing share this fixture. Some tests fill the runtime database and read
// ScreenContent() or paint a screen on their own thread, others call StartGui() to run the GUI on
// a second thread and send it keys.
class ScreenTest : public ModulesTest {
 protected:
  // The base class comes first because it lays out the device root and resets the runtime database
  // the screen reads.
  void SetUp() override {
    ModulesTest::SetUp();
    ASSERT_TRUE(plat::OpenDisplay(800, 480, "headless"));
  }
  void TearDown() override {
    // gui_ is still set here when a test has not waited for its thread itself. The end is
    // requested before Wait(), which has no timeout, and the thread must be gone before the
    // display it draws on is closed.
    if (gui_) {
      modules::RequestEnd(modules::EndKind::PowerOff, "test end");
      gui_->Wait();
      gui_.reset();
    }
    plat::CloseDisplay();
    ModulesTest::TearDown();
  }
  void StartGui() {
    ASSERT_EQ(GUI_Init(nullptr), RC_OK);
    gui_ = plat::Thread::Create([] { return GUI_MainProc(nullptr); });
    ASSERT_TRUE(gui_);
    // Two stages of up to 400 polls, 5 ms apart: the journal line says the thread runs, but keys
    // can be posted only once a window has the focus.
    for (int i = 0; i < 400 && Find("thread GUI running") < 0; ++i) plat::Sleep(5);
    for (int i = 0; i < 400 && !plat::GetFocus(); ++i) plat::Sleep(5);
    ASSERT_NE(plat::GetFocus(), 0u);
  }
  // Builds the content anew on each call, so it shows the database as it is now. A missing label
  // returns a text naming it, which makes the failed comparison explain itself.
  std::string Value(const std::string& label) {
    for (const modules::ScreenLine& l : modules::ScreenContent())
      if (l.label == label) return l.value;
    return "(no line " + label + ")";
  }
  std::unique_ptr<plat::Thread> gui_;
};

TEST_F(ScreenTest, ShowsTheRuntimeDatabase) {
  {
    RtdbSystemDataLock lock;
    tsSYSTEM_DATA* s = RTDB_GetSystemDataPtr();
    plat::CopyBounded(s->wstrIdentification1, 30, u"KMW-6");
    // 64.4 is shown without decimals as 64. The float nearest to 7.815 lies slightly above it, so
    // two decimals give 7.82 and not 7.81.
    s->sBattery.rfCapacity = 64.4f;
    s->sBattery.rfVoltage = 7.815f;
    s->sBattery.bPowerLine = true;
    s->bGpsPresent = true;
    s->sGpsLocation.ulStatus = kGPS_STATUS_FIX;
    // The sign becomes a hemisphere letter and the number loses it: -33.5 is shown as 33.50000 S,
    // +151.25 as 151.25000 E.
    s->sGpsLocation.rdLatitude = -33.5;
    s->sGpsLocation.rdLongitude = 151.25;
    s->sGpsLocation.ulSatellites = 9;
    // 31.25 is exact in binary, so one decimal is a true tie. The expected 31.2 pins rounding to
    // the even digit.
    s->rfRfTemperature = 31.25f;
    s->bCompassPresent = true;
    s->rfCompassHeading = 355.0f;
    // 7509 seconds. The 9 left over are dropped, not rounded, giving 2 h 5 min.
    s->ulOperatingTime = 2 * 3600 + 5 * 60 + 9;
  }
  RTDBSend_NewAutoCable_Cmd();
  RTDBSend_NewAutoExtDevice_Cmd();
  // Compares the first five characters, so whatever the line carries after the identification does
  // not matter here.
  EXPECT_EQ(Value("Product").substr(0, 5), "KMW-6");
  EXPECT_EQ(Value("Battery"), "64 %   7.82 V");
  EXPECT_EQ(Value("External power"), "connected");
  EXPECT_EQ(Value("Accessories"), "Cable, Ext. device");
  EXPECT_EQ(Value("GPS"), "33.50000\xC2\xB0 S  151.25000\xC2\xB0 E  9 sat.");
  // The literal is split because a hex escape takes in as many hex digits as follow: unsplit, the
  // C would be read as part of \xB0.
  EXPECT_EQ(Value("RF temperature"),
            "31.2 \xC2\xB0"
            "C");
  EXPECT_EQ(Value("Heading"), "355.0\xC2\xB0");
  EXPECT_EQ(Value("Operating time"), "2 h 5 min");
  RTDBSend_NoAutoCable_Cmd();
  RTDBSend_NoAutoExtDevice_Cmd();
  EXPECT_EQ(Value("Accessories"), "none");
  {
    // SetUp stored 0xFF in both antenna ids, which counted as no antenna in the check above. Any
    // accessory line from here on comes from this id alone.
    RtdbCommonDataLock lock;
    RTDB_GetCommonDataPtr()->abDirAntennaId[0] = 1;
  }
  EXPECT_EQ(Value("Accessories"), "Dir. antenna") << "found at start, without a command";
}

TEST_F(ScreenTest, TheCountdownShowsTheSecondsLeftRoundedUp) {
  // The countdown is the last line of the content, which is why back() finds it. SetUp cleared
  // bCountdown, so its value is empty.
  EXPECT_EQ(modules::ScreenContent().back().value, "") << "no countdown, no line";
  // A countdown of 31 one-second checks: the whole length when it begins,
  // 1 in its last second, 0 only once it is over.
  struct Case {
    uint32_t elapsedMs;
    const char* shown;
  };
  // With 31000 ms in total, 1000 elapsed leaves exactly 30 s, while 30001 leaves 999 ms, rounded
  // up to 1. At 45000 the time is long over and the result must stay 0, not wrap to a huge
  // unsigned number.
  for (const Case& c : {Case{0, "31"}, Case{1, "31"}, Case{999, "31"}, Case{1000, "30"}, Case{30001, "1"},
                        Case{30999, "1"}, Case{31000, "0"}, Case{45000, "0"}}) {
    SCOPED_TRACE(c.elapsedMs);
    {
      RtdbSystemDataLock lock;
      sBATTERY_STATE& b = RTDB_GetSystemDataPtr()->sBattery;
      b.bCountdown = true;
      b.ulCountdownSeconds = 31;
      b.ulCountdownSince = plat::GetTickCount() - c.elapsedMs;  // wraps like the tick does
    }
    const modules::ScreenLine line = modules::ScreenContent().back();
    EXPECT_EQ(line.value, std::string("switching off in ") + c.shown + " s");
    EXPECT_TRUE(line.alert);
  }
}

TEST_F(ScreenTest, SoftkeysQuitAndRestart) {
  struct Case {
    uint32_t key;
    modules::EndKind end;
  };
  for (const Case& c :
       {Case{plat::VK_F1, modules::EndKind::PowerOff}, Case{plat::VK_F1 + 5, modules::EndKind::Restart}}) {
    SCOPED_TRACE(c.key);
    // The first pass leaves PowerOff requested. Without the reset the second pass would begin with
    // an end already asked for.
    modules::ResetLifecycle();
    StartGui();
    // Posted ahead of the working key, so the screen meets the key without a function first and
    // has to carry on to the next.
    ASSERT_TRUE(plat::PostMessage(plat::GetFocus(), plat::WM_KEYDOWN, plat::VK_F1 + 2, 0));  // no function
    ASSERT_TRUE(plat::PostMessage(plat::GetFocus(), plat::WM_KEYDOWN, c.key, 0));
    ASSERT_TRUE(gui_->Wait(3000));
    // Frees gui_ for the next StartGui() and tells TearDown that no thread is left to end.
    gui_.reset();
    EXPECT_EQ(modules::RequestedEnd(), c.end);
  }
}

// The firmware injects the handle's keys (keybd_event); without a shared
// display they reach this process's focus window, in the order sent.
TEST_F(ScreenTest, InjectedKeysReachTheScreenInOrder) {
  StartGui();
  // Sent from the higher code to the lower, so a match in the journal reflects the sending order
  // and not a sorted one.
  for (uint8_t key : {uint8_t{0x7F}, uint8_t{0x7E}}) {
    plat::devio::KeyEvent(key, plat::devio::kKeyEventSilent);
    plat::devio::KeyEvent(key, plat::devio::kKeyEventSilent | plat::devio::kKeyEventKeyUp);
  }
  // Waiting for the second key is enough: if order is kept, the first is in the journal by then.
  for (int i = 0; i < 400 && Find("key 0x7E") < 0; ++i) plat::Sleep(5);
  const int first = Find("key 0x7F");
  ASSERT_GE(first, 0);
  EXPECT_GT(Find("key 0x7E"), first);
  EXPECT_EQ(modules::RequestedEnd(), modules::EndKind::None) << "the handle's keys are not softkeys";
}

// The firmware screen's golden frames, one per state worth seeing: as a
// factory-fresh instrument shows it (the frame the erased-EEPROM boot must
// match too), with accessories, a GPS fix and a handle, on the charger, and
// with a low battery counting down to the shutdown. The screen is built and
// painted on the test's thread from what the test puts into the runtime
// database.
struct FirmwareScreenCase {
  // Serves as golden frame name and as test name suffix, so it must be unique and hold just
  // letters, digits and underscores.
  const char* name;
  // Applied on top of FactoryValues, so a case states its differences alone. A plain function
  // pointer takes lambdas without captures.
  void (*set)(tsSYSTEM_DATA& s);
  bool accessories;
};

class FirmwareScreenGolden : public ScreenTest, public ::testing::WithParamInterface<FirmwareScreenCase> {};

void FactoryValues(tsSYSTEM_DATA& s) {
  plat::CopyBounded(s.wstrIdentification1, 30, u"KMW6");
  plat::CopyBounded(s.wstrIdentification2, 30, u"101234");
  s.sBattery.rfCapacity = 80.0f;
  s.sBattery.rfVoltage = 8.1f;
  s.rfRfTemperature = 30.0f;
  s.bCompassPresent = true;
}

TEST_P(FirmwareScreenGolden, FrameMatchesItsReference) {
  {
    RtdbSystemDataLock lock;
    tsSYSTEM_DATA* s = RTDB_GetSystemDataPtr();
    FactoryValues(*s);
    GetParam().set(*s);
  }
  if (GetParam().accessories) {
    RTDBSend_NewAutoCable_Cmd();
    RTDBSend_NewAutoExtDevice_Cmd();
    RtdbCommonDataLock lock;
    RTDB_GetCommonDataPtr()->abDirAntennaId[0] = 3;
  }
  std::unique_ptr<modules::FirmwareScreen> screen = modules::FirmwareScreen::Create(nullptr);
  ASSERT_TRUE(screen);
  screen->Refresh();
  // Drains this thread's queue, pending paint messages included, before the frame is grabbed. No
  // GUI thread runs here to do it.
  plat::MSG m;
  while (plat::PeekMessage(&m, 0, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
  EXPECT_TRUE(golden::FrameMatchesGolden(golden::Grab(), ULMIX_MODULES_GOLDEN_DIR, GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    States, FirmwareScreenGolden,
    ::testing::Values(FirmwareScreenCase{"firmware_screen_factory", [](tsSYSTEM_DATA&) {}, false},
                      FirmwareScreenCase{"firmware_screen_accessories_gps_fix",
                                         [](tsSYSTEM_DATA& s) {
                                           s.bGpsPresent = true;
                                           s.sGpsLocation.ulStatus = kGPS_STATUS_FIX;
                                           s.sGpsLocation.rdLatitude = 48.13743;
                                           s.sGpsLocation.rdLongitude = -11.57549;
                                           s.sGpsLocation.ulSatellites = 7;
                                           plat::CopyBounded(s.wstrGpsChip, 40, u"u-blox 6");
                                           s.bCompassPresent = true;
                                           s.rfCompassHeading = 355.0f;
                                           s.rfAntHandleHeading = 12.5f;
                                           s.ulOperatingTime = 2 * 3600 + 5 * 60;
                                         },
                                         true},
                      FirmwareScreenCase{"firmware_screen_charger",
                                         [](tsSYSTEM_DATA& s) {
                                           s.sBattery.bPowerLine = true;
                                           s.sBattery.rfCapacity = 35.0f;
                                           s.sBattery.rfVoltage = 7.45f;
                                         },
                                         false},
                      FirmwareScreenCase{"firmware_screen_low_battery_countdown",
                                         [](tsSYSTEM_DATA& s) {
                                           s.sBattery.rfCapacity = 3.0f;
                                           s.sBattery.rfVoltage = 6.21f;
                                           s.sBattery.bLowBattery = true;
                                           s.sBattery.bBelowCritical = true;
                                           s.sBattery.bCountdown = true;
                                           s.sBattery.ulCountdownSeconds = 11;
                                           // Taken when the case is applied, not when the list is
                                           // built. Since seconds are rounded up, a paint within
                                           // the first second still shows 11, which keeps the
                                           // frame stable.
                                           s.sBattery.ulCountdownSince = plat::GetTickCount();
                                         },
                                         false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
