// The instrument's one display shared by its processes: a second copy of
// this program (RunDisplayChild) draws a window, the test process reads the
// frame, stacks its own window over it, moves the focus and sends input; and
// a child that dies holding the display's lock must not freeze it.
#include "platform/gui/display/instrument_display.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/gui/display/display.h"
#include "platform/gui/windows/keys.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/device_root.h"
#include "tests/support/self_child.h"
#include "tests/support/temp_device_root.h"

extern char** environ;
using namespace plat;

namespace {

constexpr COLORREF kChildColour = 0x0000FF;   // red
constexpr COLORREF kParentColour = 0xFF0000;  // blue
std::string g_childRoot;

void AppendLine(const std::string& line) {
  std::ofstream out(g_childRoot + "/child-input.txt", std::ios::app);
  out << line << "\n";
}

LRESULT ChildProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN) AppendLine("key " + std::to_string(w));
  if (m == WM_LBUTTONDOWN)
    AppendLine("click " + std::to_string(GET_X_LPARAM(l)) + " " + std::to_string(GET_Y_LPARAM(l)));
  if (m == WM_USER + 5) PostQuitMessage(int32_t(w));
  return DefWindowProc(h, m, w, l);
}

// The other process. "draw": a red window at (10, 10, 110, 90) until WM_USER
// + 5 (exit code: its wParam). "die-locked": takes the display's lock and is
// killed holding it.
[[noreturn]] void RunDisplayChild(const std::string& request) {
  const size_t cut = request.find('|');
  const std::string mode = request.substr(0, cut);
  g_childRoot = request.substr(cut + 1);
  SetDeviceRoot(g_childRoot);
  if (mode == "die-locked") {
    if (!AttachInstrumentDisplay()) std::_Exit(3);
    DisplayFrameLock lock;
    std::ofstream(g_childRoot + "/child.tmp") << "locked\n";
    std::filesystem::rename(g_childRoot + "/child.tmp", g_childRoot + "/child.txt");
    std::raise(SIGKILL);
  }
  WNDCLASS wc;
  wc.lpfnWndProc = &ChildProc;
  wc.hbrBackground = CreateSolidBrush(kChildColour);
  wc.lpszClassName = u"ChildMain";
  if (RegisterClass(&wc) == 0) std::_Exit(3);
  HWND w =
      CreateWindowEx(0, u"ChildMain", u"Child Title", WS_VISIBLE, 10, 10, 100, 80, 0, 0, nullptr, nullptr);
  if (w == 0u) std::_Exit(4);
  NoteScreenShown(u"ChildScreen");
  NoteStatusText(u"Starting Firmware .....");
  {
    std::ofstream out(g_childRoot + "/child.tmp");
    out << w << "\n";
  }
  std::filesystem::rename(g_childRoot + "/child.tmp", g_childRoot + "/child.txt");
  MSG m;
  int code = 1;
  for (;;) {
    if (!WaitMessageFor(&m, 10000)) {
      code = m.message == WM_QUIT ? int(m.wParam) : 2;
      break;
    }
    DispatchMessage(&m);
  }
  DestroyWindow(w);
  std::_Exit(code);
}

const bool kBecameDisplayChild = [] {
  if (const char* request = std::getenv("ULMIX_DISPLAY_TEST_CHILD")) RunDisplayChild(request);
  return false;
}();

class InstrumentDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(CreateInstrumentDisplay(root_, 200, 100, &error)) << error;
    view_ = InstrumentDisplayView::Open(root_);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    CloseDisplay();
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  // Starts the child and waits for it to report (its window handle).
  std::string StartChild(const std::string& mode) {
    EXPECT_TRUE(ulmix_test::StartSelfChild("ULMIX_DISPLAY_TEST_CHILD", mode + "|" + root_.string(), &child_));
    const auto file = root_ / "child.txt";
    ulmix_test::WaitForChildFile(file);
    std::string word;
    std::ifstream(file) >> word;
    return word;
  }

  COLORREF FramePixel(int32_t x, int32_t y) {
    std::vector<uint8_t> storage;
    const PixelBuffer p = view_->CopyFrame(storage);
    const uint8_t* px = p.Pixel(x, y);
    return RGB(px[2], px[1], px[0]);
  }

  // Waits (on the change counter, then pumping this process's messages) until
  // the frame shows colour at (x, y).
  bool WaitForPixel(int32_t x, int32_t y, COLORREF colour) {
    uint32_t seen = view_->Changes();
    for (int i = 0; i < 300; ++i) {
      if (FramePixel(x, y) == colour) return true;
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      seen = view_->WaitForChange(seen, 10);
    }
    return FramePixel(x, y) == colour;
  }

  std::string ChildInput() {
    std::ifstream in(root_ / "child-input.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool WaitForChildInput(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      if (ChildInput().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int EndChild() {
    int status = 0;
    if (waitpid(child_, &status, 0) != child_) return -1;
    child_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-display"};
  const std::filesystem::path root_ = device_.Path();
  std::unique_ptr<InstrumentDisplayView> view_;
  pid_t child_ = 0;
};

TEST_F(InstrumentDisplay, WhatOneProcessDrawsAnotherReads) {
  const HWND child = HWND(std::stoul(StartChild("draw")));
  ASSERT_NE(child, 0u);
  EXPECT_TRUE(WaitForPixel(50, 50, kChildColour));
  EXPECT_EQ(FramePixel(5, 5), 0x000000u);  // outside the window: the power-on black
  const std::vector<InstrumentWindow> windows = view_->Windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].hwnd, child);
  EXPECT_EQ(windows[0].className, u"ChildMain");
  EXPECT_EQ(windows[0].title, u"Child Title");
  EXPECT_EQ(windows[0].pid, child_);
  EXPECT_EQ(windows[0].rect, (RECT{10, 10, 110, 90}));
  EXPECT_EQ(view_->Foreground(), child);
  // What the program said it showed, for the boot report.
  const auto screens = view_->ScreensNoted();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].name, u"ChildScreen");
  EXPECT_EQ(view_->StatusText(nullptr), u"Starting Firmware .....");
  EXPECT_TRUE(PostMessage(child, WM_USER + 5, 7, 0));
  EXPECT_EQ(EndChild(), 7);
  // A window of a process that ended leaves the table once looked for.
  view_->PruneEndedProcesses();
  EXPECT_TRUE(view_->Windows().empty());
}

LRESULT ParentProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  static std::vector<uint32_t>* keys = nullptr;
  if (m == WM_USER + 1) keys = reinterpret_cast<std::vector<uint32_t>*>(l);
  if (m == WM_KEYDOWN && keys) keys->push_back(uint32_t(w));
  return DefWindowProc(h, m, w, l);
}

