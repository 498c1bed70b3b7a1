// Accessories, the directional antenna handle, compass, GPS and the task
// table the checker builds from what it finds.
#include <algorithm>
#include <cmath>

#include "common/device_type.h"
#include "datalogger/functionality.h"
#include "firmware/battery_supervision.h"
#include "firmware/sensor_tasks.h"
#include "firmware/syschecker.h"
#include "modules/rtdb.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

// Runs the checker's accessory, antenna handle, compass, RF temperature and GPS tasks against
// module doubles, and checks what they store in the RTDB records and which commands they journal.
// A test sets the double M(), then calls a task directly or lets Serve run whole checker passes on
// the virtual clock. SYSCHECKER_Init builds the task table from the disable flags, the device type
// and the devices found, so a test sets those first, and calls Serve only after it.
class AccessoryTest : public FirmwareTest {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    PowerOn();
  }
  // The checker's passes on the virtual clock, as its thread serves them.
  void Serve(uint32_t ms) {
    // BeginPass returns how long to wait and the counted pass runs after that sleep, so the order
    // matters. The end is tested only between passes: a pass begun just before it still completes,
    // and the clock may then stand past ms.
    const uint64_t end = clock_.MonotonicMs() + ms;
    while (clock_.MonotonicMs() < end) {
      clock_.Sleep(SYSCHECKER_BeginPass(&g_sSysChecker));
      SYSCHECKER_RunCountedPass(&g_sSysChecker);
    }
  }
  // Finds a task by its function's address in any slot of an entry, and gives the index of the
  // first entry holding it. The result is -1 when the task is not in the table, which is how the
  // table test recognises an absent one.
  static int EntryOf(SYSCHECKER_TASK_FN f) {
    for (uint32_t i = 0; i < g_sSysChecker.taskCount; ++i)
      for (SYSCHECKER_TASK_FN g : g_sSysChecker.tasks[i].functions)
        if (g == f) return static_cast<int>(i);
    return -1;
  }
  // Takes the first taskCount entries in table order, so comparing the result checks the order and
  // the number of entries as well as the periods.
  static std::vector<uint32_t> Periods() {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < g_sSysChecker.taskCount; ++i) p.push_back(g_sSysChecker.tasks[i].period);
    return p;
  }
  // All four change under one hold of the lock, so code reading them under the same lock sees one
  // consistent set. In the sequences below 0 means nothing is plugged in.
  static void SetChecksums(uint32_t antenna, uint32_t cable, uint32_t activeHandle, uint32_t extDevice) {
    std::lock_guard lock(module_double::ModulesLock());
    M().antennaChecksum = antenna;
    M().cableChecksum = cable;
    M().activeHandleChecksum = activeHandle;
    M().extDeviceChecksum = extDevice;
  }
  // The button defaults release both buttons, so a plain attach or detach causes no key presses.
  static void AttachHandle(bool attached, uint8_t button1 = 0, uint8_t button2 = 0) {
    std::lock_guard lock(module_double::ModulesLock());
    M().handleAttached = attached;
    M().buttons[1] = button1;
    M().buttons[2] = button2;
  }
};

// The numbers are what the accessories read at this step, not changes to the step before. Going
// from 0x1111 to 0x2222 is therefore an exchange and gives a single NewAutoCable, with no
// NoAutoCable ahead of it.
struct ChecksumStep {
  uint32_t antenna, cable, activeHandle, extDevice;
  const char* commands;  // the block sent by the following detection ("" none)
};
struct ChecksumCase {
  const char* what;
  std::vector<ChecksumStep> steps;
};

