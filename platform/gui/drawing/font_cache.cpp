// FreeType faces and the glyph cache (font_cache.h).
#include "platform/gui/drawing/font_cache.h"

#include <ft2build.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace plat {
namespace {

// FreeType's library object is not thread-safe for face creation; one lock
// covers opening faces (glyph rendering is per face, under the face's lock).
std::mutex& LibraryMutex() {
  // A function-local static is built on first use, so the lock already works when fonts are opened
  // during static initialisation.
  static std::mutex m;
  return m;
}

FT_Library Library() {
  // Runs once. A failed initialisation leaves the pointer null for the rest of the process, and
  // every later Load then returns null.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct CellRatio {
  bool known = false;
  double cellPerEm = 1.15;  // (winAscent + winDescent) / unitsPerEm
};

}  // namespace

// Defined here so that the header needs no FreeType types. Closing a face changes the shared
// library object, so the destructor takes the same lock as opening one.
struct SizedFont::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) {
      std::lock_guard<std::mutex> lock(LibraryMutex());
      FT_Done_Face(face);
    }
  }
};

std::string FontCache::FontPath(bool bold) {
  const char* dir = std::getenv("ULMIX_FONT_DIR");
  // A variable that is set but empty counts as unset.
  std::string folder = dir && *dir ? dir : "/usr/share/fonts/truetype/liberation2";
  return folder + (bold ? "/LiberationSans-Bold.ttf" : "/LiberationSans-Regular.ttf");
}

std::shared_ptr<SizedFont> SizedFont::Load(int32_t pixelHeight, bool bold) {
  if (pixelHeight < 1) pixelHeight = 1;
  if (pixelHeight > 512) pixelHeight = 512;
  std::shared_ptr<SizedFont> f(new SizedFont());
  f->face_ = std::make_unique<Face>();
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    FT_Library lib = Library();
    if (!lib || FT_New_Face(lib, FontCache::FontPath(bold).c_str(), 0, &f->face_->face) != 0) {
      // Null tells ~Face that there is nothing to close when f is dropped on return.
      f->face_->face = nullptr;
      return nullptr;
    }
  }
  FT_Face face = f->face_->face;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight));
  f->pixelHeight_ = pixelHeight;
  f->bold_ = bold;
  // Line metrics as the instrument's platform reports them for Arial: the
  // Windows ascent and descent of the face, scaled to the em size.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  if (os2) {
    // Font units scaled to pixels and rounded: 1900 units in an em of 2048 at 16 pixels give
    // 14.84, so 15.
    f->ascent_ = int32_t(std::lround(os2->usWinAscent * pixelHeight / upem));
    f->descent_ = int32_t(std::lround(os2->usWinDescent * pixelHeight / upem));
  } else {
    f->ascent_ = int32_t(face->size->metrics.ascender >> 6);
    // FreeType counts in 1/64 pixel, with the descender negative below the baseline. The shift
    // rounds down before the sign flips, so -200 gives 4.
    f->descent_ = int32_t(-(face->size->metrics.descender >> 6));
  }
  // GlyphLocked indexes this table without a bounds check for codes below 256.
  f->latin_.resize(256);
  return f;
}

// Defaulted here, where Face is complete, because unique_ptr needs the full type to delete it.
SizedFont::~SizedFont() = default;

const Glyph& SizedFont::GlyphOf(char16_t c) {
  std::lock_guard<std::mutex> lock(mutex_);
  return GlyphLocked(c);
}

void SizedFont::GlyphsOf(const char16_t* text, size_t n, const Glyph** out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The pointers outlive the lock: each glyph has its own allocation and is never replaced, so
  // they stay valid as long as the font does, even when others_ rehashes.
  for (size_t i = 0; i < n; ++i) out[i] = &GlyphLocked(text[i]);
}

const Glyph& SizedFont::GlyphLocked(char16_t c) {
  if (c < 256) {
    if (!latin_[c]) latin_[c] = std::make_unique<Glyph>(Render(c));
    return *latin_[c];
  }
  auto& slot = others_[c];
  if (!slot) slot = std::make_unique<Glyph>(Render(c));
  return *slot;
}

