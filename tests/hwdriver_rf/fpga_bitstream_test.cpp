/*
 * Checks the parser that finds the raw bitstream behind the tagged text header of a .bit file.
 * Small helpers build headers byte by byte, and one test reads a complete factory file. The parser
 * scans for the tags a, b, c, d and e in turn, and the field after e gives the length of the data.
 * The cases cover the limit on skipped bytes, tag letters inside texts, and a length larger than
 * the file.
 */
#include "hwdriver/fpga_bitstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// Builds the letter, a two-byte length with the high byte first, the text and a closing zero. The
// length includes that zero: Tag('a', "x") gives 'a', 0, 2, 'x', 0.
std::string Tag(char t, const std::string& text) {
  std::string s(1, t);
  s += static_cast<char>((text.size() + 1) >> 8);
  s += static_cast<char>((text.size() + 1) & 0xFF);
  return s + text + std::string(1, '\0');
}

std::string Header(const std::string& design = "top.ngm") {
  // The explicit size of 4 is needed because the first byte is zero and would otherwise end the
  // string at once. The tag 'e' is left out so that callers can append their own.
  return std::string("\x00\x09\x0f\xf0", 4) + Tag('a', design) + Tag('b', "7k325t") + Tag('c', "2010/03/15") +
         Tag('d', "14:07:52");
}

eReturnCode Parse(const std::vector<uint8_t>& v, sFPGA_BITSTREAM_INFO* info) {
  // A vector holds exactly the bytes, so ASan sees any read past the end.
  return FPGA_ParseBitstreamHeader(v.data(), v.size(), info);
}

TEST(FpgaBitstreamHeader, FactoryFileParsesWithAllFields) {
  std::ifstream in(ULMIX_TEST_BITSTREAM, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 1000u);
  sFPGA_BITSTREAM_INFO info;
  ASSERT_EQ(Parse(file, &info), RC_OK);
  EXPECT_EQ(info.astrText[0], "qv7k_top.ngm;UsrID=0xFFFFFFFF");
  EXPECT_EQ(info.astrText[1], "7k325tffg676");
  EXPECT_EQ(info.astrText[2], "2010/03/15");
  EXPECT_EQ(info.astrText[3], "14:07:52");
  // The declared length must reach exactly to the end of the file, with no byte missing or left
  // over.
  EXPECT_EQ(info.nBitstreamOffset + info.ulDeclaredLength, file.size());
  EXPECT_EQ(info.ulAvailableLength, info.ulDeclaredLength);
  // The raw bitstream carries the configuration sync word.
  const std::vector<uint8_t> sync = {0xAA, 0x99, 0x55, 0x66};
  EXPECT_NE(std::search(file.begin() + info.nBitstreamOffset, file.end(), sync.begin(), sync.end()),
            file.end());
}

TEST(FpgaBitstreamHeader, FailureCodes) {
  // Four tags with empty texts: the scan goes from tag to tag without a skip.
  const std::string kBareTags("a\0\0b\0\0c\0\0d\0\0e\0\0\0\1Z", 18);
  struct Case {
    const char* what;
    std::string bytes;
    eReturnCode rc;
  } cases[] = {
      {"102401 skipped bytes", std::string(102401, 'x') + kBareTags, RC_ARGUMENT},
      {"exactly 102400 skipped bytes is still allowed", std::string(102400, 'x') + kBareTags, RC_OK},
      {"design name with 'e' stops the scan early", Header("design") + "e\0\0\0\0", RC_GENERAL},
      {"tag 'd' missing",
       std::string("\x00", 1) + Tag('a', "x") + Tag('b', "y") + Tag('c', "z") + "e\0\0\0\0", RC_GENERAL},
      {"length field cut off", Header() + "e\0\0", RC_GENERAL},
      {"file ends before any 'e'", Header(), RC_GENERAL},
      {"empty file", "", RC_GENERAL},
      {"tag at the very end", std::string("a"), RC_GENERAL},
  };
  for (const Case& c : cases) {
    sFPGA_BITSTREAM_INFO info;
    EXPECT_EQ(Parse(Bytes(c.bytes), &info), c.rc) << c.what;
  }
}

TEST(FpgaBitstreamHeader, TagLettersInsideTextsAreSeenAsTags) {
  // "abcd" in the design name: every letter is a tag whose text starts 3 on.
  sFPGA_BITSTREAM_INFO info;
  // In the text the letters b, c and d are each followed by two filler bytes, which the scan steps
  // over as if they were a length. All four tags are thus found without real b, c and d fields,
  // and 'e' then gives the length 2.
  const std::string file = std::string("\x00", 1) + Tag('a', "xbxxcxxdxx") + std::string("e\0\0\0\2QQ", 7);
  ASSERT_EQ(Parse(Bytes(file), &info), RC_OK);
  EXPECT_EQ(info.ulDeclaredLength, 2u);
}

TEST(FpgaBitstreamHeader, DeclaredLengthBeyondTheFileIsCutToTheBytesThere) {
  sFPGA_BITSTREAM_INFO info;
  // The length bytes 00 01 00 00 are read high byte first as 0x10000, that is 65536, while only
  // the four bytes "0123" follow.
  ASSERT_EQ(Parse(Bytes(Header() + std::string("e\x00\x01\x00\x00", 5) + "0123"), &info), RC_OK);
  EXPECT_EQ(info.ulDeclaredLength, 0x10000u);
  EXPECT_EQ(info.ulAvailableLength, 4u);
}

}  // namespace
