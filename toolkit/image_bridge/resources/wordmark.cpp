/*
 * Builds the word from strokes, arcs and a dot, with every measure derived from cap height and
 * stroke width. MakeLayout serves both public functions, and Wordmark moves x on by a letter's
 * width plus a gap after each letter but the last. WordmarkWidth adds up the same advances, so a
 * changed letter width must be changed in both.
 */
#include "wordmark.h"

#include <numbers>
#include <vector>

namespace artwork {

namespace {

struct Layout {
  double hw, cap, xh, gap, uWidth, mStep, xWidth;
};

Layout MakeLayout(const WordmarkMetrics& m) {
  Layout l;
  l.hw = m.stroke / 2;
  l.cap = m.capHeight;
  l.xh = m.capHeight * 0.70;
  l.gap = m.stroke * 0.85;
  l.uWidth = m.capHeight * 0.74;
  l.mStep = l.xh * 0.62;  // stem to stem
  l.xWidth = l.xh * 0.86;
  return l;
}

}  // namespace

double WordmarkWidth(const WordmarkMetrics& m) {
  const Layout l = MakeLayout(m);
  const double stem = 2 * l.hw;
  // Cap height 44 and stroke 7.5 give 32.56 + 7.5 + 45.69 + 7.5 + 26.49 + 25.5, about 145.2.
  return l.uWidth + stem + (2 * l.mStep + stem) + stem + l.xWidth + 4 * l.gap;
}

Shape Wordmark(const WordmarkMetrics& m, double x, double b) {
  const Layout l = MakeLayout(m);
  std::vector<Shape> parts;
  // Strokes reach half their width past their centre lines, so these are inset by hw to keep the
  // ink between cap height and baseline.
  const double top = b - l.cap + l.hw, xTop = b - l.xh + l.hw, bottom = b - l.hw;

  // U: two stems joined by a half circle.
  {
    const double left = x + l.hw, right = x + l.uWidth - l.hw, r = (right - left) / 2;
    // The centre lies r above the bottom line, so the bowl just touches it.
    const double cy = bottom - r;
    parts.push_back(Stroke({left, top}, {left, cy}, m.stroke));
    parts.push_back(Stroke({right, top}, {right, cy}, m.stroke));
    parts.push_back(ArcStroke({left + r, cy}, r, 0, std::numbers::pi, m.stroke));
    x += l.uWidth + l.gap;
  }
  // l: one tall stem.
  parts.push_back(Stroke({x + l.hw, top}, {x + l.hw, bottom}, m.stroke));
  x += 2 * l.hw + l.gap;
  // m: three stems, two arches.
  {
    const double s0 = x + l.hw, s1 = s0 + l.mStep, s2 = s1 + l.mStep, r = l.mStep / 2;
    const double cy = xTop + r;
    parts.push_back(Stroke({s0, xTop}, {s0, bottom}, m.stroke));
    // With y growing downwards, the angles from pi to 2 pi are the upper half of the circle.
    parts.push_back(ArcStroke({s0 + r, cy}, r, std::numbers::pi, 2 * std::numbers::pi, m.stroke));
    // This stem starts at cy, where the arch comes down to meet it.
    parts.push_back(Stroke({s1, cy}, {s1, bottom}, m.stroke));
    parts.push_back(ArcStroke({s1 + r, cy}, r, std::numbers::pi, 2 * std::numbers::pi, m.stroke));
    parts.push_back(Stroke({s2, cy}, {s2, bottom}, m.stroke));
    x += 2 * l.mStep + 2 * l.hw + l.gap;
  }
  // i: a short stem and its dot at cap height.
  parts.push_back(Stroke({x + l.hw, xTop}, {x + l.hw, bottom}, m.stroke));
  parts.push_back(Disc({x + l.hw, b - l.cap + l.hw * 1.1}, l.hw * 1.15));
  x += 2 * l.hw + l.gap;
  // x: two diagonals.
  parts.push_back(Stroke({x + l.hw, xTop}, {x + l.xWidth - l.hw, bottom}, m.stroke));
  parts.push_back(Stroke({x + l.xWidth - l.hw, xTop}, {x + l.hw, bottom}, m.stroke));
  return Union(std::move(parts));
}

}  // namespace artwork
