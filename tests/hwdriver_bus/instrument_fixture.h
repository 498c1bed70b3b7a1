// A fresh device root with the virtual instrument installed as backend, the
// virtual clock, and the hardware layer's channels opened.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "diagnostics/log.h"
#include "hwdriver/gpio.h"
#include "hwdriver/hwd_init.h"
#include "hwdriver/i2c.h"
#include "hwdriver/power_adc.h"
#include "hwdriver/spi.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"
#include "tests/support/temp_device_root.h"

class InstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root_, false, &error)) << error;
    inst_ = sim::Instrument::Create(root_, &error);
    ASSERT_TRUE(inst_) << error;
    // The backend goes in before the first open, so that the channels opened below are the
    // instrument's.
    plat::devio::SetBackend(inst_);
    for (uint8_t b = 1; b <= 3; ++b) {
      ASSERT_EQ(I2C_Init(b), RC_OK);
      ASSERT_EQ(I2C_SetFrequency(b, 100000), RC_OK);
    }
    ASSERT_EQ(GPIO_Open(), RC_OK);
    ASSERT_EQ(PMI_Open(), RC_OK);
    ASSERT_EQ(SPI_Open(), RC_OK);
    // The trace log starts after the opens, so it holds nothing from them.
    trace_ = std::make_unique<CLog>(u"\\Trace.log", u"Global_Trace");
    pGlobalTraceLog = trace_.get();
  }
  void TearDown() override {
    // The pointer is cleared before the log is destroyed, so that HWD_Close cannot trace through a
    // dangling pointer. The channels then close while the backend is still installed.
    pGlobalTraceLog = nullptr;
    trace_.reset();
    HWD_Close();
    plat::devio::SetBackend(nullptr);
    inst_.reset();
  }
  std::string TraceText() {
    std::string s;
    plat::fs::ReadWholeFile(u"\\Trace.log", s);
    return s;
  }
  // Changes the running instrument under its state lock. A failed assertion leaves only this
  // helper, and the test body goes on.
  void Set(const std::string& key, const std::string& value) {
    sim::HardwareState::Lock l(inst_->State());
    std::string error;
    ASSERT_TRUE(sim::ApplySetting(inst_->State().Data(), {key, value}, 0, &error)) << error;
  }

  // The declaration order matters: scoped_ needs clock_ and root_ needs device_. Destruction runs
  // backwards, so the device root outlives the instrument and the log.
  plat::VirtualClock clock_{1000};
  plat::ScopedClock scoped_{clock_};
  ulmix_test::TempDeviceRoot device_{"ulmix-hwbus"};
  const std::filesystem::path root_ = device_.Path();
  std::shared_ptr<sim::Instrument> inst_;
  std::unique_ptr<CLog> trace_;
};
