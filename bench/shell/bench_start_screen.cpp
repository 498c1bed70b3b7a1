// The shell's start screen at 800 x 480 as the user sees it after a passed
// self test: a full repaint with a warm glyph cache against the physical
// floor, interleaved in the same run: writing every byte of a frame once (one
// row filled, copied to every row; ratio_to_floor, goal 10). BM_FrameFill:
// one solid colour fill of the frame through a window DC. The cyclic update
// while the self test's values stand still should repaint nothing and leave
// the frame untouched.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/frame_floor.h"
#include "bench/support/interleave.h"
#include "common/global_parameters.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "shell/post.h"
#include "shell/screens/main_window.h"
#include "shell/screens/shell_gui.h"
#include "shell/screens/start_screen.h"
#include "shell/shell_state.h"
#include "toolkit/panel.h"
#include "toolkit/softkey_bar.h"

using namespace plat;

namespace {

struct Shell {
  std::filesystem::path root;
  HWND main = 0;

  Shell() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/ulmix-bench-shell-XXXXXX";
    if (mkdtemp(tmpl.data())) root = tmpl;
    SetDeviceRoot(root);
    OpenDisplay(g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT, "headless");
    CopyBounded(g_wstrProductName, kSHELL_TEXT_SIZE, u"QTA-6000");
    CopyBounded(g_wstrSerialNo, kSHELL_TEXT_SIZE, u"100123");
    CopyBounded(g_wstrCalDate, kSHELL_TEXT_SIZE, u"15.03.26");
    CopyBounded(g_wstrFWVersion, kSHELL_TEXT_SIZE, u"V 2.10.004");
    CopyBounded(g_awstrSelfTestComment[SLOT_OS], kSELFTEST_TEXT, u"CE 6.00 R3 (Build 2011.08)");
    CopyBounded(g_awstrSelfTestComment[SLOT_FLASH], kSELFTEST_TEXT, u"Free: 87 %");
    main = SHELL_CreateMainWindow(nullptr);
    while (!g_sShellGui.current) PumpFor(10);
    // The passed test's picture: results shown, the screen back in its
    // self-test state with values that no longer change.
    STARTSCREEN_ShowResults();
    STARTSCREEN_SetStatus(u"Starting Firmware .....");
    g_usSelfTestPhase = 5;
    g_ulSelfTestPercent = 60;
    g_lStartScreenState = 1;
    Tick();
  }
  ~Shell() {
    DestroyWindow(main);
    Pump();
    CloseDisplay();
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE) && m.message != WM_QUIT) SHELL_HandleLoopMessage(m);
  }
  static void PumpFor(uint32_t ms) {
    MSG m;
    if (WaitMessageFor(&m, ms)) SHELL_HandleLoopMessage(m);
    Pump();
  }
  static void Tick() {
    SHELL_CyclicTick();
    Pump();
  }
};

Shell& TheShell() {
  static Shell s;
  return s;
}

// Everything visible: the screen and both softkey bars (the frame under
// them is covered completely).
void RepaintAll() {
  for (CWindow* w : {static_cast<CWindow*>(g_sShellGui.current), static_cast<CWindow*>(g_sShellGui.rightBar),
                     static_cast<CWindow*>(g_sShellGui.bottomBar)})
    InvalidateRect(w->GetHwnd(), nullptr, true);
  UpdateWindow(g_sShellGui.frame->GetHwnd());
}

void BM_StartScreenFullRepaint(benchmark::State& state) {
  TheShell();
  RepaintAll();  // warms the glyph cache
  const size_t width = size_t(g_nDISPLAY_WIDTH), height = size_t(g_nDISPLAY_HEIGHT);
  constexpr int kReps = 20;
  bench::FrameFloor floor(width, height);
  const uint64_t paints = GetPaintMessageCount();
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        9,
        [&] {
          for (int r = 0; r < kReps; ++r) RepaintAll();
        },
        [&] {
          for (int r = 0; r < kReps; ++r) floor.Fill(r);
        });
    state.SetIterationTime(m.a / kReps);
    state.counters["repaint_us"] = m.a / kReps * 1e6;
    state.counters["floor_us"] = m.b / kReps * 1e6;
    state.counters["ratio_to_floor"] = m.Ratio();
  }
  state.counters["windows_painted"] = double(GetPaintMessageCount() - paints) / (9.0 * kReps);
}
BENCHMARK(BM_StartScreenFullRepaint)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

// A solid colour (not a grey) over the whole frame through a window DC.
void BM_FrameFill(benchmark::State& state) {
  Shell& s = TheShell();
  HBRUSH b = CreateSolidBrush(0x336699);
  RECT r{0, 0, g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT};
  for (auto _ : state) {
    HDC dc = GetDC(s.main);
    FillRect(dc, &r, b);
    ReleaseDC(s.main, dc);
  }
  DeleteObject(b);
}
BENCHMARK(BM_FrameFill)->Unit(benchmark::kMicrosecond);

void BM_StartScreenIdleCyclicUpdate(benchmark::State& state) {
  TheShell();
  Shell::Pump();
  const uint64_t paints = GetPaintMessageCount();
  const uint64_t frames = DisplayFrameChanges();
  for (auto _ : state) Shell::Tick();
  state.counters["repaints"] = double(GetPaintMessageCount() - paints);
  state.counters["frame_writes"] = double(DisplayFrameChanges() - frames);
}
BENCHMARK(BM_StartScreenIdleCyclicUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
