// Operating hours kept in the mainboard EEPROM: they grow while the
// firmware runs and carry on across power cycles.
#include "hwdriver/battery.h"
#include "modules/hwd_module.h"
#include "modules_fixture.h"
#include "platform/kernel/clock.h"
#include "sim/power_switch.h"

namespace {

class OperatingHoursTest : public ModulesTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    HWD_Deinit();  // a run of its own, whatever an earlier test left
    ReopenBuses();
  }
  void ReopenBuses() {
    for (uint8_t b = 1; b <= 3; ++b) ASSERT_EQ(I2C_Init(b), RC_OK);
    ASSERT_EQ(GPIO_Open(), RC_OK);
  }
  // What FirmwareMain does: the counters held in the system data go in and
  // come back refreshed.
  void Refresh() { ASSERT_EQ(HWD_RefreshOperationHours(&total_, &battery_), RC_OK); }
  // The firmware ends (HWD_Deinit), the instrument is switched off and on.
  void PowerCycle() {
    HWD_Deinit();
    std::string error;
    ASSERT_TRUE(sim::PowerOnInstrument(root_, {}, &error)) << error;
    ReopenBuses();
    total_ = battery_ = 0;  // a new firmware process starts with empty records
  }

  plat::VirtualClock clock_{5000};
  plat::ScopedClock scoped_{clock_};
  uint32_t total_ = 0, battery_ = 0;
};

TEST_F(OperatingHoursTest, GrowAcrossTwoPowerCycles) {
  Refresh();
  EXPECT_EQ(total_, 0u) << "a factory-fresh mainboard";
  clock_.Advance(600000);
  Refresh();
  EXPECT_EQ(total_, 600u);
  EXPECT_EQ(battery_, 600u);
  clock_.Advance(90500);
  Refresh();
  EXPECT_EQ(total_, 690u);

  PowerCycle();
  Refresh();
  EXPECT_EQ(total_, 690u) << "read back from the EEPROM, nothing counted twice";
  clock_.Advance(1500);
  Refresh();
  EXPECT_EQ(total_, 691u) << "whole seconds only; the half second at the end of the last run is not counted";

  PowerCycle();
  Set("Charger.Connected", "1");
  Refresh();
  clock_.Advance(10000);
  Refresh();
  EXPECT_EQ(total_, 701u);
  EXPECT_EQ(battery_, 691u) << "no battery time with the charger connected";
}

// The slots are written in turn: a damaged newest slot costs one interval,
// never the whole count.
TEST_F(OperatingHoursTest, ADamagedSlotFallsBackToTheOtherOne) {
  Refresh();
  clock_.Advance(100000);
  Refresh();  // slot 1: 100 s
  clock_.Advance(50000);
  Refresh();  // slot 0: 150 s
  uint8_t byte = 0;
  inst_->Eeprom(sim::EepromId::Mainboard)->Peek(0x108, &byte, 1);
  byte ^= 0xFF;
  inst_->Eeprom(sim::EepromId::Mainboard)->Poke(0x108, &byte, 1);
  PowerCycle();
  Refresh();
  EXPECT_EQ(total_, 100u);
}

// Counters in the caller's record that are ahead of the EEPROM (a mainboard
// exchanged or erased) are not thrown back.
TEST_F(OperatingHoursTest, ACallerAheadOfTheEepromIsKept) {
  total_ = 5000;
  battery_ = 4000;
  Refresh();
  EXPECT_EQ(total_, 5000u);
  EXPECT_EQ(battery_, 4000u);
  PowerCycle();
  Refresh();
  EXPECT_EQ(total_, 5000u);
}

TEST_F(OperatingHoursTest, AMainboardEepromThatDoesNotAnswerIsReported) {
  inst_->Bus(2).InjectFault(0x51, sim::I2cFault::NoAck);
  total_ = 7;
  EXPECT_NE(HWD_RefreshOperationHours(&total_, &battery_), RC_OK);
  EXPECT_EQ(total_, 7u) << "the time already counted stays in the record";
}

}  // namespace
