// A fresh device root with the virtual instrument as backend, its buses and
// pins open, and the modules back in their state before a start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hwdriver/gpio.h"
#include "hwdriver/hwd_init.h"
#include "hwdriver/i2c.h"
#include "modules/gps.h"
#include "modules/module_control.h"
#include "modules/module_lifecycle.h"
#include "modules/rtdb.h"
#include "platform/devio/devio.h"
#include "platform/kernel/device_root.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"
#include "sim/module_journal.h"
#include "sim/module_settings.h"
#include "sim/scenario.h"
#include "sim/timebase.h"
#include "tests/support/temp_device_root.h"

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_unique<ulmix_test::TempDeviceRoot>("ulmix-modules");
    root_ = device_->Path();
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root_, false, &error)) << error;
    inst_ = sim::Instrument::Create(root_, &error);
    ASSERT_TRUE(inst_) << error;
    plat::devio::SetBackend(inst_);
    for (uint8_t b = 1; b <= 3; ++b) {
      ASSERT_EQ(I2C_Init(b), RC_OK);
      ASSERT_EQ(I2C_SetFrequency(b, 100000), RC_OK);
    }
    ASSERT_EQ(GPIO_Open(), RC_OK);
    modules::CloseControl();
    modules::ResetLifecycle();
    *RTDB_GetSystemDataPtr() = tsSYSTEM_DATA{};
    *RTDB_GetCommonDataPtr() = sCommonData{};
    RTDB_GetCommonDataPtr()->abDirAntennaId[0] = RTDB_GetCommonDataPtr()->abDirAntennaId[1] = 0xFF;
    sPRESENTATION_STATUS* p = RTDB_GetPresentationStatusPtr();
    for (auto* f :
         {&p->bCheckerStop, &p->bCheckerPause, &p->bMeasRoutineRunning, &p->bCSRunning, &p->bTCSRunning})
      f->store(false);
  }
  void TearDown() override {
    GPS_Stop();
    modules::CloseControl();
    HWD_Close();
    plat::devio::SetBackend(nullptr);
    inst_.reset();
    device_.reset();
  }
  // As `ulmix hw set Key=Value` does it.
  // As `ulmix hw set` does: the control input's waiter is told.
  void Set(const std::string& key, const std::string& value) {
    {
      sim::HardwareState::Lock l(inst_->State());
      std::string error;
      ASSERT_TRUE(sim::ApplySetting(inst_->State().Data(), {key, value}, sim::NowMicros(), &error)) << error;
    }
    sim::TellModulesTheControlChanged();
  }
  std::vector<std::string> Journal() { return sim::ReadModuleJournal(root_); }
  // Index of the first journal line at or after `from` that contains text, or -1.
  int Find(const std::string& text, int from = 0) {
    const std::vector<std::string> j = Journal();
    for (int i = from; i < static_cast<int>(j.size()); ++i)
      if (j[i].find(text) != std::string::npos) return i;
    return -1;
  }

  std::unique_ptr<ulmix_test::TempDeviceRoot> device_;
  std::filesystem::path root_;
  std::shared_ptr<sim::Instrument> inst_;
};
