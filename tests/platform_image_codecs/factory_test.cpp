// The factory and its surroundings: the library's use count, the encoder
// list, streams on movable memory, encoders writing to streams and files.
#include <cstring>

#include "imaging_fixture.h"

namespace imgtest {
namespace {

using Factory = ImagingTest;

// The use count runs 1 (fixture), 2, 1, 0, stays at 0 for the surplus call, and ends at 1 so that
// TearDown has a use to give back.
TEST_F(Factory, UseCountAndFactoryCreation) {
  EXPECT_EQ(Initialize(), S_FALSE);  // already initialised by the fixture
  Uninitialize();
  EXPECT_TRUE(IsInitialized());
  Uninitialize();
  EXPECT_FALSE(IsInitialized());
  // A junk non-null value, so the null check below proves that the failing call clears its output.
  IImagingFactory* f = reinterpret_cast<IImagingFactory*>(1);
  EXPECT_EQ(CreateImagingFactory(&f), E_NOT_INITIALIZED);
  EXPECT_EQ(f, nullptr);
  Uninitialize();  // more ends than starts: ignored
  EXPECT_EQ(Initialize(), S_OK);
}

TEST_F(Factory, ListsTheThreeEncodersInOneBlock) {
  uint32_t count = 0;
  ImageCodecInfo* infos = nullptr;
  ASSERT_EQ(factory_->GetInstalledEncoders(&count, &infos), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(plat::WString(infos[0].mimeType), u"image/bmp");
  EXPECT_EQ(plat::WString(infos[1].mimeType), u"image/jpeg");
  EXPECT_EQ(plat::WString(infos[2].mimeType), u"image/png");
  EXPECT_EQ(infos[0].clsid, kEncoderBmpClsid);
  EXPECT_EQ(infos[1].clsid, kEncoderJpegClsid);
  EXPECT_EQ(infos[2].clsid, kEncoderPngClsid);
  TaskMemFree(infos);  // the strings go with it (the leak checker would see otherwise)
}

TEST(MemoryStream, GrowsOnWriteAndBoundsSeeksAndReads) {
  // Smaller than the six bytes written below, so the write has to enlarge the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  IStream* s = nullptr;
  // With true the stream owns the block from here on, and the test must not free it itself.
  ASSERT_EQ(CreateStreamOnHGlobal(block, true, &s), S_OK);
  uint64_t size = 0, pos = 0;
  uint32_t n = 0;
  ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  ASSERT_EQ(s->GetSize(&size), S_OK);
  EXPECT_EQ(size, 6u);
  // The position is 6 after the write, so -7 would land at -1, before the start.
  EXPECT_EQ(s->Seek(-7, SeekOrigin::Current, &pos), E_INVALIDARG);
  ASSERT_EQ(s->Seek(-2, SeekOrigin::End, &pos), S_OK);
  EXPECT_EQ(pos, 4u);
  char buf[8] = {};
  // Only two bytes remain after position 4: the read still delivers them, and S_FALSE with n = 2
  // tells the caller it got less than it asked for.
  EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);  // short read at the end
  EXPECT_EQ(std::string(buf, n), "ef");
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, kMaxGlobalBlock + 1), nullptr);
  s->Release();  // frees the block (deleteOnRelease)
}

TEST_F(Factory, DecodesAStreamFromItsStartWhereverItsPosition) {
  std::string bmp;
  ASSERT_EQ(EncodeToMemory(kEncoderBmpClsid, TestPicture(5, 4), &bmp), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, &s), S_OK);
  uint32_t n = 0;
  ASSERT_EQ(s->Write(bmp.data(), uint32_t(bmp.size()), &n), S_OK);  // position: the end
  IImage* image = nullptr;
  // The stream stands at its end, so a factory that read from the current position would find no
  // bytes.
  ASSERT_EQ(factory_->CreateImageFromStream(s, &image), S_OK);
  ImageInfo info;
  ASSERT_EQ(image->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.rawDataFormat, kFormatBmp);
  Bitmap back;
  ASSERT_EQ(PixelsOf(image, &back), S_OK);
  // Alpha can be compared too, because this picture is opaque and holds 255 in every alpha byte.
  EXPECT_EQ(back.bgra, TestPicture(5, 4).bgra);
  image->Release();
  s->Release();

  EXPECT_EQ(factory_->CreateImageFromBuffer("JFIF....", 8, &image), E_IMAGE_FORMAT);
  // The variable still held the released image's address, so null here means the failed call reset
  // it.
  EXPECT_EQ(image, nullptr);
}

