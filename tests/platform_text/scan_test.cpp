/*
 * Feeds short literal texts to a scanf-like parser and checks both the returned count and what
 * reached the targets. The count covers assigned fields only: 0 when the first field fails, -1
 * when the text is empty. A target whose type does not fit its conversion ends the scan.
 */
#include <gtest/gtest.h>

#include "platform/text/format.h"

namespace {

TEST(Scan, DatePatternTakesAtMostTwoDigitsPerField) {
  uint16_t d = 0, m = 0, y = 0;
  EXPECT_EQ(plat::Scan(u"5.3.2017", u"%2hu.%2hu.%2hu", &d, &m, &y), 3);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(m, 3);
  // The width ends the year after "20"; the unread "17" does not lower the count.
  EXPECT_EQ(y, 20);
  // Fields the text does not supply keep their values.
  d = m = y = 99;
  EXPECT_EQ(plat::Scan(u"12.7", u"%2hu.%2hu.%2hu", &d, &m, &y), 2);
  EXPECT_EQ(y, 99);
  EXPECT_EQ(plat::Scan(u"", u"%2hu.%2hu.%2hu", &d, &m, &y), -1);
  EXPECT_EQ(plat::Scan(u"x", u"%2hu", &d), 0);
}

TEST(Scan, CommandLineOfScriptPattern) {
  char cmd[8];
  uint16_t addr = 0, value = 0;
  EXPECT_EQ(
      plat::Scan(u"dwr16 0x1F  aBcD", u"%hs %hx %hx", plat::ScanNarrowText{cmd, sizeof cmd}, &addr, &value),
      3);
  EXPECT_STREQ(cmd, "dwr16");
  EXPECT_EQ(addr, 0x1F);
  EXPECT_EQ(value, 0xABCD);
  // A word longer than the target is consumed and cut, never overrun.
  char16_t w[4];
  uint32_t n = 0;
  // Three characters and the terminator fill w; "defg" is still consumed, so %u starts at 12.
  EXPECT_EQ(plat::Scan(u"abcdefg 12", u"%s %u", plat::ScanText{w, 4}, &n), 2);
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_EQ(n, 12u);
}

TEST(Scan, NumbersSignsBasesAndFloats) {
  int32_t i = 0, j = 0, k = 0;
  EXPECT_EQ(plat::Scan(u" -12 0x1f 017", u"%d %i %i", &i, &j, &k), 3);
  EXPECT_EQ(i, -12);
  // %i takes the base from the prefix: 0x1f is 31, and 017 is octal, 8 + 7 = 15.
  EXPECT_EQ(j, 31);
  EXPECT_EQ(k, 15);
  uint32_t u = 0;
  EXPECT_EQ(plat::Scan(u"-1", u"%u", &u), 1);
  EXPECT_EQ(u, 4294967295u);
  float f = 0;
  double d = 0;
  EXPECT_EQ(plat::ScanNarrow("3.5;-1.25e2", "%f;%lf", &f, &d), 2);
  EXPECT_FLOAT_EQ(f, 3.5f);
  EXPECT_DOUBLE_EQ(d, -125.0);
  EXPECT_EQ(plat::ScanNarrow("12345", "%3lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 123.0);
  // Suppressed fields and literal percent signs.
  EXPECT_EQ(plat::Scan(u"v 7 50%", u"%*s %d %d%%", &i, &j), 2);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(j, 50);
  char16_t c = 0;
  // %c skips no white space, so it takes the blank, not the x.
  EXPECT_EQ(plat::Scan(u" x", u"%c", &c), 1);
  EXPECT_EQ(c, u' ');
}

TEST(Scan, TargetThatDoesNotFitStopsTheScan) {
  int32_t i = 5;
  float f = 0;
  // 1.5 is stored and counted before the integer target stops the second %f.
  EXPECT_EQ(plat::Scan(u"1.5 2", u"%f %f", &f, &i), 1);
  EXPECT_EQ(i, 5);
  char16_t t[4] = u"zz";
  EXPECT_EQ(plat::Scan(u"7", u"%s", &i), 0);
  EXPECT_EQ(plat::Scan(u"7", u"%d", plat::ScanText{t, 4}), 0);
  EXPECT_EQ(plat::Scan(u"7 8", u"%d %d", &i), 1);  // more conversions than targets
}

}  // namespace
