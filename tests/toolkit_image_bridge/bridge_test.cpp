// The image bridge: start-up, resources, images of device contexts, drawing
// and saving.
#include "bridge_fixture.h"
#include "toolkit/image_bridge/imaging_state.h"
#include "toolkit/image_bridge/program_resources.h"

namespace bridgetest {
namespace {

// Runs the image bridge against a temporary device root and memory DCs, and checks pixels, stream
// bytes and saved files against values worked out by hand. The started state is shared by the
// whole process: the fixture starts the bridge before each test and shuts it down afterwards, so a
// test that shuts it down itself starts it again before it ends. Loading and capturing hand back a
// CImage even on failure, with a null picture inside; the test then calls DestroyImage for the
// picture and delete for the object.
TEST_F(BridgeTest, StartsOnceAndFindsTheEncodersByExactMimeType) {
  ImagingStartup();  // a second start does nothing ...
  EXPECT_TRUE(Imaging().started);
  EXPECT_EQ(Imaging().jpegEncoder, kEncoderJpegClsid);
  EXPECT_EQ(Imaging().pngEncoder, kEncoderPngClsid);
  EXPECT_EQ(Imaging().bmpEncoder, kEncoderBmpClsid);
  ImagingShutdown();  // ... so one shutdown gives the library back
  EXPECT_FALSE(IsInitialized());
  EXPECT_FALSE(Imaging().started);
  ImagingStartup();

  // Seeded with an id other than the JPEG one, so both a write by the failed lookup and a missing
  // write by the good one would show.
  Guid id = kEncoderPngClsid;
  EXPECT_EQ(FindEncoderClsid(u"IMAGE/JPEG", &id), S_FALSE);
  EXPECT_EQ(id, kEncoderPngClsid);  // no match: unchanged
  EXPECT_EQ(FindEncoderClsid(u"image/jpeg", &id), S_OK);
  EXPECT_EQ(id, kEncoderJpegClsid);
}

TEST_F(BridgeTest, NothingWorksWhileNotStarted) {
  // Undoes the fixture's start, so that each call below meets a bridge that is not running.
  ImagingShutdown();
  CImage* image = LoadImageFromResource(IDR_ICON_OK);
  EXPECT_EQ(image->image, nullptr);
  EXPECT_EQ(GetImageWidth(image), 0);
  EXPECT_EQ(image->cachedWidth, -1);  // nothing cached
  MemoryDc dc(8, 8);
  EXPECT_EQ(CreateBmpStreamFromDc(dc.Dc(), 0, 0, 8, 8, 24), nullptr);
  CImage* capture = CreateImageFromDc(dc.Dc(), 8, 8);
  EXPECT_EQ(capture->image, nullptr);
  EXPECT_FALSE(SaveImageAsBmp(capture, u"\\NAND Flash\\x.bmp"));
  for (CImage* i : {image, capture}) {
    DestroyImage(i);
    delete i;
  }
  // TearDown shuts the bridge down once more and so needs it started.
  ImagingStartup();
}

TEST_F(BridgeTest, ProgramResourcesHaveTheirSizesAndAlpha) {
  struct Resource {
    uint32_t id;
    int32_t w, h;
  };
  for (const Resource& r :
       {Resource{IDR_ICON_ERROR, 18, 18}, Resource{IDR_LOGO_WIDE, 250, 77}, Resource{IDR_ICON_OK, 18, 18},
        Resource{IDR_ICON_POWER, 22, 22}, Resource{IDR_LOGO_NARROW, 194, 77}}) {
    CImage* image = LoadImageFromResource(r.id);
    ASSERT_NE(image->image, nullptr) << r.id;
    // Loading does not read the size; -1 marks it as not yet asked for, and the first size query
    // fills in both fields.
    EXPECT_EQ(image->cachedWidth, -1);
    EXPECT_EQ(GetImageWidth(image), r.w) << r.id;
    EXPECT_EQ(GetImageHeight(image), r.h) << r.id;
    EXPECT_EQ(image->cachedWidth, r.w);  // both read together and kept
    EXPECT_EQ(image->cachedHeight, r.h);
    ImageInfo info;
    ASSERT_EQ(image->image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.rawDataFormat, kFormatPng);
    EXPECT_TRUE(info.flags & kImageFlagHasAlpha) << r.id;  // the icons sit on any background
    DestroyImage(image);
    EXPECT_EQ(image->image, nullptr);
    delete image;
  }
}

TEST_F(BridgeTest, MissingResourceGivesAnEmptyImageThatDrawsNothing) {
  CImage* image = LoadImageFromResource(999);
  EXPECT_EQ(image->image, nullptr);
  EXPECT_EQ(GetImageWidth(image), 0);
  EXPECT_EQ(GetImageHeight(image), 0);
  MemoryDc dc(4, 4);
  // An unusual colour, so that anything drawn by the two calls below would show at the pixel
  // tested.
  dc.Fill({0, 0, 4, 4}, plat::RGB(1, 2, 3));
  DrawImageAt(image, dc.Dc(), 0, 0);
  DrawImageStretched(image, dc.Dc(), 0, 0, 4, 4);
  EXPECT_EQ(plat::GetPixel(dc.Dc(), 2, 2), plat::RGB(1, 2, 3));
  DestroyImage(image);
  delete image;
}

TEST_F(BridgeTest, IconsDrawAtNaturalSizeBlendedOverTheBackground) {
  CImage* ok = LoadImageFromResource(IDR_ICON_OK);
  MemoryDc dc(40, 40);
  dc.Fill({0, 0, 40, 40}, plat::RGB(255, 255, 255));
  DrawImageAt(ok, dc.Dc(), 10, 10);
  // The disc's rim left of the tick is green; its transparent corners and
  // everything outside the 18 x 18 rectangle keep the background.
  const plat::COLORREF rim = plat::GetPixel(dc.Dc(), 10 + 2, 10 + 9);
  EXPECT_GT(plat::GetGValue(rim), 100);
  EXPECT_LT(plat::GetRValue(rim), 60);
  // The icon covers 10 to 27 in both directions, so (10, 10) is its transparent corner and x = 28,
  // tested next, is the first column outside it.
  EXPECT_EQ(plat::GetPixel(dc.Dc(), 10, 10), plat::RGB(255, 255, 255));
  EXPECT_EQ(plat::GetPixel(dc.Dc(), 28, 19), plat::RGB(255, 255, 255));
  // Stretched to twice the size, the rim is found at twice the distance.
  DrawImageStretched(ok, dc.Dc(), 0, 0, 36, 36);
  // (4, 18) is twice the rim's offset of (2, 9) within the icon.
  EXPECT_GT(plat::GetGValue(plat::GetPixel(dc.Dc(), 4, 18)), 100);
  DestroyImage(ok);
  delete ok;
}

TEST_F(BridgeTest, BmpStreamOfThreeByTwoPixels) {
  MemoryDc dc(8, 8);
  dc.Fill({0, 0, 8, 8}, plat::RGB(10, 20, 30));
  // The rectangle's right and bottom edges are exclusive: it fills x 1 to 3 of row 1, which is the
  // first row of the 3 x 2 region starting at (1, 1).
  dc.Fill({1, 1, 4, 2}, plat::RGB(200, 100, 50));  // top row of the region
  for (int32_t bits : {24, 16}) {
    IStream* s = CreateBmpStreamFromDc(dc.Dc(), 1, 1, 3, 2, bits);
    ASSERT_NE(s, nullptr);
    uint64_t size = 0, pos = 0;
    s->GetSize(&size);
    // A seek by 0 from the current position only reports it. The stream is handed over positioned
    // at its end, so a reader has to rewind first, as done below.
    s->Seek(0, SeekOrigin::Current, &pos);
    EXPECT_EQ(pos, size) << "left after the data";
    std::string bytes(size_t(size), '\0');
    s->Seek(0, SeekOrigin::Set, nullptr);
    uint32_t n = 0;
    s->Read(bytes.data(), uint32_t(size), &n);
    s->Release();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const BITMAPFILEHEADER fh = ReadFileHeader(p);
    const plat::BITMAPINFOHEADER ih = ReadInfoHeader(p + 14);
    if (bits == 24) {
      // 14 + 40 bytes of headers, then two rows of 3 * 3 = 9 bytes, each padded to 12: 54 + 24 =
      // 78.
      EXPECT_EQ(size, 78u);
      EXPECT_EQ(+fh.bfOffBits, 54u);
      EXPECT_EQ(ih.biSizeImage, 24u);  // rows padded to 12 bytes
      // Bottom-up: the second stored row is the region's top row.
      EXPECT_EQ(std::vector<uint8_t>(p + 54 + 12, p + 54 + 15), (std::vector<uint8_t>{50, 100, 200}));
      EXPECT_EQ(std::vector<uint8_t>(p + 54, p + 57), (std::vector<uint8_t>{30, 20, 10}));
    } else {
      // Three 4-byte colour masks follow the headers, 54 + 12 = 66; a row of 3 * 2 = 6 bytes is
      // padded to 8, which makes 16 for two rows.
      EXPECT_EQ(size, 66u + 16);
      EXPECT_EQ(+fh.bfOffBits, 66u);
      // Compression 3 is BI_BITFIELDS: the masks that follow split each 16-bit pixel into 5 bits
      // red, 6 green and 5 blue.
      EXPECT_EQ(ih.biCompression, 3u);
      EXPECT_EQ(LoadLe32(p + 54), 0xF800u);
      EXPECT_EQ(LoadLe32(p + 58), 0x07E0u);
      EXPECT_EQ(LoadLe32(p + 62), 0x001Fu);
      // Skips one stored row of 8 bytes to reach the region's top row. The channels become 25, 25
      // and 6, giving 0xCB26.
      EXPECT_EQ(LoadLe16(p + 66 + 8), ((200 >> 3) << 11) | ((100 >> 2) << 5) | (50 >> 3));
    }
    EXPECT_EQ(+fh.bfSize, size);
    EXPECT_EQ(ih.biHeight, 2);
  }
  // A negative width and a height of 1 << 20 rows are both refused with null rather than a partial
  // stream.
  EXPECT_EQ(CreateBmpStreamFromDc(dc.Dc(), 0, 0, -3, 2, 24), nullptr);
  EXPECT_EQ(CreateBmpStreamFromDc(dc.Dc(), 0, 0, 3, 1 << 20, 24), nullptr);
}

TEST_F(BridgeTest, ImageFromDcIsACopyTakenAtThatMoment) {
  MemoryDc dc(6, 5);
  dc.Fill({0, 0, 6, 5}, plat::RGB(0, 128, 255));
  CImage* image = CreateImageFromDc(dc.Dc(), 6, 5);
  dc.Fill({0, 0, 6, 5}, plat::RGB(255, 0, 0));  // later changes do not reach it
  ASSERT_TRUE(SaveImageAsBmp(image, u"\\NAND Flash\\copy.bmp"));
  Bitmap saved;
  ASSERT_EQ(DecodeFile(Host("NAND Flash/copy.bmp"), &saved), S_OK);
  ASSERT_EQ(saved.width, 6u);
  ASSERT_EQ(saved.height, 5u);
  // Pixels are stored blue first, so RGB(0, 128, 255) reads back as 255, 128, 0; the fourth byte
  // is not checked.
  for (size_t i = 0; i < saved.bgra.size(); i += 4) {
    EXPECT_EQ(saved.bgra[i], 255);
    EXPECT_EQ(saved.bgra[i + 1], 128);
    EXPECT_EQ(saved.bgra[i + 2], 0);
  }
  DestroyImage(image);
  delete image;
}

TEST_F(BridgeTest, SaveNeedsATargetAndAnEncoder) {
  CImage* image = LoadImageFromResource(IDR_ICON_ERROR);
  // With neither a path nor a stream there is nowhere to write; with the null encoder id, next,
  // the save fails before a file appears.
  EXPECT_FALSE(SaveImage(image, nullptr, nullptr, Imaging().bmpEncoder, false, nullptr));
  EXPECT_FALSE(SaveImage(image, u"\\NAND Flash\\a.bmp", nullptr, kGuidNull, false, nullptr));
  EXPECT_FALSE(std::filesystem::exists(Host("NAND Flash/a.bmp")));
  IStream* s = nullptr;
  // The true makes the stream own its memory, so the Release below frees both.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, &s), S_OK);
  EXPECT_TRUE(SaveImage(image, nullptr, s, Imaging().pngEncoder, false, nullptr));
  uint64_t size = 0;
  s->GetSize(&size);
  // More than the 8-byte PNG signature, so image data followed it.
  EXPECT_GT(size, 8u);
  s->Release();
  DestroyImage(image);
  delete image;
}

}  // namespace
}  // namespace bridgetest
