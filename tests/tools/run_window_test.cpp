// `ulmix run` with a desktop: in Xvfb the instrument's display opens as a
// real window at the display's size, shows exactly the shared frame, and a
// user's keys and a click on a softkey reach the shell's handlers (here:
// Service opens the maintenance screen, Escape returns, the power softkey
// switches the instrument off).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/gui/display/instrument_display.h"
#include "tests/toolkit/xtest_driver.h"
#include "tests/tools/tool_runner.h"
#include "tests/tools/x_window_grab.h"

extern char** environ;

// The desktop's D-Bus library keeps allocations until its own shutdown.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2-2.0.so\n";
}

namespace {

using Clock = std::chrono::steady_clock;

class RunWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    display_ = ":" + std::to_string(300 + int(getpid() % 300));
    std::vector<std::string> args = {"/usr/bin/Xvfb", display_,    "-screen", "0",
                                     "1280x1024x24",  "-nolisten", "tcp"};
    xvfb_ = Spawn(args, {}, "/dev/null", "/dev/null");
    x_ = XTestDriver::Connect(display_, 5000);
    ASSERT_NE(x_, nullptr) << "Xvfb did not start on " << display_;
  }
  void TearDown() override {
    x_.reset();  // before the server goes: Xlib ends the process on a lost connection
    for (pid_t* p : {&run_, &xvfb_}) {
      if (*p > 0) {
        kill(*p, p == &run_ ? SIGKILL : SIGTERM);
        waitpid(*p, nullptr, 0);
      }
    }
  }
  static pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv,
                     const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string s(*e);
      if (s.rfind("ULMIX_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0 && s.rfind("WAYLAND_DISPLAY=", 0) != 0)
        env.push_back(s);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  // Waits until the display has not changed for quietMs.
  static bool WaitQuiet(plat::InstrumentDisplayView& view, int quietMs, int limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    uint32_t seen = view.Changes();
    auto since = Clock::now();
    while (Clock::now() < end) {
      const uint32_t now = view.WaitForChange(seen, 50);
      if (now != seen) {
        seen = now;
        since = Clock::now();
      } else if (Clock::now() - since >= std::chrono::milliseconds(quietMs)) {
        return true;
      }
    }
    return false;
  }
  std::string display_;
  pid_t xvfb_ = 0, run_ = 0;
  std::unique_ptr<XTestDriver> x_;
};

TEST_F(RunWindow, TheDesktopWindowShowsTheDisplayAndTakesKeysAndClicks) {
  tooltest::TempDir dir;
  const std::string root = dir / "dev";
  tooltest::WriteFile(dir / "failed.ini",
                      "[FPGA]\nDownloadStatus = 2\n[Parameters]\ng_bSTOP_AT_SELFTEST_ERROR = true\n");
  run_ = Spawn({ULMIX_TOOL_PATH, "run", "--root", root, "--scenario", dir / "failed.ini", "--timeout", "60"},
               {"DISPLAY=" + display_}, dir / "out", dir / "err");

  int wx = 0, wy = 0, ww = 0, wh = 0;
  bool found = false;
  for (int i = 0; i < 1000 && !found; ++i) {
    found = x_->FindWindow("Ulmix instrument", &wx, &wy, &ww, &wh);
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(found) << tooltest::ReadFile(dir / "err");
  EXPECT_EQ(ww, 800);  // the display's size: the desktop has room for it
  EXPECT_EQ(wh, 480);
  std::unique_ptr<plat::InstrumentDisplayView> view = plat::InstrumentDisplayView::Open(root);
  ASSERT_NE(view, nullptr);

  // The failed self test waits for the user; then the window shows the frame.
  ASSERT_TRUE(WaitQuiet(*view, 1500, 20000));
  int gw = 0, gh = 0;
  const std::vector<uint8_t> grab = GrabXWindow(display_, "Ulmix instrument", &gw, &gh);
  ASSERT_EQ(gw, 800);
  ASSERT_EQ(gh, 480);
  std::vector<uint8_t> storage;
  const plat::PixelBuffer frame = view->CopyFrame(storage);
  size_t differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint8_t* f = frame.Pixel(x, y);
      const uint8_t* g = &grab[(size_t(y) * 800 + size_t(x)) * 3];
      if (f[2] != g[0] || f[1] != g[1] || f[0] != g[2]) ++differing;
    }
  EXPECT_EQ(differing, 0u) << "the window does not show the shared frame";

  // Keyboard focus follows the pointer without a window manager.
  x_->MoveTo(wx + 400, wy + 200);
  for (const char* k : {"F2", "F3", "F4", "F5", "F6", "F7", "F10", "F12"}) x_->Key(k);
  const uint32_t before = view->Changes();
  x_->Key("F9");  // Service: the maintenance screen
  EXPECT_NE(view->WaitForChange(before, 5000), before) << "Service did not open the maintenance screen";
  ASSERT_TRUE(WaitQuiet(*view, 500, 10000));
  x_->Key("Escape");
  ASSERT_TRUE(WaitQuiet(*view, 500, 10000));
  // The power softkey, bottom left: the instrument switches off.
  x_->MoveTo(wx + 60, wy + 458);
  x_->Click();

  int status = 0;
  for (int i = 0; i < 3000 && waitpid(run_, &status, WNOHANG) != run_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  run_ = 0;
  const std::string out = tooltest::ReadFile(dir / "out");
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out << tooltest::ReadFile(dir / "err");
  EXPECT_NE(out.find("End: switched off"), std::string::npos) << out;
  EXPECT_NE(out.find("Display (window): "), std::string::npos) << out;
  for (const char* k : {"F2", "F3", "F4", "F5", "F6", "F7", "F10", "F12", "F9", "Escape"})
    EXPECT_NE(out.find(std::string(" ms ") + k + ":"), std::string::npos) << k << " not delivered:\n" << out;
  EXPECT_EQ(out.find("no window took it"), std::string::npos) << out;
}

// The firmware's screen takes the user's input as the shell's screens do: a
// click on its Quit softkey, or closing the desktop window while it shows,
// quits the firmware, and the instrument switches off.
TEST_F(RunWindow, AClickOnQuitOrClosingTheWindowEndsTheFirmwareScreen) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "window closed" : "Quit clicked");
    tooltest::TempDir dir;
    const std::string root = dir / "dev";
    run_ = Spawn({ULMIX_TOOL_PATH, "run", "--root", root, "--timeout", "60"}, {"DISPLAY=" + display_},
                 dir / "out", dir / "err");
    int wx = 0, wy = 0, ww = 0, wh = 0;
    bool found = false;
    for (int i = 0; i < 1000 && !found; ++i) {
      found = x_->FindWindow("Ulmix instrument", &wx, &wy, &ww, &wh);
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(found) << tooltest::ReadFile(dir / "err");
    std::unique_ptr<plat::InstrumentDisplayView> view;
    for (int i = 0; i < 1000 && !view; ++i) {
      view = plat::InstrumentDisplayView::Open(root);
      if (!view) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(view, nullptr);
    bool firmwareShown = false;
    for (int i = 0; i < 3000 && !firmwareShown; ++i) {
      for (const auto& note : view->ScreensNoted())
        firmwareShown = firmwareShown || note.name == u"firmware screen";
      if (!firmwareShown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(firmwareShown) << tooltest::ReadFile(dir / "out");
    // Its softkeys drawn (the screen is built right after its note).
    ASSERT_TRUE(WaitQuiet(*view, 700, 20000));
    if (close) {
      ASSERT_TRUE(x_->Close("Ulmix instrument"));
    } else {
      x_->MoveTo(wx + 60, wy + 450);  // Quit: the first of six softkeys along the bottom
      x_->Click();
    }
    int status = 0;
    for (int i = 0; i < 3000 && waitpid(run_, &status, WNOHANG) != run_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run_ = 0;
    const std::string out = tooltest::ReadFile(dir / "out");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << tooltest::ReadFile(dir / "err");
    EXPECT_NE(out.find("End: switched off"), std::string::npos) << out;
    EXPECT_NE(out.find(close ? "quit (window closed)" : "quit (softkey Quit)"), std::string::npos) << out;
    EXPECT_EQ(out.find("time-out"), std::string::npos) << out;
  }
}

}  // namespace
