// The directional antenna handle and the accessory checksums, through the
// bus, from the virtual instrument's models.
#include "modules/hwd_module.h"
#include "modules/module_threads.h"
#include "modules_fixture.h"
#include "platform/text/text.h"
#include "sim/eeprom_model.h"

namespace {

using DevicesTest = ModulesTest;

TEST_F(DevicesTest, HandleAnswersOnlyWhilePlugged) {
  sANT_ID_DATA id{{0xAA, 0xAA}};
  EXPECT_EQ(ANTHANDLE_GetAntID_ButtonData(&id, nullptr), RC_DEVICE);
  EXPECT_EQ(id.abId[0], 0xAA) << "unchanged on failure";
  Set("DirAntenna.Plugged", "1");
  Set("DirAntenna.Id", "0x0307");
  ASSERT_EQ(ANTHANDLE_GetAntID_ButtonData(&id, nullptr), RC_OK);
  EXPECT_EQ(id.abId[0], 0x03);
  EXPECT_EQ(id.abId[1], 0x07);
  Set("DirAntenna.Plugged", "0");
  EXPECT_EQ(ANTHANDLE_GetAntID_ButtonData(&id, nullptr), RC_DEVICE);
}

// A press is reported once, in the byte of its button; reading only the
// identifier (the detection does) does not use it up.
TEST_F(DevicesTest, ButtonPressesAreReportedOnce) {
  Set("DirAntenna.Plugged", "1");
  Set("DirAntenna.Press", "3");
  sANT_ID_DATA id{};
  ASSERT_EQ(ANTHANDLE_GetAntID_ButtonData(&id, nullptr), RC_OK);
  sBUTTON_DATA b{};
  ASSERT_EQ(ANTHANDLE_GetAntID_ButtonData(nullptr, &b), RC_OK);
  EXPECT_EQ(b.abData[0], 2);
  EXPECT_EQ(b.abData[1], 1);
  EXPECT_EQ(b.abData[2], 1);
  ASSERT_EQ(ANTHANDLE_GetAntID_ButtonData(nullptr, &b), RC_OK);
  EXPECT_EQ(b.abData[1], 0);
  EXPECT_EQ(b.abData[2], 0);
  Set("DirAntenna.Press", "2");
  ASSERT_EQ(ANTHANDLE_GetAntID_ButtonData(&id, &b), RC_OK);
  EXPECT_EQ(b.abData[1], 0);
  EXPECT_EQ(b.abData[2], 1);
}

TEST_F(DevicesTest, HandleCompass) {
  Set("DirAntenna.Plugged", "1");
  Set("DirAntenna.Heading", "-10");
  Set("DirAntenna.Pitch", "-12.5");
  Set("DirAntenna.Roll", "3.2");
  sCOMPASS_DATA c{};
  ASSERT_EQ(ANTHANDLE_GetCompassData(&c), RC_OK);
  EXPECT_NEAR(c.rfHeading, 350.0f, 0.05f);
  EXPECT_NEAR(c.rfPitch, -12.5f, 0.05f);
  EXPECT_NEAR(c.rfRoll, 3.2f, 0.05f);
}

TEST_F(DevicesTest, InstrumentCompass) {
  Set("Compass.Heading", "271.3");
  float h = -1;
  ASSERT_EQ(HMC6352_Data(&h), RC_OK);
  EXPECT_NEAR(h, 271.3f, 0.05f);
  Set("Compass.Present", "0");
  h = -1;
  EXPECT_EQ(HMC6352_Data(&h), RC_DEVICE);
  EXPECT_EQ(h, -1.0f);
}

TEST_F(DevicesTest, RfTemperatureFromTheBoardSensor) {
  Set("Temperature.RFboard", "41.5");
  float t = 0;
  ASSERT_EQ(RF_TempGet(&t), RC_OK);
  EXPECT_NEAR(t, 41.5f, 0.1f);
}

// Nothing attached is 0; each accessory has its own non-zero checksum; a
// cable exchanged for another changes it, the same cable out and in again
// gives the same value.
TEST_F(DevicesTest, AccessoryChecksums) {
  struct Slot {
    const char* plug;
    const char* serial;
    uint32_t (*checksum)();
  };
  const Slot slots[] = {
      {"Accessory.Antenna", "Accessory.AntennaSerial", NDEV_GetAutoAntennaChecksum},
      {"Accessory.Cable", "Accessory.CableSerial", NDEV_GetAutoCableChecksum},
      {"Accessory.AntennaHandle", "Accessory.AntennaHandleSerial", NDEV_GetAutoActiveAntennaHandleChecksum},
      {"Accessory.ExtDevice", "Accessory.ExtDeviceSerial", NDEV_GetAutoExtDeviceChecksum}};
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.plug);
    EXPECT_EQ(s.checksum(), 0u);
    Set(s.plug, "1");
    const uint32_t blank = s.checksum();
    EXPECT_NE(blank, 0u) << "an accessory with a blank EEPROM is still attached";
    Set(s.serial, "1001");
    const uint32_t first = s.checksum();
    Set(s.serial, "2002");
    const uint32_t second = s.checksum();
    EXPECT_NE(first, blank);
    EXPECT_NE(second, first);
    Set(s.plug, "0");
    EXPECT_EQ(s.checksum(), 0u);
    Set(s.plug, "1");
    EXPECT_EQ(s.checksum(), second);
  }
}

// An EEPROM whose identity block sums to zero must not read as "nothing".
TEST_F(DevicesTest, ZeroSumIdentityStillCountsAsAttached) {
  Set("Accessory.Cable", "1");
  const uint8_t zeros[32] = {};
  inst_->Eeprom(sim::EepromId::Cable)->Poke(0, zeros, sizeof zeros);
  EXPECT_EQ(NDEV_GetAutoCableChecksum(), 0xFFFFFFFFu);
}

// A part that does not answer on the bus reads as removed.
TEST_F(DevicesTest, SilentAccessoryIsRemoved) {
  Set("Accessory.Antenna", "1");
  inst_->Bus(1).InjectFault(0x51, sim::I2cFault::NoAck);
  EXPECT_EQ(NDEV_GetAutoAntennaChecksum(), 0u);
}

}  // namespace

// The battery type the modules take into the device settings names the
// capacity file: an erased CPU-module EEPROM still gives the default type,
// not an empty name (which would leave the capacity at 0 %).
TEST_F(DevicesTest, TheBatteryTypeIsTheDefaultOnAnErasedEeprom) {
  inst_->Eeprom(sim::EepromId::CpuModule)->Fill(0xFF);
  RTDB_GetSystemDataPtr()->sDeviceSettings.wstrBatteryType[0] = 0;
  ASSERT_EQ(DC_Init(false), RC_OK);
  RtdbSystemDataLock lock;
  EXPECT_EQ(plat::WString(RTDB_GetSystemDataPtr()->sDeviceSettings.wstrBatteryType), u"5108_42_07");
}
