// Window manager behaviour as message sequences: creation and destruction
// order, procedure replacement, queue order, cross-thread posting and
// destruction, timers, paint order and sibling clipping.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/drawing/gdi.h"
#include "platform/kernel/clock.h"
#include "tests/platform_gui/gui_fixture.h"

using namespace plat;

namespace {

// Holds just the window and the message, so a whole sequence can be compared with one EXPECT_EQ on
// vectors.
struct Entry {
  HWND hwnd;
  uint32_t message;
  friend bool operator==(const Entry&, const Entry&) = default;
};
// Has no lock: the window procedures that fill it run on the thread owning the window, which in
// these tests is the test's own thread, even when another thread asks for the destruction.
std::vector<Entry> g_log;
std::atomic<uint32_t> g_destroyThread{0};

LRESULT LoggingProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  // These four messages are left out so that the expected sequences need not list them.
  if (m != WM_ERASEBKGND && m != WM_SHOWWINDOW && m != WM_MOVE && m != WM_SIZE) g_log.push_back({h, m});
  if (m == WM_DESTROY) g_destroyThread = GetCurrentThreadId();
  return DefWindowProc(h, m, w, l);
}

WNDPROC g_previous = nullptr;
LRESULT SubclassProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  // Logs a different number and returns without calling on, so the log tells this procedure's
  // handling apart from LoggingProc's.
  if (m == WM_USER + 1) {
    g_log.push_back({h, WM_USER + 100});
    return 7;
  }
  // g_previous must hold the replaced procedure before any message but WM_USER + 1 arrives here.
  return CallWindowProc(g_previous, h, m, w, l);
}

void RegisterLoggingClass() {
  // The static runs the registration once per process; a second one under the same name would
  // fail, and later tests reuse the stored result.
  static bool done = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = &LoggingProc;
    wc.lpszClassName = u"TestLog";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

class WindowManagerTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    RegisterLoggingClass();
    g_log.clear();
  }
  // The rectangle gives edges, not sizes: {10, 10, 40, 40} makes a window of 30 x 30 at 10,10. A
  // parent adds WS_CHILD; without one the window is top-level.
  HWND Make(HWND parent, RECT r, uint32_t style = WS_VISIBLE) {
    return CreateWindowEx(0, u"TestLog", u"", style | (parent ? uint32_t(WS_CHILD) : 0u), r.left, r.top,
                          r.right - r.left, r.bottom - r.top, parent, 0, nullptr, nullptr);
  }
};