class ChecksumTest : public AccessoryTest, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ChecksumTest, EachDetectionSendsOneBlockOfTheChanges) {
  // The flags are globals, and a disabled accessory would drop out of the expected blocks, so all
  // four are enabled here.
  g_bCABLE_DISABLE = g_bANTENNA_DISABLE = g_bEXT_DEVICE_DISABLE = g_bACTIVE_ANTENNA_HANDLE_DISABLE = false;
  for (const ChecksumStep& s : GetParam().steps) {
    SetChecksums(s.antenna, s.cable, s.activeHandle, s.extDevice);
    // Marks the journal's end so that each step is compared with its own commands only. For a step
    // expecting "" this proves that an unchanged checksum sends nothing, not even an empty block.
    const size_t before = JournalSize();
    AccessoryDetectionTask();
    EXPECT_EQ(JournalFrom(before), s.commands);
  }
}

// The last argument names each test after its case, so the names must be unique and made of
// letters and digits only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ChecksumTest,
    ::testing::Values(
        ChecksumCase{"CablePluggedExchangedRemoved",
                     {{0, 0x1111, 0, 0, "StartBlock NewAutoCable EndBlock"},
                      {0, 0x1111, 0, 0, ""},
                      {0, 0x2222, 0, 0, "StartBlock NewAutoCable EndBlock"},
                      {0, 0, 0, 0, "StartBlock NoAutoCable EndBlock"}}},
        // Out and back in between two detections (within a second): the
        // checksum the detection sees has not changed.
        ChecksumCase{"SameCableOutAndInWithinASecond",
                     {{0, 0x1111, 0, 0, "StartBlock NewAutoCable EndBlock"}, {0, 0x1111, 0, 0, ""}}},
        ChecksumCase{
            "AllAtOnceInTheBlockOrder",
            {{0xA, 0xC, 0xD, 0xE,
              "StartBlock NewAutoAntenna NewAutoCable NewAutoExtDevice NewAutoActiveAntennaHandle EndBlock"},
             {0, 0, 0, 0,
              "StartBlock NoAutoAntenna NoAutoCable NoAutoExtDevice NoAutoActiveAntennaHandle EndBlock"}}},
        ChecksumCase{"ExtDeviceAndAntenna",
                     {{0xA, 0, 0, 0, "StartBlock NewAutoAntenna EndBlock"},
                      {0xA, 0, 0, 0xE, "StartBlock NewAutoExtDevice EndBlock"},
                      {0xB, 0, 0, 0, "StartBlock NewAutoAntenna NoAutoExtDevice EndBlock"}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AccessoryTest, ADisabledAccessoryIsNeverReadAndKeepsItsStoredChecksum) {
  g_bANTENNA_DISABLE = true;
  // The stored 0x77 differs both from 0 and from the 0x99 the antenna would read, so an overwrite
  // or a clearing would show. The cable stays enabled and proves that the detection did run.
  RTDB_GetCommonDataPtr()->ulAntennaChecksum = 0x77;
  SetChecksums(0x99, 0x1111, 0, 0);
  AccessoryDetectionTask();
  EXPECT_EQ(M().antennaChecksumReads, 0);
  EXPECT_EQ(RTDB_GetCommonDataPtr()->ulAntennaChecksum, 0x77u);
  EXPECT_EQ(RTDB_GetCommonDataPtr()->ulCableChecksum, 0x1111u);
  EXPECT_EQ(M().Count("NewAutoAntenna"), 0);
}

TEST_F(AccessoryTest, AHandlePluggedInSpeedsTheTickAndItsTaskRunsEvery100Ms) {
  g_bACTIVE_ANTENNA_HANDLE_DISABLE = false;
  SYSCHECKER_Init();
  // Nothing attached at start: the forced detection asks for the slow tick.
  Serve(1000);
  EXPECT_EQ(g_sSysChecker.tick.load(), SYSCHECKER_TICK_SLOW);
  // With the handle enabled its entry is the first in the table. It keeps its place while no
  // handle is attached and only its function is null, so the other entries do not move when one is
  // plugged in.
  const int handleEntry = 0;
  EXPECT_EQ(g_sSysChecker.tasks[handleEntry].functions[0], nullptr);

  // The handle's raw heading of 10 less the declination of 15 is -5, which wraps to the 355
  // expected below. The later raw 100 gives 85 without wrapping.
  RTDB_GetDeviceSetupPtr()->rdMagneticDeclination = 15.0;
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().handleCompass = {10.0f, 4.0f, -3.0f};
  }
  AttachHandle(true);
  const size_t before = JournalSize();
  Serve(1000);
  EXPECT_EQ(JournalFrom(before), "StartBlock NewDirAntenna EndBlock");
  EXPECT_EQ(g_sSysChecker.tasks[handleEntry].functions[0], &AntennaHandleTask);
  Serve(100);  // the requested tick from this pass on
  EXPECT_EQ(g_sSysChecker.tick.load(), SYSCHECKER_TICK_FAST);
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfAntHandleHeading, 355.0f);
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->arfAntHandleValues[0], 4.0f);
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->arfAntHandleValues[1], -3.0f);
  // The handle task now reads every 100 ms: a changed heading shows at once.
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().handleCompass.rfHeading = 100.0f;
  }
  Serve(100);
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfAntHandleHeading, 85.0f);

  AttachHandle(false);
  const size_t unplugged = JournalSize();
  Serve(1000);
  // Unplugging is journaled as NoAutoAntenna, the command also sent when an antenna's checksum
  // goes to 0, although plugging in gave NewDirAntenna.
  EXPECT_EQ(JournalFrom(unplugged), "StartBlock NoAutoAntenna EndBlock");
  EXPECT_EQ(g_sSysChecker.tick.load(), SYSCHECKER_TICK_SLOW);
  EXPECT_EQ(g_sSysChecker.tasks[handleEntry].functions[0], nullptr);
}

