// Draws the program's five image resources into PNG files:
//   draw_artwork <output folder>
// writes icon_error.png (18 x 18), logo_wide.png (250 x 77), icon_ok.png
// (18 x 18), icon_power.png (22 x 22) and logo_narrow.png (194 x 77), in
// the colours of the default colour scheme, on a transparent background.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "canvas.h"
#include "wordmark.h"

using namespace artwork;

namespace {

// Default scheme colours (the scheme keeps them as 0x00BBGGRR).
constexpr Colour kNavy{0, 0, 128};      // 0x800000
constexpr Colour kGold{255, 215, 0};    // 0x00D7FF, help line and highlights
constexpr Colour kAlarmRed{230, 0, 0};  // close to 0x0000FF, a little softer on white
constexpr Colour kPassGreen{0, 150, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kText{0, 0, 0};  // 0x000000

Canvas ErrorIcon() {
  Canvas c(18, 18);
  c.Paint(Disc({9, 9}, 8.6), kAlarmRed);
  c.Paint(Union({Stroke({5.6, 5.6}, {12.4, 12.4}, 2.3), Stroke({12.4, 5.6}, {5.6, 12.4}, 2.3)}), kWhite);
  return c;
}

Canvas OkIcon() {
  Canvas c(18, 18);
  c.Paint(Disc({9, 9}, 8.6), kPassGreen);
  c.Paint(Polyline({{4.8, 9.4}, {7.7, 12.3}, {13.3, 6.0}}, 2.3), kWhite);
  return c;
}

Canvas PowerIcon() {
  Canvas c(22, 22);
  // A ring open at the top with a bar through the opening.
  c.Paint(Union({ArcStroke({11, 12}, 7.4, -std::numbers::pi / 2 + 0.75, 3 * std::numbers::pi / 2 - 0.75, 2.4),
                 Stroke({11, 2.8}, {11, 10.6}, 2.4)}),
          kText);
  return c;
}

// A rounded navy square showing a gold spectrum trace with one sharp peak:
// the instrument's business in one picture.
void PaintEmblem(Canvas& c, double x, double y, double size) {
  c.Paint(RoundedRect({x, y}, {x + size, y + size}, size * 0.18), kNavy);
  std::vector<Point> trace;
  const double left = x + size * 0.14, right = x + size * 0.86, floor = y + size * 0.76;
  const double peak = size * 0.54;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    const double u = (t - 0.55) / 0.07;
    const double ripple = 0.035 * std::sin(t * 47) + 0.02 * std::sin(t * 91 + 1);
    const double level = std::exp(-u * u) + std::max(0.0, ripple);
    trace.push_back({left + t * (right - left), floor - level * peak});
  }
  c.Paint(Polyline(trace, size * 0.055), kGold);
  c.Paint(Stroke({left, floor + size * 0.07}, {right, floor + size * 0.07}, size * 0.025), kWhite, 0.55);
}

Canvas Logo(int width, int height, double emblemSize, double capHeight, double stroke) {
  Canvas c(width, height);
  const WordmarkMetrics m{capHeight, stroke};
  const double gap = emblemSize * 0.24;
  const double total = emblemSize + gap + WordmarkWidth(m);
  const double x0 = std::round((width - total) / 2);
  const double ey = std::round((height - emblemSize) / 2);
  PaintEmblem(c, x0, ey, emblemSize);
  // Baseline so that the letters' height centres on the emblem.
  const double baseline = ey + emblemSize / 2 + capHeight / 2;
  c.Paint(Wordmark(m, x0 + emblemSize + gap, baseline), kNavy);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_artwork <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Output {
    const char* name;
    Canvas canvas;
  };
  const Output outputs[] = {
      {"icon_error.png", ErrorIcon()},
      {"logo_wide.png", Logo(250, 77, 58, 44, 7.5)},
      {"icon_ok.png", OkIcon()},
      {"icon_power.png", PowerIcon()},
      {"logo_narrow.png", Logo(194, 77, 46, 35, 6)},
  };
  for (const Output& o : outputs) {
    const std::string path = dir + "/" + o.name;
    if (!o.canvas.WritePng(path)) {
      std::fprintf(stderr, "draw_artwork: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
