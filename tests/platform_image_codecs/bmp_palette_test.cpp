// Palette BMPs of 1, 4 and 8 bits and their run-length forms: files made by
// PC tools (bmp_palette/, see make_fixtures.sh) match an independent
// decoder's pixels; hand-made code streams show the codes PC tools write
// less often (delta, odd absolute runs, runs past the edge) and the damaged
// ones are refused.
#include <cstring>
#include <vector>

#include "imaging_fixture.h"
#include "platform/image_codecs/codecs.h"

namespace imgtest {
namespace {

// A file that cannot be opened yields an empty string, which then fails the test: an empty
// reference has no record to match and an empty picture does not decode.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(ULMIX_BMP_PALETTE_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HRESULT Decode(const std::string& file, Bitmap* b) {
  return DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), b);
}

class BmpPaletteFile : public ::testing::TestWithParam<const char*> {};

TEST_P(BmpPaletteFile, MatchesAnIndependentDecoder) {
  const std::string all = Fixture("reference.rgba");
  const std::string name = GetParam();
  // The reference is a chain of records: a 16-byte name, width and height as little-endian 32-bit
  // numbers, then 4 bytes per pixel. A picture of 10 x 10 would take 24 + 400 bytes, and the next
  // record would start right after it.
  for (size_t at = 0; at + 24 <= all.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(all.data() + at);
    const uint32_t w = plat::LoadLe32(p + 16), h = plat::LoadLe32(p + 20);
    const size_t bytes = size_t(w) * h * 4;
    // strnlen stops at 16 because a name filling the whole field has no terminating zero.
    if (std::string(all.data() + at, strnlen(all.data() + at, 16)) == name) {
      Bitmap b;
      ASSERT_EQ(Decode(Fixture(name), &b), S_OK);
      ASSERT_EQ(b.width, w);
      ASSERT_EQ(b.height, h);
      EXPECT_FALSE(b.hasAlpha);
      for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t* want = p + 24 + 4 * i;
        const uint8_t* got = b.bgra.data() + 4 * i;
        // The decoder stores B, G, R, A and the reference R, G, B, A, hence the swapped indices.
        ASSERT_EQ((std::vector<int>{got[2], got[1], got[0], got[3]}),
                  (std::vector<int>{want[0], want[1], want[2], want[3]}))
            << "pixel " << i % w << "," << i / w;
      }
      return;
    }
    at += 24 + bytes;
  }
  FAIL() << name << " has no reference";
}
INSTANTIATE_TEST_SUITE_P(PcTools, BmpPaletteFile,
                         ::testing::Values("pal1.bmp", "pal4.bmp", "pal8.bmp", "rle4.bmp", "rle8.bmp"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

// A run-length BMP of w x h with the palette {black, red, green, blue, ...}
// (index i: i * 0x10 grey above 3) and the given code stream.
std::string RleFile(int32_t w, int32_t h, uint32_t compression, const std::vector<uint8_t>& codes) {
  // The palette is written in full, so the codes start at 54 + 4 * 16 = 118 for RLE4 and at 54 + 4
  // * 256 = 1078 for RLE8.
  const uint32_t colours = compression == 2 ? 16 : 256, offset = 54 + 4 * colours;
  std::string f(offset + codes.size(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(f.data());
  BITMAPFILEHEADER fh;
  fh.bfSize = uint32_t(f.size());
  fh.bfOffBits = offset;
  WriteFileHeader(p, fh);
  plat::BITMAPINFOHEADER ih;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biBitCount = compression == 2 ? 4 : 8;
  ih.biCompression = compression;
  ih.biSizeImage = uint32_t(codes.size());
  ih.biClrUsed = colours;
  WriteInfoHeader(p + 14, ih);
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t* c = p + 54 + 4 * i;  // B, G, R
    // The byte wraps from index 16 on (16 * 0x10 becomes 0), so a test stream must keep to indices
    // 0 to 15 for Indices to tell them apart.
    c[0] = c[1] = c[2] = uint8_t(i > 3 ? i * 0x10 : 0);
    if (i == 1) c[2] = 0xFF;
    if (i == 2) c[1] = 0xFF;
    if (i == 3) c[0] = 0xFF;
  }
  if (!codes.empty()) std::memcpy(p + offset, codes.data(), codes.size());
  return f;
}

// The palette indices of a decoded picture, top row first (via the colours).
std::vector<int> Indices(const Bitmap& b) {
  std::vector<int> out;
  for (size_t i = 0; i < b.bgra.size(); i += 4) {
    const uint8_t* c = &b.bgra[i];
    // A grey is a multiple of 0x10 and never reaches 0xFF, so a channel at 0xFF marks index 1, 2
    // or 3. Any other colour divides back: 0x40 / 0x10 = 4.
    out.push_back(c[2] == 0xFF && !c[1]   ? 1
                  : c[1] == 0xFF && !c[0] ? 2
                  : c[0] == 0xFF && !c[1] ? 3
                                          : c[0] / 0x10);
  }
  return out;
}

TEST(BmpRle, CodesPcToolsWrite) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint32_t compression;
    // Pairs of count and value. A count of 0 is an escape: 0 ends the line, 1 ends the bitmap, 2
    // is followed by a move right and up, and 3 or more by that many literal pixels.
    std::vector<uint8_t> codes;
    std::vector<int> indices;  // top row first
  };
  // Rows are stored bottom first. In the delta case {1, 1} sets the bottom left pixel and moves to
  // x = 1; {0, 2, 1, 1} goes on to x = 2 one row up, where {1, 2} writes a 2. The skipped pixels
  // read as 0, giving 0 0 2 above 1 0 0.
  const Case cases[] = {
      {"RLE8 runs and end of line", 3, 2, 1, {3, 1, 0, 0, 1, 2, 2, 3, 0, 1}, {2, 3, 3, 1, 1, 1}},
      {"RLE8 odd absolute run padded", 3, 1, 1, {0, 3, 1, 2, 3, 0, 0, 1}, {1, 2, 3}},
      {"RLE8 delta skips to index 0", 3, 2, 1, {1, 1, 0, 2, 1, 1, 1, 2, 0, 1}, {0, 0, 2, 1, 0, 0}},
      {"RLE8 run past the edge is cut", 2, 1, 1, {5, 3, 0, 1}, {3, 3}},
      {"RLE8 early end leaves index 0", 2, 2, 1, {2, 1, 0, 1}, {0, 0, 1, 1}},
      {"RLE4 alternating run", 5, 1, 2, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
      {"RLE4 absolute run of 5", 5, 1, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {1, 2, 3, 4, 5}},
      {"last row without end of bitmap", 1, 1, 1, {1, 2, 0, 0}, {2}},
  };
  for (const Case& c : cases) {
    Bitmap b;
    ASSERT_EQ(Decode(RleFile(c.w, c.h, c.compression, c.codes), &b), S_OK) << c.what;
    EXPECT_EQ(Indices(b), c.indices) << c.what;
  }
}

TEST(BmpRle, DamagedStreamsAndHeadersFail) {
  struct Case {
    const char* what;
    std::string file;
    HRESULT expected;
  };
  std::string topDown = RleFile(2, 1, 1, {2, 1, 0, 1});
  // Offset 22 is biHeight; -1 keeps one row but marks it as top-down.
  StoreLe32(reinterpret_cast<uint8_t*>(topDown.data()) + 22, uint32_t(-1));
  std::string tooManyColours = RleFile(2, 1, 2, {2, 1, 0, 1});
  // Offset 46 is biClrUsed: 17 colours, where 4 bits can index only 16.
  StoreLe32(reinterpret_cast<uint8_t*>(tooManyColours.data()) + 46, 17);
  std::string paletteOverPixels = Fixture("pal8.bmp");
  // Offset 10 is bfOffBits. 54 + 4 * 255 = 1074 lies 4 bytes before the end of a 256-entry palette
  // at 1078.
  StoreLe32(reinterpret_cast<uint8_t*>(paletteOverPixels.data()) + 10, 54 + 4 * 255);
  std::string rle4At8Bits = RleFile(2, 1, 2, {2, 1, 0, 1});
  // Offset 28 is biBitCount. This mismatch is reported as E_IMAGE_FORMAT, unlike the damaged
  // streams.
  StoreLe16(reinterpret_cast<uint8_t*>(rle4At8Bits.data()) + 28, 8);
  const Case cases[] = {
      {"stream ends inside a code", RleFile(2, 2, 1, {2, 1, 0, 0, 2}), E_IMAGE_CORRUPT},
      {"absolute run beyond the stream", RleFile(4, 1, 1, {0, 4, 1, 2}), E_IMAGE_CORRUPT},
      {"delta beyond the stream", RleFile(4, 2, 1, {0, 2, 1}), E_IMAGE_CORRUPT},
      {"rows missing without end of bitmap", RleFile(1, 3, 1, {1, 2, 0, 0}), E_IMAGE_CORRUPT},
      {"empty stream", RleFile(1, 1, 1, {}), E_IMAGE_CORRUPT},
      {"top-down run-length", topDown, E_IMAGE_CORRUPT},
      {"more colours than indices", tooManyColours, E_IMAGE_CORRUPT},
      {"palette over the pixels", paletteOverPixels, E_IMAGE_CORRUPT},
      {"RLE4 at 8 bits", rle4At8Bits, E_IMAGE_FORMAT},
      {"palette rows cut", Fixture("pal4.bmp").substr(0, 300), E_IMAGE_CORRUPT},
  };
  for (const Case& c : cases) {
    Bitmap b;
    EXPECT_EQ(Decode(c.file, &b), c.expected) << c.what;
    // Some streams write pixels before the fault, such as {2, 1, 0, 0, 2}, which fills the bottom
    // row first; even then no partial picture may be left.
    EXPECT_TRUE(b.bgra.empty()) << c.what;
  }
}

}  // namespace
}  // namespace imgtest