// Call with mutex_ held, since loading a character overwrites the face's single glyph slot. The
// result is a per-thread scratch glyph that the next call resets, so GlyphLocked copies it into
// the cache.
const Glyph& SizedFont::Render(char16_t c) {
  static thread_local Glyph g;
  g = Glyph{};
  FT_Face face = face_->face;
  // Surrogate halves are drawn as nothing; control characters likewise.
  if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) return g;
  // A failure here or in rendering gives an empty glyph with zero advance, which is cached like
  // any other.
  if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return g;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.width = int32_t(bm.width);
  g.height = int32_t(bm.rows);
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  // Rounds 1/64 pixels to the nearest whole one: 600 becomes 9 and 610 becomes 10.
  g.advance = int32_t((face->glyph->advance.x + 32) >> 6);
  g.coverage.resize(size_t(g.width) * size_t(g.height));
  for (int32_t y = 0; y < g.height; ++y) {
    // FreeType's pitch may differ from the width, so rows are copied one by one into the packed
    // array.
    const uint8_t* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
    std::copy(src, src + g.width, g.coverage.begin() + ptrdiff_t(y) * g.width);
  }
  g.stride3 = g.width * 3 + Glyph::kCoveragePad;
  g.coverage3.assign(size_t(g.stride3) * size_t(g.height), 0);
  for (int32_t y = 0; y < g.height; ++y) {
    const uint8_t* src = g.coverage.data() + ptrdiff_t(y) * g.width;
    uint8_t* dst = g.coverage3.data() + ptrdiff_t(y) * g.stride3;
    for (int32_t x = 0; x < g.width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
  }
  g.inkBegin.assign(size_t(g.height), 0);
  g.inkEnd.assign(size_t(g.height), 0);
  for (int32_t y = 0; y < g.height; ++y) {
    const uint8_t* row = g.coverage.data() + ptrdiff_t(y) * g.width;
    // A row of 0, 0, 90, 0 gives 2 and 3; a blank row of four gives 4 and 4.
    int32_t b = 0, e = g.width;
    while (b < e && row[b] == 0) ++b;
    while (e > b && row[e - 1] == 0) --e;
    g.inkBegin[size_t(y)] = uint16_t(b);
    g.inkEnd[size_t(y)] = uint16_t(e);
  }
  return g;
}

std::shared_ptr<SizedFont> FontCache::Get(int32_t pixelHeight, bool bold) {
  static std::mutex m;
  static std::map<std::pair<int32_t, bool>, std::shared_ptr<SizedFont>> cache;
  std::lock_guard<std::mutex> lock(m);
  auto& slot = cache[{pixelHeight, bold}];
  // The lock is held while loading, so two threads cannot load the same font twice. A failed load
  // leaves the slot null and is tried again on the next call.
  if (!slot) slot = SizedFont::Load(pixelHeight, bold);
  return slot;
}

std::shared_ptr<SizedFont> FontCache::ForDescription(const LOGFONT& lf) {
  const bool bold = lf.lfWeight >= 600;
  int32_t em = 16;
  if (lf.lfHeight < 0) {
    em = -lf.lfHeight;
  } else if (lf.lfHeight > 0) {
    // A cell height: find the em size whose ascent + descent fits it.
    static std::mutex m;
    static CellRatio ratio[2];
    // Held while Get takes the cache lock and Load the library lock; nothing here takes them in
    // the reverse order.
    std::lock_guard<std::mutex> lock(m);
    CellRatio& r = ratio[bold];
    if (!r.known) {
      if (auto probe = Get(1000, bold)) r.cellPerEm = probe->Height() / 1000.0;
      r.known = true;
    }
    em = int32_t(std::lround(lf.lfHeight / r.cellPerEm));
    if (em < 1) em = 1;
  }
  return Get(em, bold);
}

}  // namespace plat
