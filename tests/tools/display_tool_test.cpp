// The display commands: `ulmix screen` grabs what an instrument process drew,
// `ulmix post` reaches a window by class or title and refuses what cannot
// cross processes, `ulmix run` refuses a bad key script and records frames.
// The instrument process is a copy of this program (RunWindowChild).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "platform/gui/display/display.h"
#include "platform/gui/display/instrument_display.h"
#include "platform/gui/windows/window.h"
#include "platform/image_codecs/codecs.h"
#include "platform/kernel/device_root.h"
#include "tests/support/self_child.h"
#include "tests/tools/tool_runner.h"

extern char** environ;
using namespace plat;
using tooltest::RunTool;

namespace {

// Turns a received message into the child's exit code, so the parent can tell what arrived.
// WM_USER + 5 (0x0405) exits with its WPARAM, and UlmixShutdown adds 50 to it, so a WPARAM of 3
// gives 53.
LRESULT ChildProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  static const uint32_t shutdown = RegisterWindowMessage(u"UlmixShutdown");
  if (m == WM_USER + 5) PostQuitMessage(int32_t(w));
  if (m == shutdown) PostQuitMessage(50 + int32_t(w));
  if (m == WM_CLOSE) PostQuitMessage(99);  // must never arrive from outside
  return DefWindowProc(h, m, w, l);
}

// An instrument process: a green window "Ulmix Shell" of class
// "Base_MainWin" at (20, 10, 120, 60) on the display of the root; exits with
// the code its messages give, 2 after 20 s.
[[noreturn]] void RunWindowChild(const char* root) {
  // The root must be set before the window is created, since it decides which instrument display
  // the window is drawn on.
  SetDeviceRoot(root);
  WNDCLASS wc;
  wc.lpfnWndProc = &ChildProc;
  wc.hbrBackground = CreateSolidBrush(0x00FF00);
  wc.lpszClassName = u"Base_MainWin";
  RegisterClass(&wc);
  HWND w =
      CreateWindowEx(0, u"Base_MainWin", u"Ulmix Shell", WS_VISIBLE, 20, 10, 100, 50, 0, 0, nullptr, nullptr);
  // Exit code 3 means that the window failed or that it would not be on the shared display, where
  // the tool could not see it. _Exit ends the copy without running the static destructors of the
  // test program.
  if (!w || !IsInstrumentDisplayAttached()) std::_Exit(3);
  // The tool accepts a message name only if a process of the instrument has registered it, so this
  // happens before the parent is told that the window is ready.
  RegisterWindowMessage(u"UlmixShutdown");
  MSG m;
  bool announced = false;
  int code = 2;
  for (;;) {
    if (!WaitMessageFor(&m, 20000)) {
      // The wait returns false both for WM_QUIT and after 20 s without a message. Only a quit
      // carries an exit code, and the timeout gives 2.
      code = m.message == WM_QUIT ? int(m.wParam) : 2;
      break;
    }
    DispatchMessage(&m);
    // The file is written after the first WM_PAINT has been dispatched, not when the window is
    // created. The parent waits for this file, so it cannot grab a screen that is still unpainted.
    if (!announced && m.message == WM_PAINT) {
      std::ofstream(std::string(root) + "/child.txt") << w << "\n";
      announced = true;
    }
  }
  std::_Exit(code);
}

// The initializer runs before main, so a copy started with the variable set becomes the window
// process and never reaches the test framework. In the normal test run it only yields false.
const bool kBecameWindowChild = [] {
  if (const char* root = std::getenv("ULMIX_TOOL_WINDOW_CHILD")) RunWindowChild(root);
  return false;
}();

