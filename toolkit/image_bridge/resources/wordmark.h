// The product name "Ulmix" as strokes of a geometric sans: round caps, one
// stroke width, x-height letters beside a tall U and l.
#pragma once

#include "canvas.h"

namespace artwork {

struct WordmarkMetrics {
  double capHeight;  // height of U and l
  double stroke;     // stroke width
};

// Width the word takes at these metrics.
double WordmarkWidth(const WordmarkMetrics& m);
// The word with its left edge at x and its baseline at baseline.
Shape Wordmark(const WordmarkMetrics& m, double x, double baseline);

}  // namespace artwork
