// Battery supervision against the virtual instrument's battery and charger:
// the evaluation, the recording stop and the shutdown countdown on the
// virtual clock, the power-line task and the capacity file.
#include "hwdriver/battery.h"

#include <deque>
#include <utility>

#include "firmware/battery_supervision.h"
#include "firmware/syschecker.h"
#include "modules/rtdb.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

// Scenario voltages are picked around these two limits: 6.2 V lies below both, 6.8 and 6.9 V lie
// between them, and 7.3 V and above is healthy.
constexpr float kWarning = 7.0f;
constexpr float kCritical = 6.5f;
constexpr uint32_t kAveraging = 8;

class BatteryTest : public FirmwareTest {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    savedRunningLimit_ = g_usLowBatLimit_running;
  }
  void TearDown() override {
    g_usLowBatLimit_running = savedRunningLimit_;
    FirmwareTest::TearDown();
  }
  // Powers on with the scenario, the factory battery type and the limits,
  // and loads the capacity file (which takes a first reading).
  void Start(const std::string& scenario, uint32_t criticalDuration = 3) {
    PowerOn(scenario);
    g_bMAIN_BATTERY_BUILD_IN = true;
    tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
    plat::CopyBounded(sys->sDeviceSettings.wstrBatteryType, 30, u"5108_42_07");
    sys->sBatteryLimits = {kWarning, -0.05f, kAveraging, kCritical, criticalDuration};
    powerOnMs_ = clock_.MonotonicMs();
    LoadBatteryFile();
  }
  static sBATTERY_STATE Battery() {
    RTDB_LockSystemData();
    const sBATTERY_STATE b = RTDB_GetSystemDataPtr()->sBattery;
    RTDB_UnlockSystemData();
    return b;
  }
  // Gradients the averaging function returns, one per call (valid, value).
  static void ScriptGradients(std::vector<std::pair<bool, float>> script) {
    auto queue = std::make_shared<std::deque<std::pair<bool, float>>>(script.begin(), script.end());
    std::lock_guard lock(module_double::ModulesLock());
    M().gradient = [queue](float v, float* mean, float* gradient, float*, uint32_t* count) {
      if (queue->empty()) return false;
      const auto [valid, g] = queue->front();
      queue->pop_front();
      *mean = v;
      *gradient = g;
      *count = valid ? kAveraging : 1;
      return valid;
    };
  }
  uint16_t savedRunningLimit_ = 0;
  uint64_t powerOnMs_ = 0;
};

struct EvalStep {
  const char* voltage;
  uint32_t afterMs;  // virtual time before this reading
  bool warning, belowCritical;
  uint32_t secondsBelow;
  bool shutdownDue;
};
// One scripted gradient is used up per reading, so gradients and steps run in parallel. The name
// in what becomes part of the test name and must stay free of spaces and punctuation.
struct EvalCase {
  const char* what;
  std::vector<std::pair<bool, float>> gradients;
  std::vector<EvalStep> steps;
};

class EvaluateTest : public BatteryTest, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(EvaluateTest, FlagsFollowTheReadingsAgainstTheLimits) {
  Start("[Battery]\nVoltage=7.5\n");
  // Installed after Start(), whose own reading would otherwise use up the first entry of the
  // script.
  ScriptGradients(GetParam().gradients);
  const sBATTERY_LIMITS limits = RTDB_GetSystemDataPtr()->sBatteryLimits;
  // The state starts with the 7.5 V reading taken at load and is carried from step to step,
  // because the two-in-a-row rules compare each reading with the one before.
  sBATTERY_STATE state = Battery();
  int n = 0;
  for (const EvalStep& s : GetParam().steps) {
    Set("Battery.Voltage", s.voltage);
    clock_.Advance(s.afterMs);
    EvaluateBattery(&limits, &state, false);
    SCOPED_TRACE("reading " + std::to_string(++n) + " at " + s.voltage + " V");
    EXPECT_EQ(state.bWarning, s.warning);
    EXPECT_EQ(state.bBelowCritical, s.belowCritical);
    EXPECT_EQ(state.ulSecondsBelow, s.secondsBelow);
    EXPECT_EQ(state.bShutdownDue, s.shutdownDue);
    EXPECT_EQ(state.ulEvaluationTime, plat::GetTickCount());
    // Zero means that no interval below the critical voltage is running; a leftover start time
    // would spoil the next count of seconds.
    if (!s.belowCritical && s.secondsBelow == 0) EXPECT_EQ(state.ulBelowSince, 0u);
  }
}

