// A small antialiased vector painter for the program's artwork: shapes are
// signed distance functions (negative inside, in pixels), painted with a
// coverage of one pixel's width across their edge and composited in
// premultiplied alpha.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace artwork {

struct Colour {
  float r, g, b;  // 0-255
};

struct Point {
  double x, y;
};

using Shape = std::function<double(Point)>;

Shape Disc(Point centre, double radius);
// A stroke of the given width along a segment, with round caps.
Shape Stroke(Point a, Point b, double width);
// A stroke along the arc of the circle from angle a0 to a1 (radians,
// clockwise on the screen, 0 = to the right), with round caps.
Shape ArcStroke(Point centre, double radius, double a0, double a1, double width);
Shape RoundedRect(Point topLeft, Point bottomRight, double cornerRadius);
// Strokes through every point in turn.
Shape Polyline(const std::vector<Point>& points, double width);
Shape Union(std::vector<Shape> parts);

class Canvas {
 public:
  Canvas(int width, int height);
  // Paints the shape in the colour with the given opacity over what is there.
  void Paint(const Shape& shape, Colour colour, double opacity = 1.0);
  // Writes an 8-bit RGBA PNG; false on failure.
  bool WritePng(const std::string& path) const;
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;  // premultiplied
  };
  int width_, height_;
  std::vector<Pixel> pixels_;
};

}  // namespace artwork
