// StoreTest with the virtual instrument's CPU-module EEPROM on bus 2 and a
// small variants file in the application directory "\Windows\".
#pragma once

#include "hwdriver/eeprom.h"
#include "hwdriver/eeprom_records.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"
#include "store_fixture.h"

class IdentityTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root_, true, &error)) << error;
    inst_ = sim::Instrument::Create(root_, &error);
    ASSERT_TRUE(inst_) << error;
    plat::devio::SetBackend(inst_);
    ASSERT_EQ(I2C_Init(2), RC_OK);
    Put(u"\\Windows\\Variants.ini",
        "[KMW6]\nname=KMW-6 Analyser\nprefix=KMW\noptionINI=OptKMW.ini\n"
        "[QTA3]\nname=QTA-3 Tester\nprefix=QTA\n"
        "[unknown]\nname=Unknown\nprefix=unknown\noptionINI=OptUnknown.ini\n");
  }
  void TearDown() override {
    I2C_DeInit(2);
    plat::devio::SetBackend(nullptr);
    inst_.reset();
    StoreTest::TearDown();
  }
  static void Put(const std::u16string& path, const std::string& text) {
    const size_t cut = path.rfind(u'\\');
    plat::fs::CreateDirectories(path.substr(0, cut));
    ASSERT_TRUE(plat::fs::WriteFileAtomic(path, text.data(), text.size()));
  }
  // Makes the EEPROM identity invalid, as on a blank CPU module.
  static void EraseIdentity() {
    const uint8_t blank[32] = {};
    ASSERT_EQ(EEPROM_Write(&sCpuModuleEeprom, EEPROM_ADDR_IDENTITY_HEADER, blank, sizeof blank), RC_OK);
  }
  std::shared_ptr<sim::Instrument> inst_;
};