// Critical case: the first 6.2 V reading starts the interval at 0 s, 1500 ms later counts as 1,
// and 1500 + 1600 = 3100 ms counts as 3, which reaches the duration of 3 s. The warning stays
// false meanwhile, although 6.2 V is also below 7.0 V. Gradient case: -0.1 lies under the limit of
// -0.05, but the invalid second entry breaks the row, so only the fourth and fifth readings
// together raise the warning.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EvaluateTest,
    ::testing::Values(
        EvalCase{"WarningNeedsTwoLowReadingsInARow",
                 {},
                 {{"7.5", 1000, false, false, 0, false},
                  {"6.9", 1000, false, false, 0, false},
                  {"6.9", 1000, true, false, 0, false},
                  {"7.5", 1000, false, false, 0, false}}},
        EvalCase{"BelowCriticalCountsWholeSecondsToTheShutdown",
                 {},
                 {{"6.2", 1000, false, true, 0, false},
                  {"6.2", 1500, false, true, 1, false},
                  {"6.2", 1600, false, true, 3, true},
                  // Back above the critical voltage but still below the
                  // warning voltage, as the reading before: a warning.
                  {"6.8", 1000, true, false, 0, false}}},
        EvalCase{"FallingGradientWarnsOnlyWhenValidTwiceInARow",
                 {{true, -0.1f}, {false, -0.1f}, {true, 0.0f}, {true, -0.1f}, {true, -0.1f}, {true, 0.0f}},
                 {{"7.5", 1000, false, false, 0, false},
                  {"7.5", 1000, false, false, 0, false},
                  {"7.5", 1000, false, false, 0, false},
                  {"7.5", 1000, false, false, 0, false},
                  {"7.5", 1000, true, false, 0, false},
                  {"7.5", 1000, false, false, 0, false}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BatteryTest, CrossingTheCriticalVoltageRestartsTheAveragingAndResetClearsAll) {
  Start("[Battery]\nVoltage=7.5\n");
  const sBATTERY_LIMITS limits = RTDB_GetSystemDataPtr()->sBatteryLimits;
  sBATTERY_STATE state = Battery();
  // Counted after Start(), so that only resets caused by the evaluations below are compared.
  const size_t resets = M().gradientResets.size();
  Set("Battery.Voltage", "6.2");
  EvaluateBattery(&limits, &state, false);
  EXPECT_EQ(state.ulBelowSince, plat::GetTickCount());
  EXPECT_EQ(M().gradientResets.size(), resets + 1);
  EXPECT_EQ(M().gradientResets.back(), kAveraging);
  // Five seconds exceed the critical duration of 3 s, so without the reset flag the next
  // evaluation would report the shutdown as due.
  clock_.Advance(5000);
  EvaluateBattery(&limits, &state, true);
  EXPECT_FALSE(state.bBelowCritical);
  EXPECT_FALSE(state.bShutdownDue);
  EXPECT_EQ(state.ulSecondsBelow, 0u);
  EXPECT_EQ(state.ulBelowSince, 0u);
  EXPECT_NEAR(state.rfVoltage, 6.2f, 0.02f);  // measured all the same
}

TEST_F(BatteryTest, LowBatteryAtCapacityEqualToTheRunningLimit) {
  Start("[Battery]\nVoltage=7.3\n");
  const sBATTERY_LIMITS limits = RTDB_GetSystemDataPtr()->sBatteryLimits;
  sBATTERY_STATE state = Battery();
  // A capacity of 0 would make the limit computed below wrap round to 65535 and turn the second
  // half of the test upside down.
  ASSERT_GT(state.rfCapacity, 0.0f);
  // The cast drops the fraction. A capacity of 42.7 gives a limit of 42 and has to count as low,
  // so the capacity must be compared as a whole number; with a limit of 41 it is no longer low.
  g_usLowBatLimit_running = static_cast<uint16_t>(state.rfCapacity);
  EvaluateBattery(&limits, &state, false);
  EXPECT_TRUE(state.bLowBattery);
  g_usLowBatLimit_running = static_cast<uint16_t>(state.rfCapacity) - 1;
  EvaluateBattery(&limits, &state, false);
  EXPECT_FALSE(state.bLowBattery);
}

TEST_F(BatteryTest, FailedReadsKeepThePreviousValues) {
  Start("[Battery]\nVoltage=7.5\n");
  float t = 1.0f, v = 2.0f, c = 3.0f;
  ReadBatteryValues(&t, &v, &c);
  EXPECT_NEAR(v, 7.5f, 0.02f);
  EXPECT_NEAR(t, 25.0f, 0.5f);
  const float capacity = c;
  Set("Battery.Voltage", "6.9");
  // The voltage has already moved to 6.9 V, so a result still near 7.5 V shows that the failed
  // read left the caller's value alone.
  Set("Faults.AdcFail", "8");
  ReadBatteryValues(&t, &v, &c);
  EXPECT_NEAR(v, 7.5f, 0.02f);
  EXPECT_EQ(c, capacity);  // no capacity without both readings
}

struct CountdownCase {
  const char* what;
  const char* scenario;
  // At most one recording is stopped, in the order measurement routine, CS, TCS: the cases with
  // two flags set expect a single stop command.
  bool measRoutine, cs, tcs, inhibit, stopBefore;
  bool readingBefore;  // a reading below the warning voltage already taken
  // Journal entries in the order sent, separated by spaces; an empty string means that nothing was
  // sent.
  const char* commands;
  uint64_t minMs, maxMs;  // virtual time the task took
  bool requestAfter, countdownAfter;
};

class CountdownSequenceTest : public BatteryTest, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(CountdownSequenceTest, RecordingStopCountdownAndQuitOrRecovery) {
  const CountdownCase& c = GetParam();
  // With a critical duration of 0, a single BatteryTask() call is enough to reach the countdown.
  Start(c.scenario, 0);
  sPRESENTATION_STATUS* ps = RTDB_GetPresentationStatusPtr();
  ps->bMeasRoutineRunning = c.measRoutine;
  ps->bCSRunning = c.cs;
  ps->bTCSRunning = c.tcs;
  RTDB_GetSystemDataPtr()->sBattery.bInhibit = c.inhibit;
  RTDB_GetSystemDataPtr()->sBattery.bCountdownStop = c.stopBefore;
  if (c.readingBefore) {
    // The warning needs two low readings in a row; this one is the first and the task takes the
    // second.
    ResetBatteryEvaluation();  // the reading the warning compares with
  }
  const size_t before = JournalSize();
  const uint64_t start = clock_.MonotonicMs();
  // The task holds its caller for the whole countdown, so the virtual time it used shows how many
  // checks ran.
  BatteryTask();
  const uint64_t took = clock_.MonotonicMs() - start;
  EXPECT_EQ(JournalFrom(before), c.commands);
  EXPECT_GE(took, c.minMs);
  EXPECT_LT(took, c.maxMs);
  const sBATTERY_STATE b = Battery();
  EXPECT_EQ(b.bRequest, c.requestAfter);
  EXPECT_EQ(b.bCountdown, c.countdownAfter);
  EXPECT_EQ(b.bInhibit, c.inhibit);  // the modules' flag survives the copy back
}

// The times add up as 300 + 11 × 1000 = 11300 ms and 300 + 31 × 1000 = 31300 ms. A voltage risen
// to 7.6 V ends the critical countdown but not the warning one. A stop flag set beforehand still
// lets the recording stop and its 300 ms pass, then skips the checks and the quit, leaving
// bCountdown set. Inhibit records the request but sends nothing and does not wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownSequenceTest,
    ::testing::Values(
        // Below the critical voltage for the critical duration, no charger:
        // 300 ms, 11 one-second checks, quit.
        CountdownCase{"CriticalStaysLow", "[Battery]\nVoltage=6.2\n", true, true, false, false, false, false,
                      "MeasRoutineExit Quit", 11300, 11400, true, true},
        // Between critical and warning: the longer grace of 31 checks.
        CountdownCase{"WarningOnly", "[Battery]\nVoltage=6.8\n", false, true, true, false, false, true,
                      "CSStop Quit", 31300, 31400, true, true},
        CountdownCase{"WarningWithRisingVoltageStillQuits",
                      "[Battery]\nVoltage=6.8\n[At 8000]\nBattery.Voltage=7.6\n", false, false, true, false,
                      false, true, "TCSStop Quit", 31300, 31400, true, true},
        CountdownCase{"ChargerConnectedDuringTheCountdown",
                      "[Battery]\nVoltage=6.2\n[At 4500]\nCharger.Connected=1\n", false, false, false, false,
                      false, false, "", 1300, 6400, false, false},
        CountdownCase{"CriticalRecoversAboveTheWarningVoltage",
                      "[Battery]\nVoltage=6.2\n[At 4500]\nBattery.Voltage=7.6\n", true, false, false, false,
                      false, false, "MeasRoutineExit", 1300, 6400, false, false},
        CountdownCase{"InhibitUpdatesTheRecordOnly", "[Battery]\nVoltage=6.2\n", true, false, false, true,
                      false, false, "", 0, 100, true, false},
        CountdownCase{"CountdownStopSetBeforehand", "[Battery]\nVoltage=6.2\n", false, true, false, false,
                      true, false, "CSStop", 300, 400, true, true},
        CountdownCase{"HealthyBatteryDoesNothing", "[Battery]\nVoltage=8.0\n", true, false, false, false,
                      false, true, "", 0, 100, false, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The whole chain on the checker's own schedule: the battery entry's first
// turn at 2.5 s of checker time finds the warning, stops the recording and
// holds the checker for the countdown; the modules are asked to quit.
TEST_F(BatteryTest, AWarningOnTheCheckerScheduleEndsInAQuit) {
  Start("[Battery]\nVoltage=6.8\n");
  g_bACTIVE_ANTENNA_HANDLE_DISABLE = true;
  RTDB_GetPresentationStatusPtr()->bCSRunning = true;
  SYSCHECKER_Init();
  const uint64_t start = clock_.MonotonicMs();
  while (JournalFrom(0).find("Quit") == std::string::npos && clock_.MonotonicMs() - start < 60000) {
    clock_.Sleep(SYSCHECKER_BeginPass(&g_sSysChecker));
    SYSCHECKER_RunCountedPass(&g_sSysChecker);
  }
  EXPECT_EQ(JournalFrom(0), "HWD_RefreshOperationHours CSStop Quit");  // the first reading at start
  EXPECT_EQ(g_sSysChecker.checkerTime.load(), 2500u);                  // the countdown held the checker
  EXPECT_GE(clock_.MonotonicMs() - start, 2500u + 31300u);
  EXPECT_LT(clock_.MonotonicMs() - start, 2500u + 31400u);
  EXPECT_TRUE(Battery().bCountdown);
  // The length the screen counts down from ends with the quit: its last
  // second is the one before the quit, not one already past.
  EXPECT_EQ(Battery().ulCountdownSeconds, 31u);
  const uint32_t sinceStart = clock_.TickCount() - Battery().ulCountdownSince;
  EXPECT_GE(sinceStart, 31000u);
  EXPECT_LT(sinceStart, 31100u);
}

TEST_F(BatteryTest, ChargerChangesRestartTheEvaluation) {
  Start("[Battery]\nVoltage=6.2\n");
  const size_t resets = M().gradientResets.size();
  PowerLineTask();
  EXPECT_FALSE(Battery().bPowerLine);
  EXPECT_EQ(M().gradientResets.size(), resets);  // no change from "none seen"
  // A stale evaluation that the charger must clear.
  RTDB_GetSystemDataPtr()->sBattery.bBelowCritical = true;
  // Set by hand so that the zero expected below can only come from the charger change.
  RTDB_GetSystemDataPtr()->sBattery.ulSecondsBelow = 9;
  Set("Charger.Connected", "1");
  PowerLineTask();
  EXPECT_TRUE(Battery().bPowerLine);
  EXPECT_FALSE(Battery().bBelowCritical);
  EXPECT_EQ(Battery().ulSecondsBelow, 0u);
  EXPECT_EQ(M().gradientResets.size(), resets + 1);
  PowerLineTask();
  // A repeated call with the charger still connected is no change and must not restart the
  // averaging; unplugging it below is one again.
  EXPECT_EQ(M().gradientResets.size(), resets + 1);
  Set("Charger.Connected", "0");
  PowerLineTask();
  EXPECT_FALSE(Battery().bPowerLine);
  EXPECT_EQ(M().gradientResets.size(), resets + 2);
}

TEST_F(BatteryTest, WithoutAMainBatteryOnlyTheTemperatureIsRead) {
  Start("[Battery]\nVoltage=6.2\n[Temperature]\nMainboard=41\n", 0);
  // Has to follow Start(), which sets the flag to true.
  g_bMAIN_BATTERY_BUILD_IN = false;
  // A marker value: finding it unchanged proves that the voltage was not measured. At 6.2 V and a
  // duration of 0, an evaluation would also have led to a quit in the journal.
  RTDB_GetSystemDataPtr()->sBattery.rfVoltage = 1.0f;
  BatteryTask();
  EXPECT_NEAR(Battery().rfTemperature, 41.0f, 0.5f);
  EXPECT_EQ(Battery().rfVoltage, 1.0f);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(BatteryTest, CapacityFileLoadedReloadedAfterATypeChangeAndRefusedWhenBad) {
  Start("[Battery]\nVoltage=7.5\n");
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  EXPECT_EQ(M().devSettingsCalls, 1);
  ASSERT_EQ(sys->pfnReloadBatteryFile, &LoadBatteryFile);
  const float capacity = Battery().rfCapacity;
  EXPECT_GT(capacity, 0.0f);

  // The modules change the battery type and reload.
  std::filesystem::copy_file(root_ / "fs" / "Windows" / "5108_42_07.bci",
                             root_ / "fs" / "Windows" / "Other.bci");
  {
    // Appended to a copy of the factory file, so the rest still parses and the new running limit
    // of 12 shows which file was loaded.
    std::ofstream f(root_ / "fs" / "Windows" / "Other.bci", std::ios::app);
    f << "[LowBat]\nRunning=12\n";
  }
  plat::CopyBounded(sys->sDeviceSettings.wstrBatteryType, 30, u"Other");
  sys->pfnReloadBatteryFile();
  EXPECT_EQ(M().devSettingsCalls, 2);
  EXPECT_EQ(g_usLowBatLimit_running, 12);

  // A file that does not parse: the settings are not taken over, and the
  // supervision keeps judging the voltage.
  std::ofstream(root_ / "fs" / "Windows" / "Broken.bci") << "[0]\nTemp=x\n100=\n";
  EXPECT_EQ(GetBattIniFile(u"\\Windows\\Broken.bci"), RC_GENERAL);
  plat::CopyBounded(sys->sDeviceSettings.wstrBatteryType, 30, u"Broken");
  sys->pfnReloadBatteryFile();
  // The call count stays at 2 because a failed parse must not pass settings on to the modules.
  EXPECT_EQ(M().devSettingsCalls, 2);
  // A type naming no file at all.
  plat::CopyBounded(sys->sDeviceSettings.wstrBatteryType, 30, u"Missing");
  sys->pfnReloadBatteryFile();
  EXPECT_EQ(M().devSettingsCalls, 2);
  Set("Battery.Voltage", "6.8");
  // Supplies the first of the two readings below 7.0 V; BatteryTask() takes the second and raises
  // the request. No recording runs, so the journal holds the quit alone.
  ResetBatteryEvaluation();
  BatteryTask();
  EXPECT_NEAR(Battery().rfVoltage, 6.8f, 0.02f);
  EXPECT_TRUE(Battery().bRequest);
  EXPECT_EQ(JournalFrom(0), "Quit");
}

TEST_F(BatteryTest, ABatteryTypeThatLeadsOutOfTheApplicationDirectoryIsNotLoaded) {
  Start("[Battery]\nVoltage=7.5\n");
  std::filesystem::create_directories(root_ / "fs" / "NAND Flash");
  std::ofstream(root_ / "fs" / "NAND Flash" / "evil.bci") << "[LowBat]\nRunning=90\n[0]\nTemp=0\n";
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  // The target file exists, so a missing file cannot explain the refusal; its limit of 90 would
  // show up in g_usLowBatLimit_running if it were loaded.
  plat::CopyBounded(sys->sDeviceSettings.wstrBatteryType, 30, u"..\\NAND Flash\\evil");
  LoadBatteryFile();
  EXPECT_EQ(M().devSettingsCalls, 1);
  EXPECT_EQ(g_usLowBatLimit_running, savedRunningLimit_);
  sBATT_CAPACITY_TABLE table{};
  sBATT_FILTER tf{}, vf{};
  BATT_GetTable(&table, &tf, &vf);
  EXPECT_TRUE(table.valid);  // the model in force stays
}

}  // namespace
