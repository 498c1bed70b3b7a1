// JPEG: what djpeg (an independent decoder) reads back, the quality
// parameter, and text properties written as EXIF.
#include <cstring>
#include <map>

#include "imaging_fixture.h"

namespace imgtest {
namespace {

// The result only points at *value, so the caller's integer must outlive every use of the
// parameters.
EncoderParameters QualityParameter(int32_t* value) {
  EncoderParameters p;
  p.count = 1;
  p.parameter[0].guid = kEncoderQuality;
  p.parameter[0].numberOfValues = 1;
  p.parameter[0].type = kEncoderParameterValueTypeLong;
  p.parameter[0].value = value;
  return p;
}

// The APP1 payload of a JPEG file, empty when it has none.
std::string App1(const std::string& jpeg) {
  size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF) {
    const uint8_t marker = uint8_t(jpeg[at + 1]);
    // The length is big-endian and counts its own two bytes but not the marker. For a marker at 2
    // with length 16, the payload is the 14 bytes from 6 to 19 and the next marker is at 20.
    const size_t len = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
    if (marker == 0xE1) return jpeg.substr(at + 4, len - 2);
    // Compressed data follows this segment without length fields, so stepping from segment to
    // segment ends here.
    if (marker == 0xDA) break;  // start of scan
    at += 2 + len;
  }
  return {};
}

// Tag -> (type, value bytes) of one IFD and, through 0x8769, its sub-IFD.
using Tags = std::map<uint16_t, std::pair<uint16_t, std::string>>;
// Offsets count from the start of the TIFF header, so tiff must begin there, and values are read
// as little-endian. Sub-IFD entries land in the same map, so a caller finds a tag without knowing
// which directory held it.
void ReadIfd(const std::string& tiff, uint32_t at, Tags* out) {
  auto u16 = [&](size_t o) { return LoadLe16(reinterpret_cast<const uint8_t*>(&tiff[o])); };
  auto u32 = [&](size_t o) { return LoadLe32(reinterpret_cast<const uint8_t*>(&tiff[o])); };
  const uint16_t n = u16(at);
  for (uint16_t i = 0; i < n; ++i) {
    // Entries are 12 bytes each after a 2-byte count: entry 1 of a directory at 8 starts at 8 + 2
    // + 12 = 22.
    const size_t e = at + 2 + 12 * i;
    const uint16_t tag = u16(e), type = u16(e + 2);
    const uint32_t count = u32(e + 4);
    // Type 3 is 16-bit and type 4 is 32-bit; the rest count as single bytes, which fits the ASCII
    // and undefined values tested here.
    const uint32_t unit = type == 3 ? 2 : type == 4 ? 4 : 1;
    const size_t bytes = size_t(count) * unit;
    // A value of up to four bytes sits in the entry itself; for a longer one the field holds its
    // offset. "Band 3" with its NUL takes 7 bytes, so it is found by offset.
    const std::string value = bytes <= 4 ? tiff.substr(e + 8, bytes) : tiff.substr(u32(e + 8), bytes);
    if (tag == 0x8769)
      ReadIfd(tiff, u32(e + 8), out);
    else
      (*out)[tag] = {type, value};
  }
}

// Smooth ramps in all three channels: what JPEG keeps well, so a swapped
// channel or a flipped row order stands out against the tolerance.
Bitmap SmoothPicture(uint32_t w, uint32_t h) {
  Bitmap b = TestPicture(w, h);
  // Replaces the red checks, whose hard edges JPEG blurs, with a ramp falling from 255 at the top
  // left to 0 at the bottom right. At 64 x 48 the last pixel has x + y = 110, which is also the
  // divisor.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) b.Row(y)[4 * x + 2] = uint8_t(255 - (x + y) * 255 / (w + h - 2));
  return b;
}

class Jpeg : public ImagingTest {
 protected:
  // Saves the picture with the properties through a file encoder.
  HRESULT SaveJpeg(const Bitmap& picture, const char16_t* path, int32_t quality,
                   std::vector<PropertyItem> items = {}) {
    Bitmap copy = picture;
    // The picture takes a detour through BMP, so the encoder is fed by an image the factory
    // decoded; any alpha is lost on the way.
    std::string bmp;
    EXPECT_EQ(EncodeToMemory(kEncoderBmpClsid, copy, &bmp), S_OK);
    IImage* image = nullptr;
    HRESULT hr = factory_->CreateImageFromBuffer(bmp.data(), bmp.size(), &image);
    IImageEncoder* enc = nullptr;
    IImageSink* sink = nullptr;
    if (Succeeded(hr)) hr = factory_->CreateImageEncoderToFile(kEncoderJpegClsid, path, &enc);
    EncoderParameters params = QualityParameter(&quality);
    if (Succeeded(hr)) hr = enc->SetEncoderParameters(&params);
    if (Succeeded(hr)) hr = enc->GetEncodeSink(&sink);
    // Properties go in before the pixels, since the EXIF segment stands ahead of the compressed
    // data in the file.
    if (Succeeded(hr) && !items.empty()) {
      const uint32_t total = uint32_t(items.size() * sizeof(PropertyItem));
      void* buffer = nullptr;
      hr = sink->GetPropertyBuffer(total, &buffer);
      if (Succeeded(hr)) {
        // Only the item structs are copied. Their value pointers still lead to the caller's
        // arrays, which must stay alive.
        std::memcpy(buffer, items.data(), total);
        hr =
            sink->PushPropertyItems(uint32_t(items.size()), total, static_cast<PropertyItem*>(buffer), false);
      }
    }
    if (Succeeded(hr)) hr = image->PushIntoSink(sink);
    SafeRelease(sink);
    SafeRelease(enc);
    SafeRelease(image);
    return hr;
  }
};

TEST_F(Jpeg, DjpegReadsThePictureBackWithinJpegTolerance) {
  const Bitmap b = SmoothPicture(64, 48);
  Bitmap q95, q10;
  ASSERT_EQ(SaveJpeg(b, u"\\NAND Flash\\q95.jpg", 95), S_OK);
  ASSERT_EQ(SaveJpeg(b, u"\\NAND Flash\\q10.jpg", 10), S_OK);
  ASSERT_TRUE(DecodeWithDjpeg(Host("NAND Flash/q95.jpg"), &q95));
  ASSERT_TRUE(DecodeWithDjpeg(Host("NAND Flash/q10.jpg"), &q10));
  EXPECT_LT(MeanChannelDifference(q95, b), 2.0);
  // A size mismatch would give 1000, so this limit checks the dimensions too.
  EXPECT_LE(MaxChannelDifference(q95, b, false), 12);
  // The quality parameter is honoured: lower quality, smaller and rougher.
  EXPECT_LT(std::filesystem::file_size(Host("NAND Flash/q10.jpg")),
            std::filesystem::file_size(Host("NAND Flash/q95.jpg")));
  EXPECT_GT(MeanChannelDifference(q10, b), MeanChannelDifference(q95, b));
  // Without properties the file must carry no APP1 segment at all.
  EXPECT_TRUE(App1(ReadHost(Host("NAND Flash/q95.jpg"))).empty());
}

TEST_F(Jpeg, TextPropertiesBecomeExifTags) {
  char title[] = "Spectrum";
  char description[] = "Band 3";
  // Eight bytes of character code and four of text make the 12 passed below; sizeof would add the
  // literal's own NUL. The two ASCII items use sizeof because their NUL is part of the value.
  char comment[] = "UNICODE\0h\0i\0";  // "UNICODE", NUL, then UTF-16 text
  std::vector<PropertyItem> items = {
      {0x0320, sizeof title, kPropertyTypeAscii, title},
      {0x010E, sizeof description, kPropertyTypeAscii, description},
      {0x9286, 12, kPropertyTypeUndefined, comment},
  };
  ASSERT_EQ(SaveJpeg(TestPicture(16, 16), u"\\NAND Flash\\p.jpg", 80, items), S_OK);
  const std::string jpeg = ReadHost(Host("NAND Flash/p.jpg"));
  const std::string app1 = App1(jpeg);
  // This six-byte prefix is not part of the TIFF data, so it is cut off before any offset is
  // followed.
  ASSERT_EQ(app1.substr(0, 6), std::string("Exif\0\0", 6));
  const std::string tiff = app1.substr(6);
  ASSERT_EQ(tiff.substr(0, 4), std::string("II\x2A\0", 4));
  Tags tags;
  // Bytes 4 to 7 of the TIFF header give the offset of the first directory.
  ReadIfd(tiff, LoadLe32(reinterpret_cast<const uint8_t*>(&tiff[4])), &tags);
  EXPECT_EQ(tags[0x0320], std::pair(kPropertyTypeAscii, std::string(title, sizeof title)));
  EXPECT_EQ(tags[0x010E], std::pair(kPropertyTypeAscii, std::string(description, sizeof description)));
  EXPECT_EQ(tags[0x9286], std::pair(kPropertyTypeUndefined, std::string(comment, 12)));
  Bitmap back;
  EXPECT_TRUE(DecodeWithDjpeg(Host("NAND Flash/p.jpg"), &back));  // still a valid file
}

TEST_F(Jpeg, BadParametersAndPropertiesAreRefused) {
  IImageEncoder* enc = nullptr;
  ASSERT_EQ(factory_->CreateImageEncoderToFile(kEncoderJpegClsid, u"\\NAND Flash\\x.jpg", &enc), S_OK);
  // The values just outside the range 0 to 100.
  for (int32_t q : {-1, 101}) {
    EncoderParameters p = QualityParameter(&q);
    EXPECT_EQ(enc->SetEncoderParameters(&p), E_INVALIDARG) << q;
  }
  IImageSink* sink = nullptr;
  // The encoder still hands out a sink after refusing both parameter sets.
  ASSERT_EQ(enc->GetEncodeSink(&sink), S_OK);
  void* buffer = nullptr;
  EXPECT_EQ(sink->GetPropertyBuffer(1u << 30, &buffer), E_INVALIDARG);
  char text[] = "abc";
  PropertyItem odd{0x0100, 3, kPropertyTypeShort, text};  // 3 bytes of 16-bit values
  EXPECT_EQ(sink->PushPropertyItems(1, sizeof odd, &odd, false), E_INVALIDARG);
  PropertyItem wide{0x12345, 4, kPropertyTypeAscii, text};  // tag beyond 16 bits
  EXPECT_EQ(sink->PushPropertyItems(1, sizeof wide, &wide, false), E_INVALIDARG);
  // Valid in itself, so the refusal can only come from claiming two items in the space of one.
  PropertyItem ok{0x010E, 4, kPropertyTypeAscii, text};
  EXPECT_EQ(sink->PushPropertyItems(2, sizeof ok, &ok, false), E_INVALIDARG) << "count beyond size";
  sink->Release();
  enc->Release();
}

}  // namespace
}  // namespace imgtest
