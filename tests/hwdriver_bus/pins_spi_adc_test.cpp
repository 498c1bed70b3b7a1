// GPIO pins, SPI words, the power ADC and the voltage test.
#include <cstring>

#include "common/global_parameters.h"
#include "hwdriver/battery.h"
#include "hwdriver/voltage_test.h"
#include "instrument_fixture.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "sim/gpio_model.h"

namespace {

using PinsSpiAdcTest = InstrumentTest;

TEST_F(PinsSpiAdcTest, OutputsAreRecordedWithTheirTime) {
  sLED_SG.value = 1;
  ASSERT_EQ(GPIODEF_PinSet(&sLED_SG), RC_OK);
  // Pin times are in microseconds while the clock advances in milliseconds, hence the division by
  // 1000 before the comparison with 250 below.
  clock_.Advance(250);
  sLED_SG.value = 0;
  ASSERT_EQ(GPIODEF_PinSet(&sLED_SG), RC_OK);
  const auto history = inst_->Gpio().History();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].bank, 0);
  EXPECT_EQ(history[0].pin, 26);
  EXPECT_EQ(history[0].value, 1);
  EXPECT_EQ(history[1].value, 0);
  EXPECT_EQ((history[1].micros - history[0].micros) / 1000, 250u);
  sGPIO_PIN_DEF readBack = sLED_SG;
  // Starts from a value that was never set, so the 0 read back must come from the pin and not from
  // the copied struct.
  readBack.value = 7;
  ASSERT_EQ(GPIODEF_PinGet(&readBack), RC_OK);
  EXPECT_EQ(readBack.value, 0u);
}

TEST_F(PinsSpiAdcTest, ExternalPowerFollowsTheCharger) {
  EXPECT_FALSE(IsPowerLine());
  Set("Charger.Connected", "1");
  sGPIO_PIN_DEF* ext = GPIODEF_Find(u"PWR_EXT");
  ASSERT_TRUE(ext);
  ASSERT_EQ(GPIODEF_PinGet(ext), RC_OK);
  // The pin is active low: level 0 means that external power is present, and IsPowerLine turns
  // that into true.
  EXPECT_EQ(ext->value, 0u);
  EXPECT_TRUE(IsPowerLine());
  GPIO_Close();
  // With the channel closed the read fails. The stored level is first changed from 0 to 1, so an
  // unwanted overwrite with 0 would show.
  ext->value = 1;
  EXPECT_EQ(GPIODEF_PinGet(ext), RC_DEVICE);
  EXPECT_EQ(ext->value, 1u) << "a failed read keeps the stored level";
  EXPECT_EQ(GPIODEF_PinSet(nullptr), RC_ARGUMENT);
}

TEST_F(PinsSpiAdcTest, SpiWordsCarryTheirWidth) {
  ASSERT_EQ(SPI_Write24(0x9F8013), RC_OK);
  ASSERT_EQ(SPI_Write32(0x80000020), RC_OK);
  // Both writes land in the same list in call order, and the recorded bit count tells a 24-bit
  // word from a 32-bit one.
  const auto words = inst_->Spi().Words(1);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].bits, 24);
  EXPECT_EQ(words[0].word, 0x9F8013u);
  EXPECT_EQ(words[1].bits, 32);
  EXPECT_EQ(words[1].word, 0x80000020u);
  SPI_Close();
  EXPECT_EQ(SPI_Write24(1), RC_DEVICE);
  EXPECT_EQ(SPI_GetLastError(), SPI_LASTERR_EXCHANGE);
}

TEST_F(PinsSpiAdcTest, AdcReadsScenarioVoltagesAndFails) {
  Set("Battery.Voltage", "8.0");
  uint16_t raw = 0;
  ASSERT_EQ(PMI_AdcDigitGet(ADC_V_BATT, &raw), RC_OK);
  float v = 0;
  PMI_ADCCalcVolt(raw, &v);
  // 8.0 V at the battery is about 1.493 V at the ADC after the 5.36 divider. One ADC step of 2.25
  // mV is then about 12 mV of battery voltage, so the 0.02 V tolerance covers a little more than
  // one step.
  EXPECT_NEAR(v * 5.36f, 8.0f, 0.02f);
  // 1023 is the largest raw value and gives the full scale of 2.3 V.
  PMI_ADCCalcVolt(1023, &v);
  EXPECT_NEAR(v, 2.3f, 1e-5f);
  Set("Faults.AdcFail", "8");
  EXPECT_EQ(PMI_AdcDigitGet(ADC_V_BATT, &raw), RC_DEVICE);
  EXPECT_EQ(PMI_GetLastError(), PMI_LASTERR_ADC);
  EXPECT_EQ(PMI_AdcDigitGet(16, &raw), RC_ARGUMENT);
}

