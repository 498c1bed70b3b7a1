// A fresh virtual instrument per test: a temporary device root, a virtual
// clock (waits advance at once), the simulated instrument installed as the
// device backend, and a trace log on "\Trace.log" that tests can read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "diagnostics/log.h"
#include "hwdriver/ddc.h"
#include "hwdriver/fpga.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "sim/instrument.h"
#include "sim/rf/install_rf.h"
#include "tests/support/temp_device_root.h"

class RfFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_unique<plat::ScopedClock>(virtualClock_);
    savedTrace_ = pGlobalTraceLog;
    trace_ = std::make_unique<CLog>(u"\\Trace.log", nullptr, LOG_FLAG_RECREATE);
    pGlobalTraceLog = trace_.get();
  }

  void TearDown() override {
    FPGA_CloseChannel();
    DDC_CloseChannel();
    plat::devio::SetBackend(nullptr);
    instrument_.reset();
    pGlobalTraceLog = savedTrace_;
    trace_.reset();
    clock_.reset();
  }

  // Powers the instrument on with the scenario text (INI) in force.
  void PowerOn(const std::string& scenario = "") {
    if (!scenario.empty()) {
      std::filesystem::create_directories(root_ / "hw");
      std::ofstream(root_ / "hw" / "scenario.ini") << scenario;
    }
    std::string error;
    instrument_ = sim::Instrument::Create(root_, &error);
    ASSERT_TRUE(instrument_) << error;
    plat::devio::SetBackend(instrument_);
    rf_ = sim::rf::InstalledRfHardware(*instrument_);
    ASSERT_TRUE(rf_);
  }

  std::string Trace() const {
    std::ifstream in(root_ / "fs" / "Trace.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Writes an instrument file under the root (host side).
  void PutFile(const std::string& instrumentRelative, const std::string& bytes) {
    const auto p = root_ / "fs" / instrumentRelative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-rf"};
  const std::filesystem::path root_ = device_.Path();
  // Each test's clock starts later than any before it: the simulated
  // instrument's microsecond timeline only moves forward within a process.
  static uint64_t NextStart() {
    static uint64_t next = 1000;
    return next += 100000000;
  }
  plat::VirtualClock virtualClock_{NextStart()};
  std::unique_ptr<plat::ScopedClock> clock_;
  std::shared_ptr<sim::Instrument> instrument_;
  std::shared_ptr<sim::rf::RfHardware> rf_;
  std::unique_ptr<CLog> trace_;
  CLog* savedTrace_ = nullptr;
};
