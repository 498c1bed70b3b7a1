// BMP: the encoder's layout, exact and 5-6-5 round trips, the variants the
// decoder reads, and malformed headers failing with a clear status.
#include "imaging_fixture.h"
#include "platform/image_codecs/codecs.h"

namespace imgtest {
namespace {

TEST(BmpEncode, WritesPaddedBottomUpRowsWithExactHeaders) {
  Bitmap b = TestPicture(3, 2);
  std::string file;
  ASSERT_EQ(EncodeBmp(b, 24, &file), S_OK);
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  ASSERT_EQ(file.size(), 78u);  // 54 + 2 rows of 12 bytes (9 + 3 padding)
  const BITMAPFILEHEADER fh = ReadFileHeader(p);
  const plat::BITMAPINFOHEADER ih = ReadInfoHeader(p + 14);
  // The unary plus makes a plain value, so EXPECT_EQ does not bind a reference to the header field
  // itself.
  EXPECT_EQ(+fh.bfType, 0x4D42);
  EXPECT_EQ(+fh.bfSize, 78u);
  EXPECT_EQ(+fh.bfOffBits, 54u);
  EXPECT_EQ(ih.biSize, 40u);
  EXPECT_EQ(ih.biWidth, 3);
  EXPECT_EQ(ih.biHeight, 2);  // positive: bottom row first
  EXPECT_EQ(ih.biBitCount, 24);
  EXPECT_EQ(ih.biCompression, 0u);
  EXPECT_EQ(ih.biSizeImage, 24u);
  // The first stored row is the picture's bottom row.
  EXPECT_EQ(p[54], b.Row(1)[0]);
  // Row 0 of the picture follows one padded row of 12 bytes later.
  EXPECT_EQ(p[54 + 12], b.Row(0)[0]);
  // The padding after the first row's 9 pixel bytes must be zeros, not leftover memory.
  EXPECT_EQ(std::string(file.data() + 54 + 9, 3), std::string(3, '\0'));
}

TEST(BmpEncode, SixteenBitsCarryTheThreeMasks) {
  Bitmap b = TestPicture(5, 3);
  std::string file;
  ASSERT_EQ(EncodeBmp(b, 16, &file), S_OK);
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  // The three 4-byte masks sit between the headers and the pixels: 54 + 12 = 66.
  EXPECT_EQ(+ReadFileHeader(p).bfOffBits, 66u);
  // Compression 3 announces bit fields, so a reader takes the channel layout from the masks.
  EXPECT_EQ(ReadInfoHeader(p + 14).biCompression, 3u);
  EXPECT_EQ(LoadLe32(p + 54), 0xF800u);
  EXPECT_EQ(LoadLe32(p + 58), 0x07E0u);
  EXPECT_EQ(LoadLe32(p + 62), 0x001Fu);
  EXPECT_EQ(file.size(), 66u + 3 * 12);  // 5 pixels * 2 bytes padded to 12
}

TEST(BmpRoundTrip, TwentyFourBitsIsExactAndSixteenBitsWithinItsPrecision) {
  const Bitmap b = TestPicture(37, 11);  // odd width: every row is padded
  std::string file;
  Bitmap back;
  ASSERT_EQ(EncodeBmp(b, 24, &file), S_OK);
  ASSERT_EQ(DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &back), S_OK);
  // Compares the alpha bytes too, although 24-bit pixels store none: the decoder has to fill in
  // the value the picture had.
  EXPECT_EQ(back.bgra, b.bgra);
  EXPECT_FALSE(back.hasAlpha);

  ASSERT_EQ(EncodeBmp(b, 16, &file), S_OK);
  ASSERT_EQ(DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &back), S_OK);
  // A 5-bit channel has 31 steps over 255, about 8 each, which bounds the error.
  EXPECT_LE(MaxChannelDifference(back, b), 8);  // 5 and 6 bits per channel
  // Some loss must show, or the 16-bit file would not really have been reduced.
  EXPECT_GT(MaxChannelDifference(back, b), 0);
}

