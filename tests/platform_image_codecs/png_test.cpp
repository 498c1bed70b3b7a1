// PNG through libpng: round trips with and without alpha, and damaged or
// oversized files failing before their pixels are allocated.
#include <zlib.h>

#include "imaging_fixture.h"
#include "platform/image_codecs/codecs.h"

namespace imgtest {
namespace {

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void StoreBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Sets IHDR's width and height and gives the chunk a correct CRC again, so
// that only the dimensions are wrong.
std::string WithDimensions(std::string png, uint32_t w, uint32_t h) {
  auto* p = reinterpret_cast<uint8_t*>(png.data());
  StoreBe32(p + 16, w);
  StoreBe32(p + 20, h);
  StoreBe32(p + 29, uint32_t(crc32(0, p + 12, 17)));
  return png;
}

TEST(Png, RoundTripsKeepEveryPixelAndTheAlphaChannel) {
  for (bool alpha : {false, true}) {
    const Bitmap b = TestPicture(33, 17, alpha);
    std::string file;
    ASSERT_EQ(EncodePng(b, &file), S_OK);
    ASSERT_TRUE(HasPngSignature(Bytes(file), file.size()));
    EXPECT_EQ(Bytes(file)[25], alpha ? 6 : 2) << "colour type";  // RGBA / RGB
    Bitmap back;
    ASSERT_EQ(DecodePng(Bytes(file), file.size(), &back), S_OK);
    EXPECT_EQ(back.hasAlpha, alpha);
    EXPECT_EQ(back.bgra, b.bgra);
  }
}

TEST(Png, DamagedFilesFail) {
  std::string good;
  ASSERT_EQ(EncodePng(TestPicture(40, 30), &good), S_OK);
  struct Case {
    const char* what;
    std::string data;
    HRESULT expected;
  };
  std::string badCrc = good;
  badCrc[23] ^= 1;  // height 30 -> 31, CRC not updated
  std::string badData = good;
  badData[good.size() - 20] ^= 0x55;  // inside the compressed rows
  const Case cases[] = {
      {"not a PNG", "GIF89a....", E_IMAGE_FORMAT},
      {"signature only", good.substr(0, 8), E_IMAGE_CORRUPT},
      {"header cut", good.substr(0, 20), E_IMAGE_CORRUPT},
      {"rows cut", good.substr(0, good.size() / 2), E_IMAGE_CORRUPT},
      {"header CRC", badCrc, E_IMAGE_CORRUPT},
      {"compressed data", badData, E_IMAGE_CORRUPT},
      {"zero width", WithDimensions(good, 0, 30), E_IMAGE_CORRUPT},
  };
  for (const Case& c : cases) {
    Bitmap b;
    EXPECT_EQ(DecodePng(Bytes(c.data), c.data.size(), &b), c.expected) << c.what;
    EXPECT_TRUE(b.bgra.empty()) << c.what;
  }
}

TEST(Png, HugeDimensionsFailBeforeAnythingIsInflated) {
  std::string good;
  ASSERT_EQ(EncodePng(TestPicture(4, 4), &good), S_OK);
  Bitmap b;
  for (auto [w, h] : {std::pair{100000u, 1u}, {8192u, 8192u}, {1u, 0x7FFFFFFFu}}) {
    const std::string huge = WithDimensions(good, w, h);
    EXPECT_EQ(LoadBe32(Bytes(huge) + 16), w);
    EXPECT_EQ(DecodePng(Bytes(huge), huge.size(), &b), E_IMAGE_TOO_LARGE) << w << " x " << h;
  }
  // Within the bounds, but more rows than a file this small can inflate to.
  const std::string claims = WithDimensions(good, 2000, 2000);
  EXPECT_EQ(DecodePng(Bytes(claims), claims.size(), &b), E_IMAGE_CORRUPT);
}

}  // namespace
}  // namespace imgtest
