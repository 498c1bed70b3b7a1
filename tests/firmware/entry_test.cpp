// FirmwareEntry from start to power-off against the virtual instrument and
// the module double: the order of the start, the threads, the LEDs, the FPGA
// decision and the end.
#include <chrono>
#include <thread>

#include "diagnostics/diag.h"
#include "firmware/firmware_entry.h"
#include "firmware/status_leds.h"
#include "firmware/syschecker.h"
#include "modules/module_threads.h"
#include "modules/rtdb.h"
#include "modules/rtdb_commands.h"
#include "platform/kernel/invalid_parameter.h"
#include "sim/gpio_model.h"
#include "sim/rf/install_rf.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

class EntryTest : public FirmwareTest {
 protected:
  void TearDown() override {
    plat::SetInvalidParameterHandler(nullptr);
    DIAG_DeInit();
    FirmwareTest::TearDown();
  }
  void Parameters(const std::string& text) {
    std::ofstream(root_ / "fs" / "Windows" / "ParamOverride.ini", std::ios::trunc) << text;
  }
  // Runs the entry on a thread of its own and quits the modules, as a user
  // would, once every expected module thread runs. Returns the entry's result.
  int RunAndQuit(int moduleThreads, const MODULE_THREAD_CREATOR& create = {}) {
    std::atomic<int> result{-1};
    std::unique_ptr<plat::Thread> entry = plat::Thread::Create([&] {
      result = FirmwareEntry(nullptr, create);
      entryPriority_ = plat::Thread::Current()->Priority();
      return 0u;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunningModuleThreads() < moduleThreads && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_EQ(RunningModuleThreads(), moduleThreads);
    RTDBSend_QuitCmd();
    EXPECT_TRUE(entry->Wait(20000));
    return result.load();
  }
  static int RunningModuleThreads() {
    int n = 0;
    for (const std::string& e : Journal()) n += e.size() > 9 && e.compare(e.size() - 9, 9, "_MainProc") == 0;
    return n;
  }
  // The values the status LED pin took, in order (changes only).
  std::vector<uint32_t> LedValues(const sGPIO_PIN_DEF& led) {
    std::vector<uint32_t> v;
    for (const sim::PinEvent& e : instrument_->Gpio().History())
      if (e.bank == led.port - 1 && e.pin == led.pin) v.push_back(e.value);
    return v;
  }
  static int Rises(const std::vector<uint32_t>& values) {
    int n = 0;
    for (uint32_t v : values) n += v == 1;
    return n;
  }
  int entryPriority_ = 0;
};

TEST_F(EntryTest, StartRunQuitReleaseAndPowerOffInOrder) {
  PowerOn("", false);
  plat::CopyBounded(RTDB_GetSystemDataPtr()->wstrIdentification1, 30, u"QTA");
  plat::CopyBounded(RTDB_GetSystemDataPtr()->wstrIdentification2, 30, u"101234");
  EXPECT_EQ(RunAndQuit(4), 0);
  const std::string journal = JournalFrom(0);
  // The checker's set-up (its first operating-hours reading) comes before the GUI.
  EXPECT_EQ(
      journal.find(
          "HWD_AudioInit HWD_CheckFWUpdate DC_Init MRT_Init RCS_Init HWD_RefreshOperationHours GUI_Init"),
      0u)
      << journal;
  const size_t quit = journal.find("Quit");
  ASSERT_NE(quit, std::string::npos);
  EXPECT_NE(journal.find("GPS_LogGpsDeinit HWD_RefreshOperationHours", quit), std::string::npos) << journal;
  EXPECT_NE(journal.find("RCS_Deinit MRT_Release DC_Release HWD_Deinit HWD_AudioDeinit", quit),
            std::string::npos)
      << journal;
  EXPECT_EQ(std::u16string(RCS_wstrStartMsg), u"QTA-101234");
  EXPECT_EQ(entryPriority_, FIRMWARE_MAIN_THREAD_PRIORITY);
  EXPECT_FALSE(RTDB_GetPresentationStatusPtr()->bCheckerStop.load());  // cleared by the ending checker
  // Power-off key: press, then release, both silent.
  const std::vector<Key> keys = Keys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, 0xDF);
  EXPECT_EQ(keys[0].flags, plat::devio::kKeyEventSilent);
  EXPECT_EQ(keys[1].key, 0xDF);
  EXPECT_EQ(keys[1].flags, plat::devio::kKeyEventSilent | plat::devio::kKeyEventKeyUp);
  // LEDs: green while starting, red once running without errors, both at the end.
  EXPECT_EQ(LedValues(sLED_SR), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(LedValues(sLED_SG), (std::vector<uint32_t>{1, 0, 1}));
  // The run-time library's invalid parameters are logged and survived.
  plat::ReportInvalidParameter(u"p", u"f", u"file", 1);
  ASSERT_EQ(M().guiLog.size(), 1u);
  EXPECT_EQ(M().guiLog[0], u"Error invalid_parameter_handler_Ulmix");
}

TEST_F(EntryTest, WithoutGuiFourThreadsAndNoPowerOffWhenNotConfigured) {
  Parameters("g_bNO_GUI=true\ng_bEXECUTE_POWER_OFF=false\n");
  PowerOn("", false);
  EXPECT_EQ(RunAndQuit(3), 0);
  EXPECT_EQ(M().Count("GUI_Init"), 0);
  EXPECT_EQ(M().Count("GUI_MainProc"), 0);
  EXPECT_EQ(M().Count("DC_Release"), 1);
  EXPECT_TRUE(Keys().empty());
}

TEST_F(EntryTest, AThreadThatCannotBeCreatedIsLeftOutAndFailingInitsDoNotStopTheStart) {
  PowerOn("", false);
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().initResult = RC_DEVICE;
  }
  int made = 0;
  // The routine thread (the second created) is refused.
  EXPECT_EQ(RunAndQuit(3,
                       [&made](plat::Thread::Body body, int priority,
                               bool suspended) -> std::unique_ptr<plat::Thread> {
                         if (made++ == 1) return nullptr;
                         return plat::Thread::Create(std::move(body), priority, suspended);
                       }),
            0);
  EXPECT_EQ(M().Count("MRT_MainProc"), 0);
  EXPECT_EQ(M().Count("MRT_Release"), 1);
  EXPECT_EQ(M().Count("HWD_AudioDeinit"), 1);
}

TEST_F(EntryTest, ActiveErrorsBlinkInListOrderBeforeTheWait) {
  PowerOn("", false);
  sERROR_LIST& errors = RTDB_GetSystemDataPtr()->sErrors;
  errors.bErrorFlag = true;
  errors.ulCount = 3;
  errors.asEntries[0] = {true, 2, 1};
  errors.asEntries[1] = {false, 9, 2};
  errors.asEntries[2] = {true, 5, 3};
  EXPECT_EQ(RunAndQuit(4), 0);
  // Three groups of two pulses, then three of five; the end lights red again.
  EXPECT_EQ(Rises(LedValues(sLED_SR)), 3 * 2 + 3 * 5 + 1);
  EXPECT_EQ(LedValues(sLED_SR).front(), 0u);
  EXPECT_EQ(LedValues(sLED_SG), (std::vector<uint32_t>{1}));  // green throughout
}

TEST_F(EntryTest, LedsUntouchedWithoutTheNewLedStatus) {
  Parameters("g_bNEW_LED_STATUS=false\n");
  PowerOn("", false);
  RTDB_GetSystemDataPtr()->sErrors = {true, 1, {{true, 4, 1}}};
  const uint64_t start = clock_.MonotonicMs();
  EXPECT_EQ(RunAndQuit(4), 0);
  EXPECT_TRUE(LedValues(sLED_SR).empty());
  EXPECT_TRUE(LedValues(sLED_SG).empty());
  EXPECT_LT(clock_.MonotonicMs() - start, 16200u);  // no blinking delayed the start
}

struct FpgaCase {
  const char* what;
  const char* parameters;
  const char* scenario;
  uint32_t downloads;
};

class FpgaDecisionTest : public EntryTest, public ::testing::WithParamInterface<FpgaCase> {};

TEST_P(FpgaDecisionTest, DownloadOnlyWhenNeededOrEnforced) {
  Parameters(GetParam().parameters);
  PowerOn(GetParam().scenario, false);
  EXPECT_EQ(RunAndQuit(4), 0);
  auto rf = sim::rf::InstalledRfHardware(*instrument_);
  ASSERT_TRUE(rf);
  EXPECT_EQ(rf->fpga->Downloads(), GetParam().downloads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FpgaDecisionTest,
    ::testing::Values(FpgaCase{"Empty", "", "", 1}, FpgaCase{"AlreadyLoaded", "", "[FPGA]\nLoaded=1\n", 0},
                      FpgaCase{"LoadedButEnforced", "g_bENFORCE_FPGA_DOWNLOAD=true\n", "[FPGA]\nLoaded=1\n",
                               1},
                      FpgaCase{"DownloadSwitchedOff", "g_bEXECUTE_FPGA_DOWNLOAD=false\n", "", 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(EntryTest, BlinkGroupsTakeTheirTimeOnTheVirtualClock) {
  PowerOn();
  const uint64_t start = clock_.MonotonicMs();
  BlinkStatusLeds(4, 3, 3000, 300);
  EXPECT_EQ(clock_.MonotonicMs() - start, 3u * (8 * 300 + 3000));
  std::vector<uint64_t> rises;
  for (const sim::PinEvent& e : instrument_->Gpio().History())
    if (e.bank == sLED_SR.port - 1 && e.pin == sLED_SR.pin && e.value == 1) rises.push_back(e.micros / 1000);
  ASSERT_EQ(rises.size(), 12u);
  EXPECT_EQ(rises[1] - rises[0], 600u);
  EXPECT_EQ(rises[4] - rises[3], 600u + 3000u);  // the pause between groups
}

}  // namespace