TEST(BmpDecode, TopDownRowsAndFullScaleMasks) {
  // 2 x 2, 16 bits, top-down (negative height): pure red, green / blue, white.
  std::string f(66 + 2 * 4, '\0');
  auto* p = reinterpret_cast<uint8_t*>(f.data());
  BITMAPFILEHEADER fh;
  fh.bfSize = uint32_t(f.size());
  fh.bfOffBits = 66;
  WriteFileHeader(p, fh);
  plat::BITMAPINFOHEADER ih;
  ih.biWidth = 2;
  // A negative height means the first stored row is the top one, so the pixels at 66 and 68 are
  // row 0.
  ih.biHeight = -2;
  ih.biBitCount = 16;
  ih.biCompression = 3;
  WriteInfoHeader(p + 14, ih);
  StoreLe32(p + 54, 0xF800), StoreLe32(p + 58, 0x07E0), StoreLe32(p + 62, 0x001F);
  // Two pixels of 2 bytes fill 4 bytes, so these rows need no padding.
  StoreLe16(p + 66, 0xF800), StoreLe16(p + 68, 0x07E0), StoreLe16(p + 70, 0x001F), StoreLe16(p + 72, 0xFFFF);
  Bitmap b;
  ASSERT_EQ(DecodeBmp(p, f.size(), &b), S_OK);
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* q = b.Row(y) + 4 * x;
    return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
  };
  // A full 5-bit value of 31 must become 0xFF; a mere shift left by 3 would give 0xF8.
  EXPECT_EQ(px(0, 0), 0xFF0000u);
  EXPECT_EQ(px(1, 0), 0x00FF00u);
  EXPECT_EQ(px(0, 1), 0x0000FFu);
  EXPECT_EQ(px(1, 1), 0xFFFFFFu);
}

TEST(BmpDecode, ThirtyTwoBitsWithAnAlphaMask) {
  // A 56-byte header carries the alpha mask; one half-transparent pixel.
  std::string f(14 + 56 + 4, '\0');
  auto* p = reinterpret_cast<uint8_t*>(f.data());
  BITMAPFILEHEADER fh;
  // The pixel follows the file header and the long info header: 14 + 56 = 70. All four masks lie
  // inside that header, at 54 to 69.
  fh.bfOffBits = 70;
  WriteFileHeader(p, fh);
  plat::BITMAPINFOHEADER ih;
  ih.biSize = 56;
  ih.biWidth = 1;
  ih.biHeight = 1;
  ih.biBitCount = 32;
  ih.biCompression = 3;
  WriteInfoHeader(p + 14, ih);
  StoreLe32(p + 54, 0x00FF0000), StoreLe32(p + 58, 0x0000FF00), StoreLe32(p + 62, 0x000000FF),
      StoreLe32(p + 66, 0xFF000000);
  StoreLe32(p + 70, 0x80102030);
  Bitmap b;
  ASSERT_EQ(DecodeBmp(p, f.size(), &b), S_OK);
  EXPECT_TRUE(b.hasAlpha);
  // Stored as B, G, R, A. The colours come back as written, not multiplied by the alpha of 0x80.
  EXPECT_EQ(b.bgra, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x80}));
}

// Each case patches one field of a valid file.
struct Patch {
  const char* what;
  size_t offset;
  int bytes;  // 2 or 4; 0 = cut the file to `value` bytes
  uint32_t value;
  HRESULT expected;
  // 0 means no second field, so a second patch cannot target the start of the file.
  size_t offset2 = 0;  // an optional second 32-bit field
  uint32_t value2 = 0;
};

class BmpMalformed : public ::testing::TestWithParam<Patch> {};

TEST_P(BmpMalformed, FailsClearly) {
  const Patch& c = GetParam();
  std::string file;
  // The valid file has 4 rows of 16 bytes after offset 66, 130 bytes in all; each case departs
  // from that.
  ASSERT_EQ(EncodeBmp(TestPicture(8, 4), 16, &file), S_OK);  // masks at 54, 58, 62
  auto* p = reinterpret_cast<uint8_t*>(file.data());
  if (c.bytes == 2) StoreLe16(p + c.offset, uint16_t(c.value));
  if (c.bytes == 4) StoreLe32(p + c.offset, c.value);
  if (c.offset2) StoreLe32(p + c.offset2, c.value2);
  // Cutting comes after the patches, which write through p; the decoder is then given data()
  // afresh because resize may invalidate p.
  if (c.bytes == 0) file.resize(c.value);
  Bitmap b;
  EXPECT_EQ(DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &b), c.expected) << c.what;
  EXPECT_TRUE(b.bgra.empty()) << c.what;
}

