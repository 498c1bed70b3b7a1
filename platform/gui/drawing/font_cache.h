// Fonts through FreeType: Liberation Sans regular and bold (metrically
// compatible with Arial) at a pixel size, with a cache of rendered glyphs so
// that repainting text costs a table lookup and a blend per glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gui/drawing/gdi.h"

namespace plat {

struct Glyph {
  int32_t width = 0, height = 0;  // coverage bitmap size
  int32_t left = 0;               // from the pen position to the bitmap's left
  int32_t top = 0;                // from the baseline up to the bitmap's top row
  int32_t advance = 0;            // pixels to the next pen position
  std::vector<uint8_t> coverage;  // width * height, 0-255
  // The coverage once per colour channel, so that a row blends byte by byte
  // into 24-bit pixels: rows of stride3 bytes, width * 3 of them coverage and
  // kCoveragePad of zeros after it, so that drawing may take a row's end in
  // one whole vector chunk (zero coverage leaves a pixel as it is).
  static constexpr int32_t kCoveragePad = 16;
  int32_t stride3 = 0;
  std::vector<uint8_t> coverage3;
  // Per row, the first column with coverage and one past the last (equal
  // for a blank row), so that drawing skips the empty ends of each row.
  std::vector<uint16_t> inkBegin, inkEnd;
};

class SizedFont {
 public:
  // Null when the font file cannot be loaded.
  static std::shared_ptr<SizedFont> Load(int32_t pixelHeight, bool bold);
  ~SizedFont();
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return descent_; }
  int32_t Height() const { return ascent_ + descent_; }
  int32_t PixelHeight() const { return pixelHeight_; }
  bool Bold() const { return bold_; }
  // The glyph of c (rendered on first use; never null).
  const Glyph& GlyphOf(char16_t c);
  int32_t Advance(char16_t c) { return GlyphOf(c).advance; }
  // The glyphs of text[0..n) into out[0..n), under one lock for the string.
  void GlyphsOf(const char16_t* text, size_t n, const Glyph** out);

 private:
  SizedFont() = default;
  struct Face;
  std::unique_ptr<Face> face_;
  int32_t pixelHeight_ = 0;
  bool bold_ = false;
  int32_t ascent_ = 0, descent_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Glyph>> latin_;  // 0-255, filled on demand
  std::unordered_map<char16_t, std::unique_ptr<Glyph>> others_;
  const Glyph& Render(char16_t c);
  const Glyph& GlyphLocked(char16_t c);
};

namespace FontCache {
// The shared font of that em height in pixels and weight.
std::shared_ptr<SizedFont> Get(int32_t pixelHeight, bool bold);
// Resolves a logical font: negative height = em height, positive = cell
// height, 0 = 16 pixels; weight >= 600 = bold.
std::shared_ptr<SizedFont> ForDescription(const LOGFONT& lf);
// Where the two faces are read from (ULMIX_FONT_DIR overrides the folder).
std::string FontPath(bool bold);
}  // namespace FontCache

}  // namespace plat