TEST_F(InstrumentDisplay, WindowsOfTwoProcessesStackAndShareOneFocus) {
  const HWND child = HWND(std::stoul(StartChild("draw")));
  ASSERT_TRUE(WaitForPixel(50, 50, kChildColour));

  // This process draws on the same display: its later window is on top.
  WNDCLASS wc;
  wc.lpfnWndProc = &ParentProc;
  wc.hbrBackground = CreateSolidBrush(kParentColour);
  wc.lpszClassName = u"ParentTop";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND top = CreateWindowEx(0, u"ParentTop", u"", WS_VISIBLE, 60, 0, 100, 100, 0, 0, nullptr, nullptr);
  ASSERT_TRUE(IsInstrumentDisplayAttached());
  std::vector<uint32_t> keys;
  SendMessage(top, WM_USER + 1, 0, reinterpret_cast<LPARAM>(&keys));
  EXPECT_TRUE(WaitForPixel(80, 50, kParentColour));  // the overlap is the upper window's
  EXPECT_EQ(FramePixel(30, 50), kChildColour);
  EXPECT_EQ(view_->Foreground(), top);
  EXPECT_EQ(GetFocus(), top);

  // Keys go to the instrument's foreground window, whichever process owns it.
  EXPECT_TRUE(view_->PressKey(VK_F1, true, 0x3B));
  for (int i = 0; i < 200 && keys.empty(); ++i) {
    MSG m;
    if (WaitMessageFor(&m, 10)) DispatchMessage(&m);
  }
  EXPECT_EQ(keys, std::vector<uint32_t>{VK_F1});

  // Hidden, it uncovers the other process's window, which repaints there and
  // becomes the foreground window.
  ShowWindow(top, SW_HIDE);
  EXPECT_TRUE(WaitForPixel(80, 50, kChildColour));
  EXPECT_EQ(view_->Foreground(), child);
  EXPECT_EQ(GetFocus(), child);
  EXPECT_TRUE(view_->PressKey(VK_F1 + 2, true, 0x3D));
  EXPECT_TRUE(PostKeyEvent(VK_F1 + 3, true, 0x3E));  // this process's own input routing agrees
  EXPECT_TRUE(WaitForChildInput("key 115"));
  EXPECT_NE(ChildInput().find("key 114"), std::string::npos);
  // A click lands in the window under the point, in its client coordinates.
  EXPECT_TRUE(view_->Click(WM_LBUTTONDOWN, POINT{30, 25}));
  EXPECT_TRUE(WaitForChildInput("click 20 15"));
  EXPECT_TRUE(keys.size() == 1);

  // Shown again on top; moved to the bottom it gives the overlap back.
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(WaitForPixel(80, 50, kParentColour));
  SetWindowPos(top, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(WaitForPixel(80, 50, kChildColour));
  EXPECT_EQ(FramePixel(150, 50), kParentColour);  // its own part still shows
  const std::vector<InstrumentWindow> windows = view_->Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].hwnd, top);
  EXPECT_EQ(windows[1].hwnd, child);

  DestroyWindow(top);
  EXPECT_TRUE(UnregisterClass(u"ParentTop", nullptr));  // the test can run again in this process
  DeleteObject(wc.hbrBackground);
  EXPECT_TRUE(PostMessage(child, WM_USER + 5, 0, 0));
  EXPECT_EQ(EndChild(), 0);
}

TEST_F(InstrumentDisplay, AHolderKilledWithTheLockDoesNotFreezeTheDisplay) {
  ASSERT_EQ(StartChild("die-locked"), "locked");
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, 0), child_);
  child_ = 0;
  ASSERT_TRUE(WIFSIGNALED(status));
  // Taken over by the next locker; a frozen display would block here.
  auto copied = std::make_shared<std::promise<bool>>();
  std::thread([copied, view = view_.get()] {
    std::vector<uint8_t> storage;
    copied->set_value(view->CopyFrame(storage).width == 200);
  }).detach();
  auto result = copied->get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the display stayed locked";
  EXPECT_TRUE(result.get());
  // The lock works normally afterwards, for drawing processes too.
  ASSERT_TRUE(AttachInstrumentDisplay());
  EXPECT_EQ(GetDisplayPixel(0, 0), 0x000000u);
}

TEST_F(InstrumentDisplay, ARootWithoutADisplayIsNotOpenedOrMade) {
  const ulmix_test::TempFolder bareFolder("ulmix-nodisplay");
  const std::filesystem::path& bare = bareFolder.Path();
  EXPECT_EQ(InstrumentDisplayView::Open(bare), nullptr);
  EXPECT_FALSE(std::filesystem::exists(bare / "hw"));
  // A damaged file (cut short) is refused, not mapped past its end.
  std::filesystem::create_directories(bare / "hw");
  std::filesystem::copy_file(root_ / "hw" / "display.bin", bare / "hw" / "display.bin");
  std::filesystem::resize_file(bare / "hw" / "display.bin", 20000);
  EXPECT_EQ(InstrumentDisplayView::Open(bare), nullptr);
}

}  // namespace
