/*
 * Builds shapes as closures that return a distance for a point, and blends them into a grid of
 * float pixels that is finally written as a PNG. Paint evaluates the shape once for every pixel of
 * the canvas, and Union and Polyline evaluate every part each time. Later Paint calls cover
 * earlier ones, so the order of calls is the stacking order.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace artwork {

namespace {

double Length(double x, double y) {
  return std::sqrt(x * x + y * y);
}

double SegmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // Projects p onto the line and clamps to the ends, which gives strokes their round caps. For a
  // segment from (0, 0) to (10, 0), p = (13, 4) has t = 1.3, clamped to 1, and distance 5. A
  // segment of zero length takes t = 0 instead of dividing by zero.
  const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return Length(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

Shape Disc(Point c, double r) {
  return [=](Point p) { return Length(p.x - c.x, p.y - c.y) - r; };
}

Shape Stroke(Point a, Point b, double width) {
  return [=](Point p) { return SegmentDistance(p, a, b) - width / 2; };
}

Shape ArcStroke(Point c, double r, double a0, double a1, double width) {
  return [=](Point p) {
    double angle = std::atan2(p.y - c.y, p.x - c.x);
    // Bring the angle into [a0, a0 + 2 pi).
    while (angle < a0) angle += 2 * std::numbers::pi;
    while (angle >= a0 + 2 * std::numbers::pi) angle -= 2 * std::numbers::pi;
    if (angle <= a1) return std::abs(Length(p.x - c.x, p.y - c.y) - r) - width / 2;
    // Outside the arc's angles the nearest point is one of its two ends, which makes the round
    // caps.
    const Point e0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    const Point e1{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
    return std::min(Length(p.x - e0.x, p.y - e0.y), Length(p.x - e1.x, p.y - e1.y)) - width / 2;
  };
}

Shape RoundedRect(Point tl, Point br, double radius) {
  const Point centre{(tl.x + br.x) / 2, (tl.y + br.y) / 2};
  // The half extents shrink by the radius, which the distance subtracts again. A 10 by 10 box with
  // radius 2 has hx = 3; at the middle of its right edge qx is 2, so the result is 2 - 2 = 0.
  const double hx = (br.x - tl.x) / 2 - radius, hy = (br.y - tl.y) / 2 - radius;
  return [=](Point p) {
    const double qx = std::abs(p.x - centre.x) - hx, qy = std::abs(p.y - centre.y) - hy;
    return Length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
  };
}

Shape Polyline(const std::vector<Point>& points, double width) {
  return [=](Point p) {
    // With fewer than two points the distance stays huge, so nothing is painted.
    double d = 1e9;
    for (size_t i = 1; i < points.size(); ++i) d = std::min(d, SegmentDistance(p, points[i - 1], points[i]));
    return d - width / 2;
  };
}

Shape Union(std::vector<Shape> parts) {
  return [parts = std::move(parts)](Point p) {
    double d = 1e9;
    for (const Shape& s : parts) d = std::min(d, s(p));
    return d;
  };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height)) {}

void Canvas::Paint(const Shape& shape, Colour colour, double opacity) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Coverage: the part of a one-pixel band across the edge that is inside.
      const double d = shape(Point{x + 0.5, y + 0.5});
      // A pixel centre on the edge gets half coverage; half a pixel inside gets all, half a pixel
      // outside none.
      const float a = float(std::clamp(0.5 - d, 0.0, 1.0) * opacity);
      if (a <= 0) continue;
      Pixel& px = pixels_[size_t(y) * size_t(width_) + size_t(x)];
      const float keep = 1 - a;
      px.r = colour.r * a + px.r * keep;
      px.g = colour.g * a + px.g * keep;
      px.b = colour.b * a + px.b * keep;
      px.a = a + px.a * keep;
    }
  }
}

bool Canvas::WritePng(const std::string& path) const {
  std::vector<uint8_t> rgba(pixels_.size() * 4);
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const Pixel& p = pixels_[i];
    // PNG stores colour without premultiplication, so alpha is divided out: 100 at alpha 0.5
    // becomes 200. Empty pixels divide by 1 to avoid a division by zero.
    const float a = p.a > 0 ? p.a : 1;
    rgba[4 * i + 0] = uint8_t(std::lround(std::clamp(p.r / a, 0.0f, 255.0f)));
    rgba[4 * i + 1] = uint8_t(std::lround(std::clamp(p.g / a, 0.0f, 255.0f)));
    rgba[4 * i + 2] = uint8_t(std::lround(std::clamp(p.b / a, 0.0f, 255.0f)));
    rgba[4 * i + 3] = uint8_t(std::lround(std::clamp(p.a * 255.0f, 0.0f, 255.0f)));
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width_);
  image.height = uint32_t(height_);
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace artwork