// Size limits are reported before missing data: a width of 100000 is E_IMAGE_TOO_LARGE, while
// 16384 is within the limit and fails as corrupt for want of 4 rows of 32768 bytes. 8192 x 8192
// has acceptable sides but too many pixels. Among the masks, 0xA800 sets bits 15, 13 and 11 with
// gaps between them, and 0x0FE0 shares bit 11 with the red mask 0xF800. The last byte is cut at 66
// + 64 - 1 = 129.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpMalformed,
    ::testing::Values(
        Patch{"signature", 0, 2, 0x5842, E_IMAGE_FORMAT}, Patch{"core header", 14, 4, 12, E_IMAGE_FORMAT},
        Patch{"odd header size", 14, 4, 41, E_IMAGE_CORRUPT},
        Patch{"header beyond file", 14, 4, 124, E_IMAGE_CORRUPT},
        Patch{"zero width", 18, 4, 0, E_IMAGE_CORRUPT},
        Patch{"negative width", 18, 4, uint32_t(-5), E_IMAGE_CORRUPT},
        Patch{"zero height", 22, 4, 0, E_IMAGE_CORRUPT},
        Patch{"most negative height", 22, 4, 0x80000000u, E_IMAGE_CORRUPT},
        Patch{"width beyond the bound", 18, 4, 100000, E_IMAGE_TOO_LARGE},
        Patch{"wide rows without their data", 18, 4, 16384, E_IMAGE_CORRUPT},
        Patch{"too many pixels", 18, 4, 8192, E_IMAGE_TOO_LARGE, 22, 8192},
        Patch{"side beyond the bound, top-down", 18, 4, 16385, E_IMAGE_TOO_LARGE, 22, uint32_t(-1)},
        Patch{"within bounds but no data", 22, 4, 4096, E_IMAGE_CORRUPT},
        Patch{"two planes", 26, 2, 2, E_IMAGE_CORRUPT},
        Patch{"palette with bit fields", 28, 2, 8, E_IMAGE_CORRUPT},
        Patch{"two-bit palette", 28, 2, 2, E_IMAGE_FORMAT},
        Patch{"24 bits with masks", 28, 2, 24, E_IMAGE_CORRUPT},
        Patch{"run-length at 16 bits", 30, 4, 1, E_IMAGE_FORMAT},
        Patch{"pixels before the masks", 10, 4, 54, E_IMAGE_CORRUPT},
        Patch{"pixels beyond the file", 10, 4, 0xFFFFFFF0u, E_IMAGE_CORRUPT},
        Patch{"zero mask", 54, 4, 0, E_IMAGE_CORRUPT}, Patch{"gap in a mask", 54, 4, 0xA800, E_IMAGE_CORRUPT},
        Patch{"overlapping masks", 58, 4, 0x0FE0, E_IMAGE_CORRUPT},
        Patch{"mask beyond 16 bits", 62, 4, 0x1F0000, E_IMAGE_CORRUPT},
        Patch{"last byte missing", 0, 0, 66 + 4 * 16 - 1, E_IMAGE_CORRUPT},
        Patch{"masks cut", 0, 0, 60, E_IMAGE_CORRUPT}, Patch{"header cut", 0, 0, 30, E_IMAGE_CORRUPT},
        Patch{"only the signature", 0, 0, 2, E_IMAGE_CORRUPT}),
    [](const auto& info) {
      std::string n = info.param.what;
      // Test names may hold only letters, digits and underscores. The cast matters because isalnum
      // is undefined for a negative char. Two descriptions must not become equal after the
      // replacement, since names have to be unique.
      for (char& ch : n) ch = std::isalnum(uint8_t(ch)) ? ch : '_';
      return n;
    });

}  // namespace
}  // namespace imgtest
