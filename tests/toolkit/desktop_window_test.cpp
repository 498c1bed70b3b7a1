// The SDL2 display backend in a real X server: Xvfb is started here, keys
// and a click are sent with XTest as a user's keyboard and mouse would, and
// must arrive as the instrument's key indices and as a softkey click.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "tests/toolkit/xtest_driver.h"
#include "toolkit/key_translation.h"
#include "toolkit/softkey_bar.h"

extern char** environ;

// The desktop's D-Bus library and SDL's per-thread state of its (ended)
// display thread are freed only by those libraries' own shutdown.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2-2.0.so\n";
}
using namespace plat;

namespace {

std::vector<int32_t> g_keys;

LRESULT KeyHostProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    const int32_t k = TranslateVirtualKey(uint32_t(w));
    if (k != KEY_NONE) g_keys.push_back(k);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    number_ = 70 + int(getpid() % 200);
    display_ = ":" + std::to_string(number_);
    const std::string xvfb = "/usr/bin/Xvfb";
    std::vector<std::string> args = {xvfb, display_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&xvfb_, xvfb.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    x_ = XTestDriver::Connect(display_, 5000);
    ASSERT_NE(x_, nullptr) << "Xvfb did not start on " << display_;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override {
    CloseDisplay();
    x_.reset();
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG m;
    while (std::chrono::steady_clock::now() < end) {
      if (WaitMessageFor(&m, 20)) DispatchMessage(&m);
    }
  }
  ulmix_test::TempDeviceRoot device_{"ulmix-xvfb"};
  const std::filesystem::path root_ = device_.Path();
  int number_ = 0;
  std::string display_;
  pid_t xvfb_ = 0;
  std::unique_ptr<XTestDriver> x_;
};

TEST_F(DesktopWindow, KeysAndClicksArriveAsInstrumentInput) {
  ASSERT_TRUE(OpenDisplay(800, 480, "sdl"));
  ASSERT_EQ(DisplayBackendName(), "sdl");
  WNDCLASS wc;
  wc.lpfnWndProc = &KeyHostProc;
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = u"DesktopHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, u"DesktopHost", u"", WS_VISIBLE, 0, 0, 800, 480, 0, 0, nullptr, nullptr);
  std::vector<int32_t> clicks;
  {
    CSoftkeyBar bar(0, 436, 714, 44, 6, 3);
    bar.SetListener(
        new CMemberCallback([&](const sCALLBACK_ARGS& a, uint32_t) { clicks.push_back(a.index); }), true);
    bar.Create(host);
    Pump(300);

    int rx = 0, ry = 0, ww = 0, wh = 0;
    bool found = false;
    for (int i = 0; i < 200 && !found; ++i) {
      found = x_->FindWindow("Ulmix instrument", &rx, &ry, &ww, &wh);
      if (!found) Pump(10);
    }
    ASSERT_TRUE(found);
    const double sx = ww / 800.0, sy = wh / 480.0;
    // Pointer into the window (keyboard focus follows it without a window
    // manager), then the keys, then a click on the fifth bottom softkey.
    x_->MoveTo(rx + int(400 * sx), ry + int(200 * sy));
    Pump(100);
    for (const char* k : {"F3", "9", "Escape", "End", "Up"}) x_->Key(k);
    x_->MoveTo(rx + int((4 * 119 + 60) * sx), ry + int(458 * sy));
    x_->Click();
    for (int i = 0; i < 100 && (g_keys.size() < 4 || clicks.empty()); ++i) Pump(20);
  }
  // Up arrow translates to no key; F20 (End on the PC keyboard) is 32.
  EXPECT_EQ(g_keys, (std::vector<int32_t>{2, 27, 14, 32}));
  EXPECT_EQ(clicks, std::vector<int32_t>{4});
  DestroyWindow(host);
}

}  // namespace