TEST(VoltageLimitList, Entries) {
  // The empty entry between the two semicolons takes no index, but the entry with three fields
  // does: index 2 fails on V_MEAS3, and V_MEAS4 is still found at index 3.
  const char16_t* list =
      u"5, V_MEAS1,  1.64, 0.05;\t\t6,V_MEAS2,1.45,0.03;;7,V_MEAS3,1.46;9,V_MEAS4,1.50,0.04;";
  struct Case {
    int index;
    bool ok;
    int channel;
    const char16_t* name;
    float nominal, tolerance;
  } cases[] = {
      {0, true, 5, u"V_MEAS1", 1.64f, 0.05f}, {1, true, 6, u"V_MEAS2", 1.45f, 0.03f},
      {2, false, 0, u"", 5.0f, 10.0f},        {3, true, 9, u"V_MEAS4", 1.50f, 0.04f},
      {4, false, 0, u"", 5.0f, 10.0f},        {-1, false, 0, u"", 5.0f, 10.0f},
  };
  // The fields are compared for failed lookups as well, because a failure has a defined result:
  // channel 0, an empty name, nominal 5 and tolerance 10.
  for (const Case& c : cases) {
    sHWD_VOLTAGE_LIMIT e;
    EXPECT_EQ(HWD_VoltageLimitGet(list, c.index, &e), c.ok) << c.index;

    EXPECT_EQ(e.channel, c.channel) << c.index;
    EXPECT_EQ(plat::WString(plat::FieldView(e.name)), plat::WString(c.name)) << c.index;
    EXPECT_FLOAT_EQ(e.nominal, c.nominal) << c.index;
    EXPECT_FLOAT_EQ(e.tolerance, c.tolerance) << c.index;
  }
  sHWD_VOLTAGE_LIMIT e;
  // The eighth entry is well formed, so its refusal comes from the index 7 alone.
  EXPECT_FALSE(HWD_VoltageLimitGet(u"1,a,1,1;2,b,1,1;3,c,1,1;4,d,1,1;5,e,1,1;6,f,1,1;7,g,1,1;8,h,1,1", 7, &e))
      << "only seven entries";
  EXPECT_FALSE(HWD_VoltageLimitGet(u"x, a, 1, 1", 0, &e));
}

class VoltageTest : public InstrumentTest {
 protected:
  void TearDown() override {
    // The limit list is a global that outlives the fixture. Ending it at its first character keeps
    // one test's limits out of the next.
    g_wstrHWTestVoltage_Limits[0] = 0;
    InstrumentTest::TearDown();
  }
  void SetList(const char16_t* list) { plat::CopyBounded(g_wstrHWTestVoltage_Limits, 260, list); }
};

TEST_F(VoltageTest, TooHighIsLoggedAndFails) {
  SetList(u"5, V_MEAS1,  1.64, 0.05;");
  // The upper limit is 1.64 + 0.05 = 1.69 V. A supply of 1.70 V becomes raw 756, which reads
  // 1.6997 V and is logged as 1.700V.
  Set("Supply.ADC_V_MEAS1", "1.70");
  EXPECT_EQ(HWD_VoltageTest(), RC_OUT_OF_LIMITS);
  EXPECT_NE(TraceText().find("Voltage [V_MEAS1] too high  1.700V >= 1.690V"), std::string::npos)
      << TraceText();
}

TEST_F(VoltageTest, BoundariesAndEarlyEnd) {
  // Raw 729 reads 1.6390 V (the ADC steps are 2.25 mV): put the limits on it.
  float at = 0;
  PMI_ADCCalcVolt(729, &at);
  // 1.6395 V lies between two ADC steps and comes out as raw 729, the reading held in "at".
  Set("Supply.ADC_V_MEAS2", "1.6395");
  EXPECT_EQ(HWD_VoltageTest(), RC_OK) << "an empty list passes";
  // %.9g gives back the same float: the reading lies exactly on the limit.
  SetList(plat::FormatString(u"6,LOW,%.9g,0", at).c_str());
  EXPECT_EQ(HWD_VoltageTest(), RC_OUT_OF_LIMITS);
  EXPECT_NE(TraceText().find("Voltage [LOW] too low"), std::string::npos);
  // The nominal value lies 0.25 below the reading, so the upper limit meets it exactly while the
  // lower one is 0.5 V away. A quarter is exact in binary, so no rounding moves the limit.
  SetList(plat::FormatString(u"6,HIGH,%.9g,0.25", at - 0.25f).c_str());
  EXPECT_EQ(HWD_VoltageTest(), RC_OUT_OF_LIMITS);
  EXPECT_NE(TraceText().find("Voltage [HIGH] too high"), std::string::npos);
  // M2 passes with limits of 1.5 and 1.7 V. NEVER would fail at 5 V if it were reached, so RC_OK
  // proves that the test stopped at M3.
  SetList(u"6,M2,1.60,0.1;7,M3,1.46;12,NEVER,5,0.1");
  EXPECT_EQ(HWD_VoltageTest(), RC_OK) << "an entry of three fields ends the test";
  Set("Faults.AdcFail", "6");
  // The reading of about 1.639 V would exceed the upper limit of 1.6 V, but with the fault set 0 V
  // is compared with the lower limit of 1.4 V. Both ways give the same code.
  SetList(u"6,M2,1.5,0.1");
  EXPECT_EQ(HWD_VoltageTest(), RC_OUT_OF_LIMITS) << "a failed read counts as 0 V";
}

}  // namespace