TEST_F(AccessoryTest, BothHandleButtonsGiveSilentKeyPressesButtonTwoFirst) {
  AttachHandle(true, 1, 1);
  AntennaHandleTask();
  const std::vector<Key> keys = Keys();
  // Each button gives a key down followed by its key up, so two buttons make four events. The
  // assert stops the test before the indexing below could run past a shorter list.
  ASSERT_EQ(keys.size(), 4u);
  const uint32_t silent = plat::devio::kKeyEventSilent;
  const uint32_t up = plat::devio::kKeyEventKeyUp;
  EXPECT_EQ(keys[0].key, 0x7F);
  EXPECT_EQ(keys[0].flags, silent);
  EXPECT_EQ(keys[1].key, 0x7F);
  EXPECT_EQ(keys[1].flags, silent | up);
  EXPECT_EQ(keys[2].key, 0x7E);
  EXPECT_EQ(keys[2].flags, silent);
  EXPECT_EQ(keys[3].key, 0x7E);
  EXPECT_EQ(keys[3].flags, silent | up);
  // Reported once: the next run presses nothing.
  AntennaHandleTask();
  // Keys() holds everything pressed so far, so a count still at 4 means the second run added
  // nothing.
  EXPECT_EQ(Keys().size(), 4u);
}

TEST_F(AccessoryTest, AFailedHandleCompassReadLeavesTheStoredHeading) {
  AttachHandle(true);
  // 42 is a marker: a failed read must neither clear it nor write a corrected value over it.
  RTDB_GetSystemDataPtr()->rfAntHandleHeading = 42.0f;
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().handleCompassResult = RC_DEVICE;
  }
  AntennaHandleTask();
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfAntHandleHeading, 42.0f);
}

TEST(HeadingTest, DeclinationIsSubtractedAndTheResultKeptWithinACircle) {
  struct Case {
    float raw;
    double declination;
    float expected;
  };
  // The cases cover both wraps: 10 - 15 = -5 becomes 355, and 359 + 5 = 364 becomes 4. A result of
  // exactly 360, from 359.5 + 0.5, must become 0, so the range includes 0 and excludes 360.
  for (const Case& c : {Case{10, 15, 355}, Case{359, -5, 4}, Case{100, 0, 100}, Case{359.5f, -0.5, 0},
                        Case{0, 0, 0}, Case{180, 180, 0}})
    EXPECT_FLOAT_EQ(CorrectHeading(c.raw, c.declination), c.expected) << c.raw << " " << c.declination;
}