class DisplayTool : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "dev";
    std::string error;
    // The parent creates the 160 x 80 display before any child starts, because the child only
    // attaches to it.
    ASSERT_TRUE(CreateInstrumentDisplay(root_, 160, 80, &error)) << error;
  }
  void TearDown() override {
    if (child_ > 0) {
      // A child that is still running is killed and then reaped, so that no process outlives its
      // test. ChildExit sets child_ to 0 once it has reaped the child, which keeps this from
      // signalling a process id that is no longer ours.
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  void StartChild() {
    ASSERT_TRUE(ulmix_test::StartSelfChild("ULMIX_TOOL_WINDOW_CHILD", root_.string(), &child_));
    // Returns only after the child has painted, so a test may grab the screen or post at once.
    ASSERT_TRUE(ulmix_test::WaitForChildFile(root_ / "child.txt"));
  }
  // Polls up to 500 times with 10 ms between tries, about 5 s. Returns the exit code, -1 if a
  // signal ended the child, or -2 if it is still running, in which case child_ stays set and
  // TearDown ends it.
  int ChildExit() {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(child_, &status, WNOHANG) == child_) {
        child_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2;
  }
  tooltest::TempDir dir_;
  std::filesystem::path root_;
  pid_t child_ = 0;
};

TEST_F(DisplayTool, ScreenWritesWhatTheInstrumentShows) {
  StartChild();
  const std::string png = dir_ / "screen.png";
  const tooltest::ToolResult r = RunTool({"screen", "--root", root_.string(), "--out", png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, png + ": 160 x 80\n");
  const std::string bytes = tooltest::ReadFile(png);
  imaging::Bitmap b;
  ASSERT_EQ(imaging::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &b), 0);
  ASSERT_EQ(b.width, 160u);
  ASSERT_EQ(b.height, 80u);
  auto green = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = b.Row(y) + x * 4;
    // The decoded rows hold blue, green, red, so pure green is 0, 255, 0 in that order.
    return p[0] == 0 && p[1] == 0xFF && p[2] == 0;
  };
  // The window starts at (20, 10) and is 100 x 50, so it covers x 20 to 119 and y 10 to 59. The
  // first two points are its outermost corners, the next two lie just outside.
  EXPECT_TRUE(green(20, 10));
  EXPECT_TRUE(green(119, 59));
  EXPECT_FALSE(green(19, 10));
  EXPECT_FALSE(green(120, 60));
}

TEST_F(DisplayTool, ScreenWithoutADisplayFailsAndMakesNothing) {
  const std::string bare = dir_ / "bare";
  const tooltest::ToolResult r = RunTool({"screen", "--root", bare, "--out", dir_ / "x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no instrument display"), std::string::npos) << r.err;
  // The folder did not exist before the call, and a command that only reads must not lay it out.
  EXPECT_FALSE(std::filesystem::exists(bare));
  // A missing option is bad usage and gives 2, unlike the 1 for a display that is not there.
  EXPECT_EQ(RunTool({"screen", "--root", root_.string()}).status, 2);  // no --out
}

