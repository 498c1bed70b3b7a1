// A fresh device root and a headless display per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/device_root.h"
#include "tests/support/temp_device_root.h"

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plat::OpenDisplay(200, 100, "headless")); }
  void TearDown() override { plat::CloseDisplay(); }
  // Delivers everything pending (posted, paint, due timers) on this thread.
  static void Pump() {
    plat::MSG m;
    while (plat::PeekMessage(&m, 0, 0, 0, plat::PM_REMOVE)) {
      if (m.message == plat::WM_QUIT) break;
      plat::DispatchMessage(&m);
    }
  }
  ulmix_test::TempDeviceRoot device_{"ulmix-gui"};
  const std::filesystem::path root_ = device_.Path();
};