TEST_F(AccessoryTest, CompassDetectedAtStartAndCorrectedAfterwards) {
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().compassHeading = 10.0f;
  }
  RTDB_GetDeviceSetupPtr()->rdMagneticDeclination = 15.0;
  DetectCompass();
  EXPECT_TRUE(RTDB_GetSystemDataPtr()->bCompassPresent);
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfCompassHeading, 10.0f);  // raw at start
  CompassTask();
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfCompassHeading, 355.0f);
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().compassResult = RC_DEVICE;
  }
  // A failed read in the running task keeps the last corrected heading. Only the detection that
  // follows, failing in the same way, clears the presence flag and sets the heading to 0.
  CompassTask();
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfCompassHeading, 355.0f);
  DetectCompass();
  EXPECT_FALSE(RTDB_GetSystemDataPtr()->bCompassPresent);
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfCompassHeading, 0.0f);
}

TEST_F(AccessoryTest, RfTemperatureFallsBackToRoomTemperatureOnAFailedRead) {
  RFTemperatureTask();
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfRfTemperature, 31.5f);
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().rfTempResult = RC_DEVICE;
  }
  // Unlike the compass, a failed read here does not keep the last value: the 31.5 just stored is
  // replaced by 22.
  RFTemperatureTask();
  EXPECT_FLOAT_EQ(RTDB_GetSystemDataPtr()->rfRfTemperature, 22.0f);
}

TEST_F(AccessoryTest, GpsPowerFollowsThePresencePin) {
  struct Case {
    bool pin, power;
    std::vector<bool> powerCalls;
  };
  // The power is switched only where it disagrees with the pin: pin on and power off gives one
  // call with true, the reverse one call with false. Where both agree the list is empty, so a
  // needless switch fails the case.
  for (const Case& c : {Case{true, false, {true}}, Case{false, true, {false}}, Case{true, true, {}},
                        Case{false, false, {}}}) {
    {
      std::lock_guard lock(module_double::ModulesLock());
      M().gpsPin = c.pin;
      M().gpsPower = c.power;
      M().gpsPowerCalls.clear();
      M().gpsLogFile = true;
    }
    // A fix is planted before every case, so the status of 0 afterwards can only come from
    // InitGps.
    RTDB_GetSystemDataPtr()->sGpsLocation.ulStatus = kGPS_STATUS_FIX;
    InitGps();
    EXPECT_EQ(M().gpsPowerCalls, c.powerCalls) << c.pin << c.power;
    EXPECT_EQ(RTDB_GetSystemDataPtr()->bGpsPresent, c.pin);
    EXPECT_EQ(RTDB_GetSystemDataPtr()->sGpsLocation.ulStatus, 0u);
    EXPECT_TRUE(M().gpsLogState);
  }
}

// The first flags are what the device has or disables, periods is the whole table in order in
// milliseconds, and the last two say whether the GPS and compass tasks must be in it. Having the
// hardware is not enough: the QTA row has both devices and expects neither task.
struct TableCase {
  const char* what;
  eDeviceType type;
  bool gps, compass, accessoriesDisabled, handleDisabled, battery, dataLogger;
  std::vector<uint32_t> periods;
  bool gpsTask, compassTask;
};

