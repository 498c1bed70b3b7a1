// The control input carried into the runtime database: presentation flags,
// battery limits, inhibit and countdown stop, the error list, declination.
#include <cstring>
#include <fstream>

#include "modules/control_input.h"
#include "modules/rtdb_commands.h"
#include "modules_fixture.h"
#include "sim/module_settings.h"

namespace {

// Gives the tests copies of the database records. Each helper takes the lock, copies and lets go,
// so that expectations run on a stable snapshot without holding the lock.
class ControlTest : public ModulesTest {
 protected:
  modreq::ControlReply Read() {
    modreq::ControlReply c;
    EXPECT_TRUE(modules::ReadControl(&c));
    return c;
  }
  sBATTERY_LIMITS Limits() {
    RtdbSystemDataLock l;
    // The returned copy is made before the local lock is destroyed, so the record cannot be read
    // half changed by a writer that takes the same lock.
    return RTDB_GetSystemDataPtr()->sBatteryLimits;
  }
  sERROR_LIST Errors() {
    RtdbSystemDataLock l;
    return RTDB_GetSystemDataPtr()->sErrors;
  }
};

TEST_F(ControlTest, WithoutSettingsTheDefaultsHold) {
  // Applies the input directly instead of polling. Nothing was set, so every limit has to come
  // from its built-in default.
  modules::ApplyControl(Read(), true);
  const sBATTERY_LIMITS l = Limits();
  EXPECT_FLOAT_EQ(l.rfWarningVoltage, modules::kDefaultWarningVoltage);
  EXPECT_FLOAT_EQ(l.rfCriticalVoltage, modules::kDefaultCriticalVoltage);
  EXPECT_EQ(l.ulAveraging, modules::kDefaultAveraging);
  EXPECT_EQ(l.ulCriticalDuration, modules::kDefaultCriticalDurationS);
  EXPECT_FALSE(Errors().bErrorFlag);
  EXPECT_FALSE(RTDB_GetPresentationStatusPtr()->bCheckerPause.load());
}

TEST_F(ControlTest, SettingsReachTheRecords) {
  // All keys are set before a single poll, so one pass has to carry every one of them to its
  // record.
  for (const auto& [k, v] :
       std::vector<std::pair<const char*, const char*>>{{"Modules.meas_routine", "1"},
                                                        {"Modules.tcs_running", "1"},
                                                        {"Modules.checker_pause", "1"},
                                                        {"Modules.inhibit", "1"},
                                                        {"Modules.countdown_stop", "1"},
                                                        {"Modules.warning_voltage", "7.1"},
                                                        {"Modules.critical_voltage", "6.6"},
                                                        {"Modules.gradient_threshold", "-0.05"},
                                                        {"Modules.averaging", "4"},
                                                        {"Modules.critical_duration_s", "20"},
                                                        {"Modules.errors", "2, 3:off, 5"},
                                                        {"Modules.declination", "-5.5"}})
    Set(k, v);
  modules::PollControl();
  sPRESENTATION_STATUS* p = RTDB_GetPresentationStatusPtr();
  EXPECT_TRUE(p->bMeasRoutineRunning.load());
  // Modules.cs_running is the one recording flag not set above; it must stay false while its
  // neighbours turn true.
  EXPECT_FALSE(p->bCSRunning.load());
  EXPECT_TRUE(p->bTCSRunning.load());
  EXPECT_TRUE(p->bCheckerPause.load());
  const sBATTERY_LIMITS l = Limits();
  EXPECT_FLOAT_EQ(l.rfWarningVoltage, 7.1f);
  EXPECT_FLOAT_EQ(l.rfCriticalVoltage, 6.6f);
  EXPECT_FLOAT_EQ(l.rfGradientThreshold, -0.05f);
  EXPECT_EQ(l.ulAveraging, 4u);
  EXPECT_EQ(l.ulCriticalDuration, 20u);
  {
    // The lock lives in its own block so that it is released before Errors() takes it again.
    RtdbSystemDataLock lock;
    EXPECT_TRUE(RTDB_GetSystemDataPtr()->sBattery.bInhibit);
    EXPECT_TRUE(RTDB_GetSystemDataPtr()->sBattery.bCountdownStop);
  }
  const sERROR_LIST e = Errors();
  EXPECT_TRUE(e.bErrorFlag);
  // "2, 3:off, 5" makes three entries. The one marked off keeps its place and its blink count of 3
  // and is only inactive.
  ASSERT_EQ(e.ulCount, 3u);
  EXPECT_TRUE(e.asEntries[0].bActive);
  EXPECT_EQ(e.asEntries[0].ulBlinkCount, 2u);
  EXPECT_FALSE(e.asEntries[1].bActive);
  EXPECT_EQ(e.asEntries[1].ulBlinkCount, 3u);
  EXPECT_TRUE(e.asEntries[2].bActive);
  EXPECT_EQ(e.asEntries[2].ulBlinkCount, 5u);
  RtdbDeviceSetupLock lock;
  EXPECT_DOUBLE_EQ(RTDB_GetDeviceSetupPtr()->rdMagneticDeclination, -5.5);
}

TEST_F(ControlTest, ALimitLeftOutKeepsItsDefault) {
  Set("Modules.critical_voltage", "6.0");
  modules::PollControl();
  const sBATTERY_LIMITS l = Limits();
  EXPECT_FLOAT_EQ(l.rfCriticalVoltage, 6.0f);
  // Defaults are filled in limit by limit: setting the critical voltage alone must not clear or
  // change the other three.
  EXPECT_FLOAT_EQ(l.rfWarningVoltage, modules::kDefaultWarningVoltage);
  EXPECT_EQ(l.ulAveraging, modules::kDefaultAveraging);
  EXPECT_EQ(l.ulCriticalDuration, modules::kDefaultCriticalDurationS);
}

// A recording the firmware stopped stays stopped: the flag is taken from the
// control input only when the input changes, not at every poll.
TEST_F(ControlTest, AStoppedRecordingIsNotRestartedByTheNextPoll) {
  Set("Modules.cs_running", "1");
  modules::PollControl();
  ASSERT_TRUE(RTDB_GetPresentationStatusPtr()->bCSRunning.load());
  // The first poll raised the flag and this command lowers it. The poll that follows sees the same
  // input and must leave it lowered.
  RTDBSend_CSStop_Cmd();
  modules::PollControl();
  EXPECT_FALSE(RTDB_GetPresentationStatusPtr()->bCSRunning.load());
  // The value is the same "1" as before, yet setting it again counts as a change of the input, so
  // the next poll raises the flag once more.
  Set("Modules.cs_running", "1");  // a new recording
  modules::PollControl();
  EXPECT_TRUE(RTDB_GetPresentationStatusPtr()->bCSRunning.load());
}

// The supervision writes the whole battery record back after working on a
// copy; the inhibit flag comes back at the next poll.
TEST_F(ControlTest, InhibitSurvivesARecordWrittenBackWithoutIt) {
  Set("Modules.inhibit", "1");
  modules::PollControl();
  {
    RtdbSystemDataLock lock;
    // Stands in for a write-back of a stale copy: every field returns to its initial value and the
    // inhibit flag is lost.
    RTDB_GetSystemDataPtr()->sBattery = sBATTERY_STATE{};
  }
  // The input has not changed since the last poll, so inhibit has to be applied at every poll,
  // unlike the recording flag in the test above.
  modules::PollControl();
  RtdbSystemDataLock lock;
  EXPECT_TRUE(RTDB_GetSystemDataPtr()->sBattery.bInhibit);
}

TEST_F(ControlTest, BadValuesAreRefusedWithTheirReason) {
  // The last member is a fragment that the error text must contain, so the wording around it may
  // change without breaking the test.
  struct Case {
    const char* key;
    const char* value;
    const char* why;
  };
  // Several values lie just outside a limit: 17 error entries where 16 fit, 65537 bytes where
  // 65536 are allowed, latitude 91 where 90 is the end.
  const Case cases[] = {
      {"Modules.errors", "0", "blink counts are 1-20"},
      {"Modules.errors", "2,,3", "empty entry"},
      {"Modules.errors", "2:maybe", "expected BLINKS or BLINKS:off"},
      {"Modules.errors", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", "at most 16 entries"},
      {"Modules.quit_after_ms", "-1", "expected milliseconds"},
      {"Modules.warning_voltage", "nan", "expected volts"},
      {"Modules.averaging", "65", "window length"},
      {"Modules.records_every_ms", "5", "expected milliseconds 10-3600000"},
      {"Modules.records_kind", "double", "expected single, series, compressed or mixed"},
      {"Modules.records_store", "sd", "expected datalogger, screenshots or demodwave"},
      {"Modules.records_measurements", "0", "expected a count 1-64"},
      {"Modules.records_bytes", "65537", "expected bytes 1-65536"},
      {"Modules.bogus", "1", "unknown key"},
      {"Gps.Chip", "A,B", "printable"},
      {"Gps.Latitude", "91", "degrees -90 to 90"},
      {"DirAntenna.Press", "4", "expected 1"},
      {"Accessory.CableSerial", "x", "serial number"},
  };
  for (const Case& c : cases) {
    // Held for the whole round, so that the state copied before the setting and the state compared
    // after it differ only by what ApplySetting did.
    sim::HardwareState::Lock l(inst_->State());
    sim::HwStateData before = inst_->State().Data();
    std::string error;
    EXPECT_FALSE(sim::ApplySetting(inst_->State().Data(), {c.key, c.value}, 0, &error))
        << c.key << "=" << c.value;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.key << "=" << c.value << ": " << error;
    // A byte comparison of the modules part shows even a value that was partly stored before it
    // was refused, for example the first entry of "2,,3".
    EXPECT_EQ(std::memcmp(&before.modules, &inst_->State().Data().modules, sizeof before.modules), 0)
        << c.key << "=" << c.value << " changed the state";
  }
}

// What `ulmix hw show` prints reads back as the value given.
TEST_F(ControlTest, SettingsShowAsTheyWereGiven) {
  const std::pair<const char*, const char*> cases[] = {{"Modules.errors", "2, 3:off, 5"},
                                                       {"Modules.critical_voltage", "6.1"},
                                                       {"Modules.inhibit", "1"},
                                                       {"Modules.quit_after_ms", "1500"},
                                                       {"Modules.records_every_ms", "250"},
                                                       {"Modules.records_kind", "compressed"},
                                                       {"Modules.records_store", "demodwave"},
                                                       {"Modules.records_max", "7"},
                                                       {"Gps.Latitude", "-12.5"},
                                                       {"Gps.Chip", "Rx 1"},
                                                       {"Gps.Powered", "1"},
                                                       {"DirAntenna.Id", "0x0A0B"},
                                                       {"DirAntenna.Press", "3"},
                                                       {"Accessory.CableSerial", "77"}};
  // Each value is written in the form in which it is shown, because the comparison is by text:
  // "0x0A0B" has to come back with its leading zero and capitals.
  for (const auto& [key, value] : cases) {
    Set(key, value);
    const std::string k(key);
    // Splits the key for the call below: "Modules.errors" has its dot at 7 and gives "Modules" and
    // "errors".
    const size_t dot = k.find('.');
    // Taken only after Set has returned, and released at the end of each round before the next
    // Set.
    sim::HardwareState::Lock l(inst_->State());
    EXPECT_EQ(
        sim::ShowModuleSetting(inst_->State().Data(), k.substr(0, dot), k.substr(dot + 1), sim::NowMicros()),
        value)
        << key;
  }
  sim::HardwareState::Lock l(inst_->State());
  // The loop set critical_voltage but never warning_voltage, so the text shown here can only be
  // the default.
  EXPECT_EQ(sim::ShowModuleSetting(inst_->State().Data(), "Modules", "warning_voltage", 0), "6.8")
      << "a limit left out shows its default";
}

TEST_F(ControlTest, ScenarioSectionsAreCheckedWhenTheFileIsRead) {
  const std::filesystem::path file = root_ / "s.ini";
  {
    // The inner block closes the stream, so the whole text is in the file before LoadScenario
    // opens it.
    std::ofstream out(file);
    out << "[Modules]\nquit_after_ms = 500\nrestart_count = 2\nerrors = 2, 5\n[Gps]\nFix = 1\n"
           "Latitude = 48.1\n[DirAntenna]\nPlugged = 1\n[At 200]\nDirAntenna.Press = 3\n";
  }
  sim::Scenario s;
  std::string error;
  ASSERT_TRUE(sim::LoadScenario(file, &s, &error)) << error;
  // Three settings from Modules, two from Gps and one from DirAntenna make six. The one under [At
  // 200] is kept apart as a timed change.
  EXPECT_EQ(s.initial.size(), 6u);
  ASSERT_EQ(s.changes.size(), 1u);
  // Inside an [At] section the key carries its own section name, since the heading gives only the
  // time.
  EXPECT_EQ(s.changes[0].setting.key, "DirAntenna.Press");
  {
    std::ofstream out(file);
    out << "[Modules]\nquit_after = 500\n";
  }
  EXPECT_FALSE(sim::LoadScenario(file, &s, &error));
  EXPECT_NE(error.find(":2: [Modules] quit_after"), std::string::npos) << error;
}

}  // namespace