TEST_F(WindowManagerTest, CreationAndDestructionOrder) {
  HWND top = Make(0, {0, 0, 100, 50});
  HWND child = Make(top, {10, 10, 40, 40});
  ASSERT_NE(top, 0u);
  ASSERT_NE(child, 0u);
  EXPECT_NE(top, child);
  EXPECT_EQ(GetParent(child), top);
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes downwards, parent before child, while WM_NCDESTROY comes back up, so the
  // parent's is the last message of all.
  const std::vector<Entry> expected = {{top, WM_CREATE},    {child, WM_CREATE},    {top, WM_DESTROY},
                                       {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(g_log, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowManagerTest, ChildNeedsAParentAndClassMustExist) {
  EXPECT_EQ(CreateWindowEx(0, u"TestLog", u"", WS_CHILD, 0, 0, 1, 1, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(CreateWindowEx(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr), 0u);
  // Class names compare without case; a second registration fails.
  WNDCLASS wc;
  wc.lpfnWndProc = &LoggingProc;
  wc.lpszClassName = u"testlog";
  // Fails because SetUp has already registered "TestLog", the same name apart from case.
  EXPECT_EQ(RegisterClass(&wc), 0);
}

TEST_F(WindowManagerTest, ReplacedProcedureCallsThrough) {
  HWND w = Make(0, {0, 0, 10, 10});
  SetWindowLongPtr(w, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
  g_previous = SetWindowProc(w, &SubclassProc);
  EXPECT_EQ(g_previous, &LoggingProc);
  g_log.clear();
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 7);
  SendMessage(w, WM_USER + 2, 0, 0);
  // The first message stopped in SubclassProc; the second went through it to LoggingProc and was
  // logged under its own number.
  const std::vector<Entry> expected = {{w, WM_USER + 100}, {w, WM_USER + 2}};
  EXPECT_EQ(g_log, expected);
  DestroyWindow(w);
}

TEST_F(WindowManagerTest, PostedMessagesComeInOrderThenQuit) {
  HWND w = Make(0, {0, 0, 10, 10});
  // Without this the pending paint could be returned among the messages counted below.
  Pump();  // the first paint
  PostMessage(w, WM_USER + 1, 1, 0);
  PostMessage(w, WM_USER + 2, 2, 0);
  PostQuitMessage(5);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 2u);
  EXPECT_EQ(m.wParam, 2u);
  // False means quit, not failure: the message is still filled in and carries the exit code in
  // wParam. It comes only after both posted messages have been taken.
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PostMessage(w, WM_QUIT, 0, 0));  // quit is only for the thread itself
  DestroyWindow(w);
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

TEST_F(WindowManagerTest, OtherThreadsPostAndDestroyOnTheWindowThread) {
  HWND w = Make(0, {0, 0, 10, 10});
  Pump();
  const uint32_t self = GetCurrentThreadId();
  std::thread other([w] {
    PostMessage(w, WM_USER + 3, 0, 0);
    DestroyWindow(w);  // carried out on the window's own thread
  });
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 3u);
  other.join();
  // The other thread has finished, but its destroy request waits until this thread next looks for
  // messages, so the window still exists here.
  EXPECT_TRUE(IsWindow(w));
  EXPECT_FALSE(WaitMessageFor(&m, 50));  // the destroy request is handled, not returned
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(g_destroyThread.load(), self);
}

TEST_F(WindowManagerTest, TimersFollowTheVirtualClock) {
  // Starting at 1000, a timer of 200 ms is due at exactly 1200, 1400 and 1600, so the times can be
  // compared without tolerance.
  VirtualClock clock(1000);
  ScopedClock use(clock);
  HWND w = Make(0, {0, 0, 10, 10});
  Pump();
  ASSERT_NE(SetTimer(w, 325, 200, nullptr), 0u);
  std::vector<uint64_t> times;
  MSG m;
  while (times.size() < 3 && GetMessage(&m, 0, 0, 0)) {
    if (m.message == WM_TIMER && m.wParam == 325) times.push_back(clock.MonotonicMs());
  }
  EXPECT_EQ(times, (std::vector<uint64_t>{1200, 1400, 1600}));
  EXPECT_TRUE(KillTimer(w, 325));
  // The timer is already gone, so a second removal reports false.
  EXPECT_FALSE(KillTimer(w, 325));
  // 500 ms would have covered two more periods of the timer.
  EXPECT_FALSE(WaitMessageFor(&m, 500));
  DestroyWindow(w);
}

// Paints every window in its own colour (stored in the user-data slot).
LRESULT ColourProc(HWND h, uint32_t m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    g_log.push_back({h, WM_PAINT});
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
    HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongPtr(h, GWLP_USERDATA)));
    RECT r;
    GetClientRect(h, &r);
    // Fills the whole client area without regard to other windows, so any pixel of theirs that
    // survives was kept by the clipping.
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(WindowManagerTest, ParentsPaintFirstAndSiblingsAboveClip) {
  static bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = &ColourProc;
    wc.lpszClassName = u"TestColour";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  auto make = [](HWND parent, RECT r, COLORREF c, uint32_t style) {
    HWND h = CreateWindowEx(0, u"TestColour", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            parent, 0, nullptr, nullptr);
    // The colour is stored after creation, which is early enough because the first paint waits for
    // Pump.
    SetWindowLongPtr(h, GWLP_USERDATA, intptr_t(c));
    return h;
  };
  HWND top = make(0, {0, 0, 200, 100}, 0xFFFFFF, WS_VISIBLE);
  HWND lower = make(top, {10, 10, 60, 60}, 0x0000FF, WS_VISIBLE | WS_CHILD | WS_CLIPSIBLINGS);
  // Created last, so it lies above its sibling. They share the square from 40 to 60, which holds
  // the probe point 50,50.
  HWND upper = make(top, {40, 40, 90, 90}, 0xFF0000, WS_VISIBLE | WS_CHILD | WS_CLIPSIBLINGS);
  g_log.clear();
  Pump();
  const std::vector<Entry> order = {{top, WM_PAINT}, {lower, WM_PAINT}, {upper, WM_PAINT}};
  EXPECT_EQ(g_log, order);
  EXPECT_EQ(GetDisplayPixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(GetDisplayPixel(20, 20), 0x0000FFu);
  EXPECT_EQ(GetDisplayPixel(50, 50), 0xFF0000u);  // the overlap belongs to the upper sibling
  // Repainting only the lower one must not draw over the upper one.
  g_log.clear();
  InvalidateRect(lower, nullptr, true);
  // Paints at once, without Pump, and the log shows that the upper sibling was not asked to paint
  // too.
  UpdateWindow(lower);
  EXPECT_EQ(g_log, (std::vector<Entry>{{lower, WM_PAINT}}));
  EXPECT_EQ(GetDisplayPixel(50, 50), 0xFF0000u);
  // Hiding the upper one uncovers the lower one.
  ShowWindow(upper, SW_HIDE);
  Pump();
  EXPECT_EQ(GetDisplayPixel(50, 50), 0x0000FFu);
  // This point lay in the upper sibling only, so the parent's white must return there.
  EXPECT_EQ(GetDisplayPixel(80, 80), 0xFFFFFFu);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), lower);
  DestroyWindow(top);
}

// What a window above uncovers (closed, hidden, moved, or lowered under it)
// is repainted in every window under it, down to the children of a parent
// that clips its children: the parent's own paint leaves them alone.
TEST_F(WindowManagerTest, AnUncoveredAreaRepaintsEveryWindowUnderIt) {
  // A class name of its own lets this test run alone or together with the one above, since a name
  // can be registered only once.
  static bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = &ColourProc;
    wc.lpszClassName = u"TestColourTree";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  auto make = [](HWND parent, RECT r, COLORREF c, uint32_t style) {
    HWND h = CreateWindowEx(0, u"TestColourTree", u"", style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, 0, nullptr, nullptr);
    SetWindowLongPtr(h, GWLP_USERDATA, intptr_t(c));
    return h;
  };
  struct Case {
    const char* what;
    void (*uncover)(HWND cover);
  };
  for (const Case& c :
       {Case{"destroyed", [](HWND w) { DestroyWindow(w); }},
        Case{"hidden", [](HWND w) { ShowWindow(w, SW_HIDE); }},
        Case{"moved away", [](HWND w) { MoveWindow(w, 150, 0, 50, 100, true); }},
        Case{"lowered", [](HWND w) { SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }}}) {
    SCOPED_TRACE(c.what);
    HWND top = make(0, {0, 0, 200, 100}, 0xFFFFFF, WS_VISIBLE);
    // WS_CLIPCHILDREN keeps the frame's fill off the button, so if the button were not repainted,
    // the cover's colour would remain at 50,50.
    HWND frame = make(top, {0, 0, 200, 100}, 0x00FF00, WS_VISIBLE | WS_CHILD | WS_CLIPCHILDREN);
    HWND button = make(frame, {20, 20, 80, 80}, 0x0000FF, WS_VISIBLE | WS_CHILD);
    // A second top-level window, made last and so on top. It spans x from 0 to 100 and hides both
    // probe points, 50,50 on the button and 90,50 on the bare frame.
    HWND cover = make(0, {0, 0, 100, 100}, 0x102030, WS_VISIBLE);
    Pump();
    ASSERT_EQ(GetDisplayPixel(50, 50), 0x102030u);
    g_log.clear();
    c.uncover(cover);
    Pump();
    EXPECT_EQ(GetDisplayPixel(50, 50), 0x0000FFu) << "the grandchild painted again";
    EXPECT_EQ(GetDisplayPixel(90, 50), 0x00FF00u);
    // Searches the log rather than comparing all of it, so the four ways of uncovering may differ
    // in what else they repaint.
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), Entry{button, WM_PAINT}), g_log.end());
    DestroyWindow(cover);
    DestroyWindow(top);
  }
}

