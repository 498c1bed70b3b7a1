// A fresh device root, a headless 800 x 480 display and a white top-level
// host window covering it, for the toolkit's pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/device_root.h"
#include "tests/support/temp_device_root.h"

// Gives each test an open 800 x 480 headless display with a white window over all of it, so that
// drawn pixels can be read back at known coordinates. SetUp pumps once, so host_ is handed over
// with its first messages dispatched; a test creates controls under it, pumps again and checks
// pixels or rectangles. A derived fixture runs this SetUp before its own and this TearDown after
// its own.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::OpenDisplay(800, 480, "headless"));
    // The initialiser runs in the first SetUp of the process only; later tests reuse the
    // registered class name.
    static bool registered = [] {
      plat::WNDCLASS wc;
      wc.lpfnWndProc = &plat::DefWindowProc;
      wc.hbrBackground = plat::GetStockObject(plat::WHITE_BRUSH);
      wc.lpszClassName = u"ToolkitTestHost";
      return plat::RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    host_ = plat::CreateWindowEx(0, u"ToolkitTestHost", u"", plat::WS_VISIBLE, 0, 0, 800, 480, 0, 0, nullptr,
                                 nullptr);
    ASSERT_NE(host_, 0u);
    Pump();
  }
  void TearDown() override {
    plat::DestroyWindow(host_);
    plat::CloseDisplay();
  }
  static void Pump() {
    plat::MSG m;
    // Drains what is queued and returns without waiting, so a timer still to come is not seen.
    while (plat::PeekMessage(&m, 0, 0, 0, plat::PM_REMOVE)) {
      if (m.message == plat::WM_QUIT) break;
      plat::DispatchMessage(&m);
    }
  }
  static plat::COLORREF Px(int32_t x, int32_t y) { return plat::GetDisplayPixel(x, y); }
  static plat::RECT WindowRectOf(plat::HWND h) {
    plat::RECT r;
    plat::GetWindowRect(h, &r);
    return r;
  }
  ulmix_test::TempDeviceRoot device_{"ulmix-toolkit"};
  const std::filesystem::path root_ = device_.Path();
  plat::HWND host_ = 0;
};
