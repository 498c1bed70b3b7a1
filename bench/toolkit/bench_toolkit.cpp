// Repainting a full screen of toolkit controls (36 labels with text, two
// bars of 6 softkeys, a progress bar) at 800 x 480 with a warm glyph cache,
// against the physical floor, interleaved in the same run: writing every
// byte of a frame once (one row filled, copied to every row; ratio_to_floor,
// goal 10). BM_FrameFill: one solid colour fill of the frame through a DC.
// The idle case runs a cyclic update that sets every control to what it
// already shows and counts the repaints it caused (the goal is none).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/support/frame_floor.h"
#include "bench/support/interleave.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/device_root.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"
#include "toolkit/scaled_font.h"
#include "toolkit/softkey_bar.h"

using namespace plat;

namespace {

struct Screen {
  bench::TempDir root{"ulmix-bench-toolkit"};  // under TMPDIR, removed at the end
  HWND host = 0;
  HFONT font = nullptr;
  std::unique_ptr<CPanel> frame;
  std::vector<std::unique_ptr<CLabel>> labels;
  std::unique_ptr<CSoftkeyBar> right, bottom;
  std::unique_ptr<CProgressBar> progress;

  Screen() {
    SetDeviceRoot(root.Path());
    OpenDisplay(800, 480, "headless");
    InitDefaultColourScheme();
    WNDCLASS wc;
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = u"BenchHost";
    RegisterClass(&wc);
    host = CreateWindowEx(0, u"BenchHost", u"", WS_VISIBLE, 0, 0, 800, 480, 0, 0, nullptr, nullptr);
    font = CreateScaledFont(u"Arial", 8.5f, 400);
    frame = std::make_unique<CPanel>(u"", 0, 0, 800, 480, false);
    frame->Create(host);
    for (int i = 0; i < 36; ++i) {
      auto l = std::make_unique<CLabel>(u"Calibration Date: 01.01.01", 40 + (i % 2) * 330, 20 + (i / 2) * 23,
                                        300, 20, false);
      l->SetFont(font);
      l->Create(frame->GetHwnd());
      labels.push_back(std::move(l));
    }
    right = std::make_unique<CSoftkeyBar>(714, 0, 86, 480, 6, 1);
    bottom = std::make_unique<CSoftkeyBar>(0, 436, 714, 44, 6, 3);
    for (CSoftkeyBar* b : {right.get(), bottom.get()}) {
      b->SetFont(font);
      b->SetButtonColours(GetSchemeColour(SOFTKEY1), GetSchemeColour(SOFTKEY2), GetSchemeColour(SOFTKEY3),
                          GetSchemeColour(SOFTKEY4));
      for (int i = 0; i < 6; ++i) b->SetButtonText(i, u"Reorg\nMemory");
      b->Create(frame->GetHwnd());
    }
    progress = std::make_unique<CProgressBar>(195, 440, 80, 15, u"");
    progress->Create(frame->GetHwnd());
    progress->SetPercent(40);
    Pump();
  }
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
};

Screen& TheScreen() {
  static Screen s;
  return s;
}

void BM_FullRepaint(benchmark::State& state) {
  Screen& s = TheScreen();
  s.frame->Redraw();  // warms the glyph cache
  constexpr int kWidth = 800, kHeight = 480, kReps = 20;
  bench::FrameFloor floor(kWidth, kHeight);
  for (auto _ : state) {
    const bench::Medians m = bench::Interleave(
        9,
        [&] {
          for (int r = 0; r < kReps; ++r) s.frame->Redraw();
        },
        [&] {
          for (int r = 0; r < kReps; ++r) floor.Fill(r);
        });
    state.SetIterationTime(m.a / kReps);
    state.counters["repaint_us"] = m.a / kReps * 1e6;
    state.counters["floor_us"] = m.b / kReps * 1e6;
    state.counters["ratio_to_floor"] = m.Ratio();
  }
  state.counters["controls"] = double(s.labels.size() + 12 + 1);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

// A solid colour (not a grey) over the whole frame through a window DC.
void BM_FrameFill(benchmark::State& state) {
  Screen& s = TheScreen();
  HBRUSH b = CreateSolidBrush(0x336699);
  RECT r{0, 0, 800, 480};
  for (auto _ : state) {
    HDC dc = GetDC(s.host);
    FillRect(dc, &r, b);
    ReleaseDC(s.host, dc);
  }
  DeleteObject(b);
}
BENCHMARK(BM_FrameFill)->Unit(benchmark::kMicrosecond);

void BM_IdleCyclicUpdate(benchmark::State& state) {
  Screen& s = TheScreen();
  Screen::Pump();
  const uint64_t before = GetPaintMessageCount();
  for (auto _ : state) {
    for (auto& l : s.labels) l->SetText(u"Calibration Date: 01.01.01");
    for (int i = 0; i < 6; ++i) {
      s.right->SetButtonText(i, u"Reorg\nMemory");
      s.bottom->SetButtonText(i, u"Reorg\nMemory");
    }
    s.progress->SetPercent(40);
    Screen::Pump();
  }
  state.counters["repaints"] = double(GetPaintMessageCount() - before);
}
BENCHMARK(BM_IdleCyclicUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
