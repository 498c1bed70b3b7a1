// The shell's top-level window: its class, creation, window procedure and
// message loop, and closing it from the boot thread.
#include "shell/screens/main_window.h"

#include "common/global_parameters.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/keys.h"
#include "shell/launcher.h"
#include "shell/screens/shell_gui.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/image_bridge/screenshot.h"
#include "toolkit/key_translation.h"
#include "toolkit/panel.h"

using namespace plat;

uint32_t g_uShutdownMessage = 0;

namespace {

constexpr const WChar* kClassName = u"Base_MainWin";
constexpr const WChar* kTitle = u"Ulmix Shell";
constexpr int32_t kWindowMargin = 10;  // the window is 10 larger than the display each way

bool RegisterMainClass(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return true;
  WNDCLASS wc;
  wc.style = 0;
  wc.lpfnWndProc = &SHELL_MainWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = nullptr;
  wc.hCursor = LoadArrowCursor();
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  registered = RegisterClass(&wc) != 0;
  return registered;
}

// The frame under the bars and screens. They cover it completely, so it
// clips them out of its own painting instead of filling the whole display
// before they paint over it again.
class CShellFrame : public CPanel {
 public:
  CShellFrame() : CPanel(u"", 0, 0, g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT, false) {}
  uint32_t GetStyle() override { return CPanel::GetStyle() | WS_CLIPCHILDREN; }
};

void OnCreate(HWND hwnd) {
  InitDefaultColourScheme();
  CPanel* frame = new (std::nothrow) CShellFrame();
  if (frame) {
    frame->SetBackgroundColour(GetSchemeColour(SCREEN_BG_LIGHT));
    frame->Create(hwnd);
  }
  g_sShellGui.frame = frame;
  SetTimer(hwnd, kTIMER_BUILD_GUI, kBUILD_GUI_DELAY_MS, nullptr);
}

}  // namespace

LRESULT SHELL_MainWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (g_uShutdownMessage != 0 && message == g_uShutdownMessage) {
    SHELL_ShowScreen(SHELL_SelectScreen(kSCREEN_SHUTDOWN));
    SHELL_StartCyclicUpdate();
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_DESTROY:
      SHELL_DestroyGui();
      g_hShellMainWindow.store(0);
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_TIMER:
      if (wParam == kTIMER_CYCLIC) {
        SHELL_CyclicTick();
      } else if (wParam == kTIMER_BUILD_GUI) {
        KillTimer(hwnd, kTIMER_BUILD_GUI);
        SHELL_BuildGui(g_sShellGui.frame ? g_sShellGui.frame->GetHwnd() : hwnd);
        SetTimer(hwnd, kTIMER_CYCLIC, kCYCLIC_FIRST_MS, nullptr);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

HWND SHELL_CreateMainWindow(void* instance) {
  // The instrument's display belongs to the OS image; a process started
  // without one (a test, a root the power switch never switched on) draws
  // into a headless frame of the display's size.
  if (!IsDisplayOpen() && !AttachInstrumentDisplay())
    OpenDisplay(g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT, "headless");
  g_uShutdownMessage = RegisterWindowMessage(u"UlmixShutdown");
  if (!RegisterMainClass(instance)) return 0;
  const HWND hwnd = CreateWindowEx(0, kClassName, kTitle, WS_VISIBLE, 0, 0, g_nDISPLAY_WIDTH + kWindowMargin,
                                   g_nDISPLAY_HEIGHT + kWindowMargin, 0, 0, instance, nullptr);
  g_hShellMainWindow.store(hwnd);
  SetScreenshotWindow(hwnd);
  return hwnd;
}

void SHELL_HandleLoopMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) {
    DispatchMessage(&msg);
    return;
  }
  const uint32_t vk = uint32_t(msg.wParam);
  if (vk == VK_DOWN || vk == VK_UP) {
    if (g_sShellGui.current)
      g_sShellGui.current->OnArrowKey(int8_t((uint32_t(msg.lParam) >> KF_SCANCODE_SHIFT) & 0xFF));
    return;
  }
  const int32_t key = TranslateVirtualKey(vk);
  if (key != KEY_NONE) SHELL_DispatchKey(key);
}

void SHELL_MessageLoop() {
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) SHELL_HandleLoopMessage(msg);
}

bool SHELL_RunMainWindow(void* instance) {
  if (!SHELL_CreateMainWindow(instance)) return false;
  SHELL_MessageLoop();
  return true;
}

void SHELL_CloseMainWindow() {
  // Posted rather than destroyed in place: a softkey handler that closes the
  // window runs inside a button's window procedure, which the destruction of
  // the interface would delete under its feet. The boot thread's call is
  // carried to the window's thread the same way.
  const HWND hwnd = g_hShellMainWindow.load();
  if (hwnd) PostMessage(hwnd, WM_CLOSE, 0, 0);
}
