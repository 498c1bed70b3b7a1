/*
 * Checks the text helpers: conversion of UTF-16 to and from Cp1252 and UTF-8, copies into fixed
 * buffers, and white space and case tests. Strict conversions return false for a character without
 * a form, while the lossy and UTF-8 ones substitute a replacement. Bounded copies keep what fits,
 * terminate it and return false when text was cut.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Cp1252RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = plat::Cp1252ToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0x80], u'\u20AC');
  EXPECT_EQ(wide[0x9F], u'\u0178');
  // Byte 0x81 has no assigned character and maps to the control code of the same number, which
  // lets all 256 bytes round trip.
  EXPECT_EQ(wide[0x81], u'\u0081');
  EXPECT_EQ(wide[0xE9], u'\u00E9');
  std::string back;
  ASSERT_TRUE(plat::WideToCp1252(wide, back));
  EXPECT_EQ(back, all);
}

TEST(Text, UnconvertibleCharactersAreReported) {
  std::string out;
  // U+0080 is not the Euro sign's byte: its C1 code point has no form.
  for (char16_t c : {u'\u4E2D', u'\u0080', u'\u009F', static_cast<char16_t>(0xD83D)}) {
    uint8_t b;
    EXPECT_FALSE(plat::WideToCp1252(c, &b)) << static_cast<int>(c);
  }
  EXPECT_FALSE(plat::WideToCp1252(u"ok\u4E2D", out));
  // The emoji is two UTF-16 units but gives one question mark, as a surrogate pair counts as one
  // character.
  EXPECT_EQ(plat::WideToCp1252Lossy(u"a\u4E2D\U0001F600b\u20AC"), "a??b\x80");
}

TEST(Text, Utf8RoundTripAndInvalidInput) {
  const std::u16string w = u"A\u00E9\u20AC\U0001F600";
  EXPECT_EQ(plat::WideToUtf8(w), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(plat::Utf8ToWide(plat::WideToUtf8(w)), w);
  struct Case {
    const char* in;
    std::u16string out;
  };
  // The number of replacements matters: C0 can never start a sequence, so C0 AF gives two, while
  // the well-shaped surrogate and out-of-range sequences give one each.
  const Case cases[] = {
      {"\xC3", u"\uFFFD"},              // truncated
      {"\xC3x", u"\uFFFDx"},            // broken continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong
      {"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::Utf8ToWide(c.in), c.out) << c.in;
  EXPECT_EQ(plat::WideToUtf8(std::u16string(1, static_cast<char16_t>(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Text, BoundedCopiesNeverOverflow) {
  char16_t field[5];
  EXPECT_FALSE(plat::CopyBounded(field, 5, u"abcdefgh"));
  EXPECT_EQ(std::u16string(field), u"abcd");
  EXPECT_TRUE(plat::CopyBounded(field, 5, u"ab"));
  // "ab" leaves room for two more characters and the terminator, so "cd" is kept and "e" dropped.
  EXPECT_FALSE(plat::AppendBounded(field, 5, u"cde"));
  EXPECT_EQ(std::u16string(field), u"abcd");
  // An unterminated field is terminated, not read past.
  for (auto& c : field) c = u'x';
  EXPECT_EQ(plat::FieldView(field).size(), 5u);
  EXPECT_FALSE(plat::AppendBounded(field, 5, u"y"));
  // The refused append put its terminator over the fifth x, leaving four.
  EXPECT_EQ(plat::WStrLen(field, 5), 4u);
  char narrow[3];
  EXPECT_FALSE(plat::CopyBounded(narrow, 3, "xyz"));
  EXPECT_STREQ(narrow, "xy");
  char16_t w[3];
  // The count leaves out the terminator: three units hold the Euro sign, x and the zero.
  EXPECT_EQ(plat::Cp1252ToWide("\x80xyz", 4, w, 3), 2u);
  EXPECT_EQ(std::u16string(w), u"\u20ACx");
}

TEST(Text, SpaceAndCaseFolding) {
  for (char16_t c : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'}) EXPECT_TRUE(plat::IsWSpace(c));
  for (char16_t c : {u'a', u'\0', u'_', u'\x1F'}) EXPECT_FALSE(plat::IsWSpace(c));
  EXPECT_TRUE(plat::EqualsIgnoreCase(u"\\NAND Flash\\", u"\\Nand flash\\"));
  // Only ASCII folds, as the instrument's file system compares names.
  EXPECT_FALSE(plat::EqualsIgnoreCase(u"\u00E9", u"\u00C9"));
  EXPECT_FALSE(plat::EqualsIgnoreCase(u"ab", u"abc"));
}

}  // namespace
