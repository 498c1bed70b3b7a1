// Text properties: the pending queue's two forms and what reaches the file.
#include "bridge_fixture.h"
#include "toolkit/image_bridge/imaging_state.h"
#include "toolkit/image_bridge/program_resources.h"
#include "toolkit/image_bridge/property_queue.h"

namespace bridgetest {
namespace {

// Follows text properties from the pending queue into the saved file. The first test needs no
// fixture, as it only fills the queue and inspects its entries; the others save an icon with texts
// set on the image and search the bytes written. The queue is shared by the whole process and a
// flush empties it whether or not it succeeds, which lets each case start from nothing.
TEST(PropertyQueue, FillsTheAsciiAndUnicodeForms) {
  struct Case {
    uint32_t tag;
    plat::WString text;
    uint32_t count;   // entries after queuing
    uint32_t length;  // of the entry
  };
  // Lengths count the terminating NUL for ASCII, so 127 characters give 128 and 128 characters no
  // longer fit; that entry is still queued, with length 0. A user comment has an 8-byte prefix and
  // two bytes per character: "hi" takes 12, and 300 characters are cut to 128, taking 264.
  const Case cases[] = {
      {kPropertyTagImageTitle, u"", 0, 0},                  // empty: nothing queued
      {kPropertyTagImageTitle, u"Spectrum \u00E9", 1, 11},  // code-page bytes + NUL
      {kPropertyTagImageDescription, plat::WString(127, u'a'), 1, 128},
      {kPropertyTagImageDescription, plat::WString(128, u'a'), 1, 0},  // does not convert
      {kPropertyTagUserComment, u"hi", 1, 2 * 2 + 8},
      {kPropertyTagUserComment, plat::WString(300, u'x'), 1, 2 * 128 + 8},  // cut to 128
  };
  for (const Case& c : cases) {
    QueueTextProperty(c.tag, c.text);
    ASSERT_EQ(PendingPropertyCount(), c.count);
    if (c.count) {
      const PendingProperty& p = PendingProperties()[0];
      EXPECT_EQ(p.tag, c.tag);
      EXPECT_EQ(p.length, c.length);
      if (c.tag == kPropertyTagUserComment) {
        EXPECT_TRUE(p.unicode);
        // The length of 8 is given explicitly because the prefix ends in a NUL, which a plain C
        // string would drop.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.unicodeValue), 8), std::string("UNICODE\0", 8));
        EXPECT_EQ(plat::imaging::LoadLe16(p.unicodeValue + 8), c.text[0]);
      } else if (c.length) {
        EXPECT_FALSE(p.unicode);
        EXPECT_EQ(std::string(p.asciiValue), plat::WideToCp1252Lossy(c.text));
      }
    }
    // Without an image the flush fails only if there is something to write; an empty queue
    // succeeds.
    EXPECT_EQ(FlushProperties(nullptr), c.count ? E_POINTER : S_OK);
    EXPECT_EQ(PendingPropertyCount(), 0u);  // emptied in every case
  }
  for (int i = 0; i < 3; ++i) QueueTextProperty(kPropertyTagImageTitle, u"t");
  EXPECT_EQ(PendingPropertyCount(), kMaxPendingProperties);  // room for two
  // Leaves nothing queued for the tests that follow in the same process.
  FlushProperties(nullptr);
}

class SavedProperties : public BridgeTest {
 protected:
  std::string SaveJpeg(const plat::WString& title, const plat::WString& description, bool* ok) {
    CImage* image = LoadImageFromResource(IDR_ICON_OK);
    image->title = title;
    image->description = description;
    *ok = SaveImageAsJpeg(image, u"\\NAND Flash\\p.jpg");
    DestroyImage(image);
    delete image;
    // Each call saves under the same name, so the bytes returned are those of the latest save.
    return ReadHost(Host("NAND Flash/p.jpg"));
  }
};

TEST_F(SavedProperties, EmptyTextsWriteNoExifAndSucceed) {
  bool ok = false;
  const std::string jpeg = SaveJpeg(u"", u"", &ok);
  EXPECT_TRUE(ok);
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg.find("Exif"), std::string::npos);
}

TEST_F(SavedProperties, TitleAndDescriptionReachTheExifBlock) {
  bool ok = false;
  const std::string jpeg = SaveJpeg(u"Band scan", u"Site 4, north", &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(jpeg.find("Exif"), std::string::npos);
  // The explicit lengths include the NUL, so the match also proves where each text ends: 9 + 1 and
  // 13 + 1 bytes.
  EXPECT_NE(jpeg.find(std::string("Band scan\0", 10)), std::string::npos);
  EXPECT_NE(jpeg.find(std::string("Site 4, north\0", 14)), std::string::npos);
  // A title too long for the ASCII field is left out, the save still succeeds.
  const std::string longer = SaveJpeg(plat::WString(150, u'T'), u"short", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(longer.find("TTTT"), std::string::npos);
  EXPECT_NE(longer.find("short"), std::string::npos);
}

TEST_F(SavedProperties, AnEncoderWithoutPropertiesFailsTheSaveButEmptiesTheQueue) {
  CImage* image = LoadImageFromResource(IDR_ICON_OK);
  image->title.assign(1, u'x');  // not `= u"x"`: GCC 12 -Wrestrict false positive
  // True asks for the properties to be written. A false result therefore does not mean that no
  // file was created.
  EXPECT_FALSE(SaveImage(image, u"\\NAND Flash\\p.bmp", nullptr, Imaging().bmpEncoder, true, nullptr));
  EXPECT_EQ(PendingPropertyCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(Host("NAND Flash/p.bmp")));  // the pixels were pushed
  DestroyImage(image);
  delete image;
}

}  // namespace
}  // namespace bridgetest
