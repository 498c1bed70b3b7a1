// The shell's main window on a headless 800 x 480 display of a factory-fresh
// virtual instrument, pumped step by step on the test's thread with the
// virtual clock (timers fire as soon as the clock reaches them). The test
// plays the boot thread's part through the shared flags, so every run is
// deterministic. Events are recorded in the manner of a message-sequence
// test: the main window's messages, the shell services the screens call
// and the start screen's state changes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/keys.h"
#include "platform/gui/windows/window.h"
#include "shell/boot.h"
#include "shell/launcher.h"
#include "shell/post.h"
#include "shell/screens/main_window.h"
#include "shell/screens/maintenance_screen.h"
#include "shell/screens/shell_gui.h"
#include "shell/screens/shutdown_screen.h"
#include "shell/screens/start_screen.h"
#include "shell/shell_state.h"
#include "tests/shell/instrument_fixture.h"
#include "toolkit/help_line.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"
#include "toolkit/softkey_bar.h"
#include "toolkit/table_panel.h"

class ShellWindowTest : public InstrumentShellTest {
 protected:
  void SetUp() override {
    InstrumentShellTest::SetUp();
    PowerOn();
    g_eAppMode = APPMODE_NORMAL;
    g_bPowerOffAtEnd = false;
    g_lBootState = BOOT_RESET;
    g_bBootGo = false;
    g_bStopRequested = false;
    g_bSelfTestAborted = false;
    g_bFirmwareStarted = false;
    g_lCleanupStore = 0;
    g_lCleanupCount = 0;
    g_usSelfTestPhase = 0;
    g_ulSelfTestPercent = 0;
    g_ulSelfTestItemPercent = 0;
    for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
      g_abSelfTestRun[i] = false;
      g_abSelfTestPassed[i] = true;
      g_alSelfTestError[i] = 0;
      g_alSelfTestFailStep[i] = 0;
      g_awstrSelfTestComment[i][0] = 0;
    }
    // Texts with run-time values, fixed so that frames are stable.
    plat::CopyBounded(g_wstrProductName, kSHELL_TEXT_SIZE, u"QTA-6000");
    plat::CopyBounded(g_wstrSerialNo, kSHELL_TEXT_SIZE, u"100123");
    plat::CopyBounded(g_wstrCalDate, kSHELL_TEXT_SIZE, u"15.03.26");
    plat::CopyBounded(g_wstrFWVersion, kSHELL_TEXT_SIZE, u"V 2.10.004");
    plat::CopyBounded(g_wstrOSVersion, kSHELL_TEXT_SIZE, u"CE 6.00 R3 (Build 2011.08)");
    plat::CopyBounded(g_wstrBLVersion, kSHELL_TEXT_SIZE, u"1.07");
    ASSERT_TRUE(plat::OpenDisplay(g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT, "headless"));
    self_ = this;
    main_ = SHELL_CreateMainWindow(nullptr);
    ASSERT_NE(main_, 0u);
    realProc_ = plat::SetWindowProc(main_, &RecordingProc);
  }

  void TearDown() override {
    if (plat::IsWindow(main_)) {
      plat::DestroyWindow(main_);
      Drain();
    }
    self_ = nullptr;
    plat::CloseDisplay();
    g_lStartScreenState = 0;
    InstrumentShellTest::TearDown();
  }

  // Runs the window's messages for ms of instrument time (less when the
  // loop ends).
  void Pump(uint32_t ms) {
    const uint64_t end = plat::CurrentClock().MonotonicMs() + ms;
    while (!quit_) {
      const uint64_t now = plat::CurrentClock().MonotonicMs();
      if (now >= end) break;
      plat::MSG m;
      if (plat::WaitMessageFor(&m, uint32_t(end - now))) {
        SHELL_HandleLoopMessage(m);
      } else if (m.message == plat::WM_QUIT) {
        quit_ = true;
      }
    }
  }
  // Handles what is queued now, without letting time pass.
  void Drain() {
    plat::MSG m;
    while (!quit_ && plat::PeekMessage(&m, 0, 0, 0, plat::PM_REMOVE)) {
      if (m.message == plat::WM_QUIT)
        quit_ = true;
      else
        SHELL_HandleLoopMessage(m);
    }
  }
  // Pumps until the condition holds; false after 30 s of instrument time.
  template <class F>
  bool PumpUntil(F condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) Pump(10);
    return condition();
  }

  // The boot thread's part: takes the go of its state 1 and runs a self
  // test that ends at 80 % (+60 when it passed), as the real one does.
  void BootRunsSelfTest(bool passed) {
    ASSERT_TRUE(PumpUntil([] { return g_bBootGo.load(); }));
    g_bBootGo = false;
    g_usSelfTestPhase = 2;
    g_ulSelfTestPercent = 40;
    Pump(200);
    g_ulSelfTestPercent = 80;
    for (int i = 0; i < kSELFTEST_SLOTS; ++i) g_abSelfTestRun[i] = true;
    if (passed) {
      g_ulSelfTestPercent += 60;
      g_usSelfTestPhase = 5;
    } else {
      g_bSelfTestAborted = true;
    }
  }
  void FailSlot(int slot, int32_t error, int32_t step) {
    g_abSelfTestPassed[slot] = false;
    g_alSelfTestError[slot] = error;
    g_alSelfTestFailStep[slot] = step;
  }
  void Comment(int slot, const char16_t* text) {
    plat::CopyBounded(g_awstrSelfTestComment[slot], kSELFTEST_TEXT, text);
  }

  // A key press as the keyboard delivers it (down and up).
  void Key(uint32_t vk, uint32_t scanCode = 0) {
    plat::PostKeyEvent(vk, true, scanCode);
    plat::PostKeyEvent(vk, false, scanCode);
    Drain();
  }
  // A touch on a softkey (0-5 bottom bar, 6-11 right bar).
  void Touch(int softkey) {
    CSoftkeyBar* bar = softkey < 6 ? g_sShellGui.bottomBar : g_sShellGui.rightBar;
    CSoftkeyButton* b = bar->GetButton(softkey % 6);
    plat::RECT r;
    plat::GetWindowRect(b->GetHwnd(), &r);
    const plat::POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_TRUE(plat::PostPointerEvent(plat::WM_LBUTTONDOWN, centre));
    ASSERT_TRUE(plat::PostPointerEvent(plat::WM_LBUTTONUP, centre));
    Drain();
  }

  CStartScreen* Start() const { return static_cast<CStartScreen*>(g_sShellGui.screens[0]); }
  CMaintenanceScreen* Maintenance() const { return static_cast<CMaintenanceScreen*>(g_sShellGui.screens[1]); }
  CShutdownScreen* Shutdown() const { return static_cast<CShutdownScreen*>(g_sShellGui.screens[2]); }
  plat::WString Status() const { return Start()->statusLine->GetText(); }
  plat::WString ButtonText(int softkey) const {
    CSoftkeyBar* bar = softkey < 6 ? g_sShellGui.bottomBar : g_sShellGui.rightBar;
    return bar->GetButton(softkey % 6)->GetText();
  }
  int32_t CurrentScreenId() const { return g_sShellGui.current ? g_sShellGui.current->GetScreenId() : 0; }

  // Events since the last call, and clears them.
  std::vector<std::string> Events() {
    std::vector<std::string> e;
    e.swap(events_);
    return e;
  }

  static ShellWindowTest* self_;
  plat::HWND main_ = 0;
  bool quit_ = false;
  std::vector<std::string> events_;

 private:
  static void Log(std::string e) {
    if (self_) self_->events_.push_back(std::move(e));
  }
  // The services, recorded and passed on.
  static sSHELL_SERVICES& Real() {
    static sSHELL_SERVICES real;
    return real;
  }
  static void WrapServices() {
    Real() = g_sShellServices;
    g_sShellServices.showScreen = [](CScreen* s) {
      Log("show " + std::to_string(s ? s->GetScreenId() : 0));
      Real().showScreen(s);
    };
    g_sShellServices.setSoftkeys = [](tSOFTKEY_DEFS* d) {
      Log("softkeys");
      Real().setSoftkeys(d);
    };
    g_sShellServices.stopCyclicUpdate = [] {
      Log("stop cyclic");
      Real().stopCyclicUpdate();
    };
    g_sShellServices.startCyclicUpdate = [] {
      Log("start cyclic");
      Real().startCyclicUpdate();
    };
    g_sShellServices.closeMainWindow = [] {
      Log("close main window");
      Real().closeMainWindow();
    };
    g_sShellServices.screenshot = [] { Log("screenshot"); };
  }
  static plat::LRESULT RecordingProc(plat::HWND h, uint32_t message, plat::WPARAM w, plat::LPARAM l) {
    const int32_t before = g_lStartScreenState.load();
    const int32_t screenBefore = self_ ? self_->CurrentScreenId() : 0;
    if (message == g_uShutdownMessage)
      Log("UlmixShutdown");
    else if (message == plat::WM_TIMER && w == kTIMER_BUILD_GUI)
      Log("timer 326");
    else if (message == plat::WM_CLOSE)
      Log("WM_CLOSE");
    else if (message == plat::WM_DESTROY)
      Log("WM_DESTROY");
    const plat::LRESULT r = plat::CallWindowProc(self_->realProc_, h, message, w, l);
    if (message == plat::WM_TIMER && w == kTIMER_BUILD_GUI) WrapServices();
    if (message == plat::WM_TIMER && w == kTIMER_CYCLIC) {
      if (self_ && self_->CurrentScreenId() != screenBefore)
        Log("shown " + std::to_string(self_->CurrentScreenId()));
      const int32_t after = g_lStartScreenState.load();
      if (after != before) Log("state " + std::to_string(after));
    }
    return r;
  }
  plat::WNDPROC realProc_ = nullptr;
};

inline ShellWindowTest* ShellWindowTest::self_ = nullptr;

using Seq = std::vector<std::string>;
