// The battery's voltage gradient over a moving window (see CalcAvgGradient).
#include <mutex>

#include "modules/hwd_module.h"

namespace {

constexpr uint32_t kMaxWindow = 64;
constexpr uint32_t kDefaultWindow = 8;

// A ring of which only the first length places are used; count tells how many of them hold
// samples.
struct Window {
  std::mutex mutex;
  float samples[kMaxWindow] = {};
  uint32_t length = kDefaultWindow;
  uint32_t count = 0;
  uint32_t next = 0;  // ring position of the next sample
};
Window& W() {
  static Window w;
  return w;
}

}  // namespace

void ResetAvgGradient(uint32_t windowLength) {
  Window& w = W();
  std::lock_guard lock(w.mutex);
  if (windowLength == 0) windowLength = kDefaultWindow;
  // Keeps the length within 2 to 64: 1 becomes 2, since a slope needs two points, and 100 becomes
  // 64.
  w.length = windowLength < 2 ? 2 : windowLength > kMaxWindow ? kMaxWindow : windowLength;
  w.count = 0;
  w.next = 0;
}

// Adds one sample and fits a least-squares line; the gradient is per sample, not per unit of time.
// True once the window is full.
bool CalcAvgGradient(float voltage, float* mean, float* gradient, float* span, uint32_t* count) {
  Window& w = W();
  std::lock_guard lock(w.mutex);
  w.samples[w.next] = voltage;
  w.next = (w.next + 1) % w.length;
  if (w.count < w.length) ++w.count;
  // Samples oldest first: x = 0 .. n-1.
  const uint32_t n = w.count;
  // Adding length first keeps the unsigned subtraction from going below zero. With length 8 and
  // three samples, (3 + 8 - 3) % 8 is 0.
  const uint32_t oldest = (w.next + w.length - n) % w.length;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const double y = w.samples[(oldest + i) % w.length];
    sx += i;
    sy += y;
    sxx += static_cast<double>(i) * i;
    sxy += i * y;
  }
  const double denominator = n * sxx - sx * sx;
  // For 4.0, 3.9, 3.8 this is (3 * 11.5 - 3 * 11.7) / 6 = -0.1.
  const double slope = n >= 2 && denominator != 0 ? (n * sxy - sx * sy) / denominator : 0.0;
  if (mean) *mean = static_cast<float>(sy / n);
  if (gradient) *gradient = static_cast<float>(slope);
  if (span) *span = n >= 2 ? voltage - w.samples[oldest] : 0.0f;
  if (count) *count = n;
  return n == w.length;
}