TEST_F(Factory, EncodesEachFormatToAStream) {
  const Bitmap b = TestPicture(9, 7, true);
  for (const Guid& clsid : {kEncoderBmpClsid, kEncoderPngClsid, kEncoderJpegClsid}) {
    std::string out;
    ASSERT_EQ(EncodeToMemory(clsid, b, &out), S_OK);
    Bitmap back;
    // JPEG is lossy, so only its start-of-image marker is checked here, not its pixels.
    if (clsid == kEncoderJpegClsid) {
      EXPECT_EQ(out.substr(0, 2), "\xFF\xD8");
      continue;
    }
    ASSERT_EQ(DecodeBytes(out, &back), S_OK);
    // BMP has no alpha: only the colours come back; PNG keeps everything.
    EXPECT_EQ(MaxChannelDifference(back, b, clsid == kEncoderPngClsid), 0);
  }
  int32_t sixteen = 16;
  EncoderParameters depth;
  depth.count = 1;
  // The parameter stores a pointer to the value, so the integer has to stay alive until the
  // encoding is done.
  depth.parameter[0] = {kEncoderColorDepth, 1, kEncoderParameterValueTypeLong, &sixteen};
  std::string out;
  ASSERT_EQ(EncodeToMemory(kEncoderBmpClsid, b, &out, &depth), S_OK);
  // A BMP's bits-per-pixel field is 14 bytes into the info header, which follows the 14-byte file
  // header: offset 28.
  EXPECT_EQ(LoadLe16(reinterpret_cast<const uint8_t*>(out.data()) + 28), 16);

  IImageEncoder* enc = nullptr;
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, &s), S_OK);
  EXPECT_EQ(factory_->CreateImageEncoderToStream(kGuidNull, s, &enc), E_INVALIDARG);
  s->Release();
}

TEST_F(Factory, FileEncoderStaysInsideTheRootAndLeavesNoFileOnFailure) {
  IImageEncoder* enc = nullptr;
  // One path climbs out of the root, one names a folder instead of a file, and one is empty.
  for (const char16_t* bad : {u"\\..\\..\\outside.bmp", u"\\NAND Flash\\", u""}) {
    EXPECT_EQ(factory_->CreateImageEncoderToFile(kEncoderBmpClsid, bad, &enc), E_INVALIDARG);
    EXPECT_EQ(enc, nullptr);
  }
  // Device paths start at root_/fs, so two steps up from there would have put the file beside
  // root_.
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "outside.bmp"));

  std::string bmp;
  ASSERT_EQ(EncodeToMemory(kEncoderBmpClsid, TestPicture(4, 4), &bmp), S_OK);
  IImage* image = nullptr;
  ASSERT_EQ(factory_->CreateImageFromBuffer(bmp.data(), bmp.size(), &image), S_OK);
  // Returns the first failing status, whichever step it comes from, and releases what was obtained
  // up to then.
  auto save = [&](const char16_t* path) {
    IImageEncoder* e = nullptr;
    IImageSink* sink = nullptr;
    HRESULT hr = factory_->CreateImageEncoderToFile(kEncoderBmpClsid, path, &e);
    if (Succeeded(hr)) hr = e->GetEncodeSink(&sink);
    if (Succeeded(hr)) {
      void* buf = nullptr;
      EXPECT_EQ(sink->GetPropertyBuffer(64, &buf), E_NOTIMPL);  // BMP has no metadata
      hr = image->PushIntoSink(sink);
    }
    SafeRelease(sink);
    SafeRelease(e);
    return hr;
  };
  EXPECT_EQ(save(u"\\No Such Folder\\a.bmp"), E_WRITE_FAILED);
  EXPECT_FALSE(std::filesystem::exists(Host("No Such Folder")));

  // Names are case-insensitive; a second save replaces the first.
  std::filesystem::path host = Host("NAND Flash/shot.bmp");
  { std::ofstream(host) << "old content"; }
  // The path differs in case from the file on the host, so it has to resolve to that existing file
  // for the check below to see new bytes.
  ASSERT_EQ(save(u"\\nand flash\\SHOT.bmp"), S_OK);
  // Equality with the in-memory encoding also shows that nothing of the old content is left.
  EXPECT_EQ(ReadHost(host), bmp);
  image->Release();
}

}  // namespace
}  // namespace imgtest