TEST_F(DisplayTool, PostReachesAWindowByClassOrTitle) {
  StartChild();
  const tooltest::ToolResult r =
      RunTool({"post", "--root", root_.string(), "ulmix shell", "UlmixShutdown", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Registered messages get numbers from 0xC000 to 0xFFFF, so the printed number has to begin with
  // 0xC. Comparing rfind at position 0 with 0 tests for a prefix.
  EXPECT_EQ(r.out.rfind("posted 0xC", 0), 0u) << r.out;
  EXPECT_EQ(ChildExit(), 53);
}

TEST_F(DisplayTool, PostRefusesUnknownWindowsAndMessagesThatCannotCross) {
  StartChild();
  const std::string root = root_.string();
  // Status 1 stands for a request that is well formed but finds no target, status 2 for one that
  // is refused as written. 0x0010 and 16 are the same number, WM_CLOSE, to cover both notations.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* error;
  } cases[] = {
      {{"NoSuchWindow", "0x0405"}, 1, "no window \"NoSuchWindow\" on the instrument; its windows:"},
      {{"Base_MainWin", "0x0010"}, 2, "below WM_USER"},
      {{"Base_MainWin", "16"}, 2, "below WM_USER"},
      {{"Base_MainWin", "0x10000"}, 2, "above 0xFFFF"},
      {{"Base_MainWin", "NeverRegistered"}, 1, "no process of the instrument registered the message"},
      {{"Base_MainWin", "0x0405", "x"}, 2, "bad WPARAM"},
      {{"Base_MainWin"}, 2, "expected WINDOW MESSAGE"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"post", "--root", root};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tooltest::ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // The listing names the window that is there.
  EXPECT_NE(RunTool({"post", "--root", root, "x", "0x405"})
                .err.find("class \"Base_MainWin\" title \"Ulmix Shell\""),
            std::string::npos);
  // None of that reached the window; a message from WM_USER up does.
  EXPECT_EQ(RunTool({"post", "--root", root, "Base_MainWin", "0x0405", "9"}).status, 0);
  // The code 9 also proves that the refused posts never arrived: a WM_CLOSE would have ended the
  // child with 99, and an earlier 0x0405 without a WPARAM would not have given 9.
  EXPECT_EQ(ChildExit(), 9);
  // Its process gone, the window takes nothing.
  const tooltest::ToolResult gone = RunTool({"post", "--root", root, "Base_MainWin", "0x0405"});
  // The same window and message were accepted a moment ago. The child has been reaped by now, so
  // only its end explains the refusal.
  EXPECT_EQ(gone.status, 1);
}

TEST(RunTool, BadKeyScriptsAreUsageErrorsBeforeAnythingIsMade) {
  tooltest::TempDir dir;
  // Items are counted from 1, and the error names the first bad one: in "100:F1 200:Pause" the
  // first item is valid, so item 2 is reported.
  const struct {
    const char* keys;
    const char* error;
  } cases[] = {
      {"25x0:F8", "ulmix run: --keys: item 1 \"25x0:F8\": bad time"},
      {"100:F1 200:Pause", "ulmix run: --keys: item 2 \"200:Pause\": unknown key \"Pause\""},
      {"F8", "ulmix run: --keys: item 1 \"F8\": expected MS:KEY"},
  };
  for (const auto& c : cases) {
    const tooltest::ToolResult r = RunTool({"run", "--root", dir / "dev", "--keys", c.keys});
    EXPECT_EQ(r.status, 2) << c.keys;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // The script is checked before the device is laid out, so none of the refused runs may leave a
  // folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "dev"));
  const tooltest::ToolResult help = RunTool({"run", "--help"});
  EXPECT_NE(help.out.find("F7-F12 right softkeys"), std::string::npos);
  EXPECT_NE(help.out.find("--frames FOLDER"), std::string::npos);
}

TEST(RunTool, HeadlessRunKeepsFramesAndSaysWhere) {
  // Headless whatever desktop the test runs on.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  tooltest::TempDir dir;
  const std::string root = dir / "dev";
  const tooltest::ToolResult r = RunTool({"run", "--root", root, "--speed", "max", "--timeout", "5"});
  // Without --frames the pictures go to the frames folder under the root, and the message must
  // give that path.
  EXPECT_NE(r.err.find("ulmix run: no desktop (DISPLAY and WAYLAND_DISPLAY unset): headless, frames in " +
                       root + "/frames"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Display (headless): "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PNG files in " + root + "/frames (last "), std::string::npos) << r.out;
  // Frames are named by their milliseconds since power-on; the last one
  // (power-off) is there.
  size_t frames = 0;
  for (const auto& e : std::filesystem::directory_iterator(root + "/frames")) {
    const std::string name = e.path().filename().string();
    // Six digits and ".png" make ten characters, for example 005000.png for 5000 ms. The first
    // character that is not a digit is then at index 6.
    EXPECT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789"), 6u) << name;
    ++frames;
  }
  EXPECT_GE(frames, 1u);
  // `--frames` puts them elsewhere.
  const std::string other = dir / "elsewhere";
  // A second run on the same root, now with a folder of its own for the frames, which has to be
  // named in the output and be filled.
  const tooltest::ToolResult r2 =
      RunTool({"run", "--root", root, "--speed", "max", "--timeout", "5", "--frames", other});
  EXPECT_NE(r2.out.find("PNG files in " + other), std::string::npos) << r2.out;
  EXPECT_FALSE(std::filesystem::is_empty(other));
}

TEST(RunTool, ADesktopThatCannotBeReachedFallsBackToHeadlessInOneLine) {
  ::setenv("DISPLAY", ":999", 1);  // no X server there
  ::unsetenv("WAYLAND_DISPLAY");
  tooltest::TempDir dir;
  const std::string root = dir / "dev";
  const tooltest::ToolResult r = RunTool({"run", "--root", root, "--speed", "max", "--timeout", "5"});
  ::unsetenv("DISPLAY");
  size_t lines = 0;
  // Counts the tool's own lines and also a complaint about XDG_RUNTIME_DIR, which the windowing
  // libraries may print on their own. Together they must come to one line, and other error output
  // is not counted.
  for (const std::string& line : tooltest::Lines(r.err))
    if (line.rfind("ulmix run: ", 0) == 0 || line.find("XDG_RUNTIME_DIR") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u) << r.err;
  EXPECT_NE(r.err.find("ulmix run: no desktop window (SDL: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("headless, frames in " + root + "/frames"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Display (headless): "), std::string::npos) << r.out;
  // Falling back must still record: the frames folder has to hold at least one entry after the
  // run.
  EXPECT_FALSE(std::filesystem::is_empty(root + "/frames"));
}

}  // namespace
