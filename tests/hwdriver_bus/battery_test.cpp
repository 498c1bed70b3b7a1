// The battery capacity file, the lookup and the measurements.
#include "hwdriver/battery.h"

#include <string>

#include "hwdriver/ds1631.h"
#include "instrument_fixture.h"

namespace {

// Two curves, for 0 and 25 degrees. A filter size of 1 lets each sample stand alone, so a lookup
// does not depend on the ones before it. The running limit is left out on purpose to show its
// default surviving.
const char kCurves[] =
    "[Filter]\nFilterSizeTemp=1\nFilterSizeVltge=1\n"
    "[LowBat]\nStartup=7\nCleanDatalogger=40\n"
    "[0]\nTemp=0\n100=8.4\n90=8.2\n80=8.0\n70=7.9\n60=7.8\n50=7.7\n40=7.6\n30=7.5\n20=7.4\n10=7.3\n5=7.1\n0="
    "6.8\n"
    "[1]\nTemp=25\n100=8.5\n90=8.3\n80=8.1\n70=8.0\n60=7.9\n50=7.8\n40=7.7\n30=7.6\n20=7.5\n10=7.5\n5=7.2\n0="
    "6.9\n";

class BatteryTest : public InstrumentTest {
 protected:
  // The limits are globals that loading a file overwrites, so they are put back before each test.
  // They differ from the 7 and 40 in the file, which makes a value taken from the file
  // recognisable.
  void SetUp() override {
    InstrumentTest::SetUp();
    g_usLowBatLimit_startup = 5;
    g_usLowBatLimit_running = 5;
    g_usLowBatLimit_cleanDatalogger = 30;
  }
  eReturnCode Load(const std::string& text) {
    plat::fs::CreateDirectories(u"\\Windows");
    EXPECT_TRUE(plat::fs::WriteFileAtomic(u"\\Windows\\test.bci", text.data(), text.size()));
    return GetBattIniFile(u"\\Windows\\test.bci");
  }
  // 999 lies outside 0 to 100, so a lookup that reports RC_OK without storing a capacity is
  // noticed.
  uint16_t State(float v, float t) {
    uint16_t c = 999;
    EXPECT_EQ(GetBatteryState(v, t, &c), RC_OK);
    return c;
  }
};

TEST_F(BatteryTest, LookupFollowsTheCurves) {
  ASSERT_EQ(Load(kCurves), RC_OK);
  EXPECT_EQ(g_usLowBatLimit_startup, 7);
  EXPECT_EQ(g_usLowBatLimit_running, 5) << "a limit the file does not give keeps its default";
  EXPECT_EQ(g_usLowBatLimit_cleanDatalogger, 40);
  struct Case {
    float volts, celsius;
    uint16_t capacity;
  } cases[] = {
      {7.65f, 0, 40}, {8.6f, 0, 100},     {6.5f, 0, 0},
      {8.4f, 0, 100}, {7.65f, 12.4f, 40}, {7.65f, 12.5f, 30},  // row 1 from the midpoint on
      {7.5f, 25, 10},  // equal neighbours (20 % and 10 % at 7.5 V): the lower capacity
  };
  for (const Case& c : cases)
    EXPECT_EQ(State(c.volts, c.celsius), c.capacity) << c.volts << " V " << c.celsius;
}

// The sample order matters, because the mean carries over between lookups. 8.0 and 7.0 average to
// 7.5; 9.6 is then 2.1 V away and replaces the mean instead of joining it.
TEST_F(BatteryTest, FiltersAverageAndRestartOnAJump) {
  ASSERT_EQ(Load(std::string(kCurves).replace(std::string(kCurves).find("FilterSizeVltge=1"), 17,
                                              "FilterSizeVltge=4")),
            RC_OK);
  State(8.0f, 0);
  State(7.0f, 0);  // mean 7.5
  sBATT_FILTER volt;
  BATT_GetTable(nullptr, nullptr, &volt);
  EXPECT_FLOAT_EQ(volt.mean, 7.5f);
  EXPECT_EQ(volt.count, 2);
  State(9.6f, 0);  // more than 2 V away: the mean restarts at the sample
  BATT_GetTable(nullptr, nullptr, &volt);
  EXPECT_FLOAT_EQ(volt.mean, 9.6f);
  EXPECT_EQ(volt.count, 1);
  EXPECT_FLOAT_EQ(volt.hysteresis, 0.05f) << "hysteresis 0 becomes 0.05";
}

// Three ways to be invalid: a zero voltage in the second row, row numbers that jump from 0 to 2,
// and a file without any rows. The lookup then reports an error but still stores 33 as a fallback
// capacity.
TEST_F(BatteryTest, BadFilesLeaveTheTableInvalid) {
  const std::string zeroVoltage = std::string(kCurves).replace(std::string(kCurves).find("5=7.2"), 5, "5=0");
  const std::string gap = std::string(kCurves).replace(std::string(kCurves).find("[1]"), 3, "[2]");
  const char* cases[] = {zeroVoltage.c_str(), gap.c_str(), "[Filter]\nFilterSizeTemp=3\n"};
  for (const char* c : cases) {
    EXPECT_EQ(Load(c), RC_GENERAL);
    uint16_t capacity = 0;
    EXPECT_EQ(GetBatteryState(7.9f, 20, &capacity), RC_GENERAL);
    EXPECT_EQ(capacity, 33);
  }
  EXPECT_EQ(GetBattIniFile(u"\\Windows\\missing.bci"), RC_GENERAL);
}

// Levels 100 to 60 get 8 V and the rest 7 V. At 500 degrees the last row applies: 7.5 V is below
// the 8 V of level 60, and the equal 7 V entries lead from 50 down to 0.
TEST_F(BatteryTest, MoreRowsThanTheTableHoldsStayInside) {
  std::string text = "[Filter]\nFilterSizeVltge=1\n";
  const char* const levels[] = {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "5", "0"};
  for (int r = 0; r < 20; ++r) {
    text += "[" + std::to_string(r) + "]\n";
    if (r < 19) text += "Temp=" + std::to_string(r) + "\n";
    for (int j = 0; j < 12; ++j) text += std::string(levels[j]) + (j < 5 ? "=8\n" : "=7\n");
    // The last row's "Temp" after its voltages keeps the reading going.
    if (r == 19) text += "Temp=19\n";
  }
  // Rows the table cannot hold: beyond 19, negative, huge.
  for (int r : {20, 25, 1000, -3, 99999})
    text += "[" + std::to_string(r) + "]\nTemp=" + std::to_string(r) + "\n100=9\n";
  // Surplus rows are ignored rather than refused, so loading still succeeds.
  ASSERT_EQ(Load(text), RC_OK);
  sBATT_CAPACITY_TABLE t;
  BATT_GetTable(&t, nullptr, nullptr);
  EXPECT_EQ(t.rowCount, 20);
  EXPECT_FLOAT_EQ(t.rows[19].temperature, 19.0f);
  EXPECT_EQ(State(7.5f, 500.0f), 0) << "equal voltages run down to the lowest level of row 19";
}

TEST_F(BatteryTest, MeasurementUsesSensorAndAdcWithDefaultsOnFailure) {
  ASSERT_EQ(Load(kCurves), RC_OK);
  Set("Battery.Voltage", "7.65");
  Set("Temperature.Mainboard", "3");
  // The conversion is started after the temperature is set, so the register holds 3 degrees when
  // it is read. That is nearest to the 0 degree row, hence 40.
  ASSERT_EQ(DS1631_Command(sMainboardTemp.device, DS1631_CMD_START_CONVERT), RC_OK);
  float v = 0, t = 0;
  uint16_t c = 0;
  EXPECT_EQ(GetBatteryMeasurement(&v, &t, &c), RC_OK);
  EXPECT_NEAR(v, 7.65f, 0.02f);
  EXPECT_NEAR(t, 3.0f, 0.1f);
  EXPECT_EQ(c, 40);
  Set("Faults.AdcFail", "8");
  EXPECT_EQ(GetBatteryMeasurement(&v, &t, &c), RC_DEVICE);
  EXPECT_FLOAT_EQ(v, 7.5f);
  // The ADC fault is still active, so the return code alone would not show that the sensor failed
  // too; the default of 22 degrees does.
  inst_->Bus(2).InjectFault(0x4F, sim::I2cFault::NoAck);
  EXPECT_EQ(GetBatteryMeasurement(&v, &t, &c), RC_DEVICE);
  EXPECT_FLOAT_EQ(t, 22.0f);
}

// The pin must go high before the reading and low after it, with at least 500 ms spent in the
// call. On failure the output is set to 0 rather than left at its old value.
TEST_F(BatteryTest, LithiumCellIsReadUnderItsTestPin) {
  Set("Battery.Lithium", "2.9");
  const uint64_t before = clock_.MonotonicMs();
  float v = 0;
  ASSERT_EQ(HWD_ReadLiBattery(&v), RC_OK);
  EXPECT_NEAR(v, 2.9f, 0.01f);
  EXPECT_GE(clock_.MonotonicMs() - before, 500u);
  const auto history = inst_->Gpio().History();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].pin, 31);
  EXPECT_EQ(history[0].value, 1);
  EXPECT_EQ(history[1].value, 0);
  GPIO_Close();
  v = 5;
  EXPECT_EQ(HWD_ReadLiBattery(&v), RC_DEVICE);
  EXPECT_EQ(v, 0.0f);
}

}  // namespace