class TaskTableTest : public AccessoryTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TaskTableTest, EntriesArePresentByConditionAndCloseUp) {
  const TableCase& c = GetParam();
  {
    std::lock_guard lock(module_double::ModulesLock());
    M().gpsPin = c.gps;
    // The compass has no pin in this setup. Its absence is played by a failing read, which the
    // detection takes as no compass.
    M().compassResult = c.compass ? RC_OK : RC_DEVICE;
  }
  g_bCABLE_DISABLE = g_bANTENNA_DISABLE = g_bEXT_DEVICE_DISABLE = c.accessoriesDisabled;
  g_bACTIVE_ANTENNA_HANDLE_DISABLE = c.handleDisabled;
  g_bMAIN_BATTERY_BUILD_IN = c.battery;
  g_abFctnalityAvailable[kFctDataLoggerActivated] = c.dataLogger;
  g_bDELETE_ALL_FILES_DATALOGGER = false;
  g_eDeviceType = c.type;
  SYSCHECKER_Init();
  EXPECT_EQ(Periods(), c.periods);
  EXPECT_EQ(EntryOf(&GpsTask) >= 0, c.gpsTask);
  EXPECT_EQ(EntryOf(&CompassTask) >= 0, c.compassTask);
  // The countdown entry follows the handle's, and moves up to index 0 when the handle is disabled,
  // since a left-out entry leaves no gap.
  EXPECT_EQ(EntryOf(&CountdownTask), c.handleDisabled ? 0 : 1);
  // The RF temperature has no entry of its own: it is the second function of the battery entry and
  // so shares its period and its condition.
  if (c.battery) {
    const sSYSCHECKER_TASK& b = g_sSysChecker.tasks[EntryOf(&BatteryTask)];
    EXPECT_EQ(b.functions[1], &RFTemperatureTask);
  }
  // The handle's entry starts empty; without a handle the tick stays fast.
  if (c.handleDisabled) EXPECT_EQ(g_sSysChecker.tickRequest.load(), 0u);
  // The availability table is global and would otherwise add the data logger's entry to tables
  // built by later tests.
  g_abFctnalityAvailable[kFctDataLoggerActivated] = false;
}

// The rows can be read against each other: KmwWithGpsNoCompassTask has the six periods of
// TovWithoutCompass and one more 1000 for GPS. With accessories, handle and battery all gone, just
// 1000 and 600000 remain.
INSTANTIATE_TEST_SUITE_P(Conditions, TaskTableTest,
                         ::testing::Values(TableCase{"TovWithCompassAndGps",
                                                     DEVICE_TOV,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     true,
                                                     true,
                                                     {100, 1000, 1000, 5000, 1000, 1000, 1000, 2500, 600000},
                                                     true,
                                                     true},
                                           TableCase{"QtaNeverRunsGps",
                                                     DEVICE_QTA,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     {100, 1000, 1000, 1000, 2500, 600000},
                                                     false,
                                                     false},
                                           TableCase{"KmwWithGpsNoCompassTask",
                                                     DEVICE_KMW,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     {100, 1000, 1000, 1000, 1000, 2500, 600000},
                                                     true,
                                                     false},
                                           TableCase{"TovWithoutCompass",
                                                     DEVICE_TOV,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     {100, 1000, 1000, 1000, 2500, 600000},
                                                     false,
                                                     false},
                                           TableCase{"AllAccessoriesDisabledNoBattery",
                                                     DEVICE_QTA,
                                                     false,
                                                     false,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     {1000, 600000},
                                                     false,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AccessoryTest, OperatingHoursAtStartEveryTenMinutesOfCheckerTime) {
  // With the handle disabled nothing asks for the slow tick, so the checker stays on the fast one
  // for the whole run.
  g_bACTIVE_ANTENNA_HANDLE_DISABLE = true;
  SYSCHECKER_Init();
  // The hours are refreshed once during SYSCHECKER_Init, giving 60, and again when the checker's
  // time reaches 600000 ms, giving 120. The ten minutes pass on the virtual clock only.
  EXPECT_EQ(RTDB_GetSystemDataPtr()->ulOperatingTime, 60u);
  Serve(600000);
  EXPECT_EQ(RTDB_GetSystemDataPtr()->ulOperatingTime, 120u);
  EXPECT_EQ(RTDB_GetSystemDataPtr()->ulOperatingTimeOnBattery, 120u);
  EXPECT_EQ(g_sSysChecker.tick.load(), SYSCHECKER_TICK_FAST);
}

}  // namespace
