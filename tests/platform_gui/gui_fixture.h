// A fresh device root and a headless display per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/display.h"
#include "platform/gui/window.h"
#include "platform/kernel/device_root.h"

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ulmix-gui-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    plat::SetDeviceRoot(root_);
    ASSERT_TRUE(plat::OpenDisplay(200, 100, "headless"));
  }
  void TearDown() override {
    plat::CloseDisplay();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Delivers everything pending (posted, paint, due timers) on this thread.
  static void Pump() {
    plat::MSG m;
    while (plat::PeekMessage(&m, 0, 0, 0, plat::PM_REMOVE)) {
      if (m.message == plat::WM_QUIT) break;
      plat::DispatchMessage(&m);
    }
  }
  std::filesystem::path root_;
};