TEST_F(WindowManagerTest, InputGoesToFocusAndWindowUnderPointer) {
  HWND top = Make(0, {0, 0, 200, 100});
  HWND child = Make(top, {100, 20, 150, 60});
  Pump();
  g_log.clear();
  ASSERT_TRUE(PostKeyEvent(0x70, true, 0x3B));
  ASSERT_TRUE(PostPointerEvent(WM_LBUTTONDOWN, POINT{110, 30}));
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.hwnd, top);
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 0x70u);
  // Bits 16 to 23 of lParam carry the scan code given as the third argument of PostKeyEvent.
  EXPECT_EQ((uint32_t(m.lParam) >> 16) & 0xFF, 0x3Bu);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.hwnd, child);
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  // The event was posted in display coordinates and arrives relative to the child: 110 - 100 = 10
  // and 30 - 20 = 10.
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), 10);
  DestroyWindow(top);
}

TEST_F(WindowManagerTest, RegisteredMessagesAreStablePerName) {
  const uint32_t a = RegisterWindowMessage(u"UlmixShutdown");
  const uint32_t b = RegisterWindowMessage(u"SomethingElse");
  EXPECT_GE(a, uint32_t(WM_REGISTERED_FIRST));
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessage(u"ulmixshutdown"), a);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
  // The shared table keeps one name per line, so a line break inside a name would make two entries
  // of it.
  EXPECT_EQ(RegisterWindowMessage(u"bad\nname"), 0u);
}

}  // namespace
