// The formatter against the host's snprintf (the reference for every
// printf-compatible conversion), plus the instrument-specific rules: 32-bit
// default width, wide/narrow %s, bounded output.
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using plat::Format;
using plat::FormatNarrowString;
using plat::FormatString;

// Each row: format and value; the expected text is the host's snprintf with
// the same format, so the host library is the oracle.
template <class T>
struct Row {
  const char* fmt;
  T value;
};

template <class T>
void ExpectMatchesHost(const Row<T>& r) {
  char host[512];
  std::snprintf(host, sizeof host, r.fmt, r.value);
  EXPECT_EQ(FormatNarrowString(r.fmt, r.value), host) << "format " << r.fmt;
  // The wide engine must agree with the narrow one.
  EXPECT_EQ(FormatString(plat::Utf8ToWide(r.fmt), r.value), plat::Utf8ToWide(host))
      << "wide format " << r.fmt;
}

TEST(Format, IntegersMatchHost) {
  const Row<int> rows[] = {
      {"%d", 0},        {"%d", -42},     {"%5d", 42},
      {"%-5d|", 42},    {"%05d", -42},   {"%+d", 7},
      {"% d", 7},       {"%.3d", 5},     {"%.0d", 0},
      {"%8.3d", -5},    {"%-08d|", 3},   {"%x", 0xBEEF},
      {"%X", 0xBEEF},   {"%#x", 255},    {"%#X", 0},
      {"%#o", 8},       {"%#o", 0},      {"%o", 8},
      {"%08X", 0x1A2B}, {"%#010x", 255}, {"%i", -2147483647 - 1},
      {"%u", 12345},    {"%+u", 5},      {"%#.0o", 0},
      {"%2d", 12345},
  };
  for (const auto& r : rows) ExpectMatchesHost(r);
  const Row<long long> wide[] = {
      {"%lld", -9223372036854775807LL}, {"%llx", 0x123456789ABCLL}, {"%20llu", 1LL << 62}};
  for (const auto& r : wide) ExpectMatchesHost(r);
}

TEST(Format, FloatsMatchHost) {
  const Row<double> rows[] = {
      {"%f", 3.14159265},   {"%.2f", 2.675},     {"%8.3f", -1.5},   {"%-8.1f|", 1.25},  {"%08.2f", -3.5},
      {"%+.1f", 0.05},      {"% f", 1.0},        {"%.0f", 2.5},     {"%#.0f", 3.0},     {"%e", 12345.678},
      {"%E", 1e-10},        {"%.3e", 0.0},       {"%g", 100000.0},  {"%g", 1000000.0},  {"%g", 0.0001},
      {"%g", 0.00001},      {"%G", 1.5e-7},      {"%.3g", 3.14159}, {"%#g", 1.0},       {"%#.3g", 100.0},
      {"%#g", 1e-5},        {"%.0g", 123.0},     {"%10.4g", -2.5},  {"%f", 1e20},       {"%.10f", 1.0 / 3},
      {"%f", -0.0},         {"%5.1f", 99.96},    {"%f", 1.0 / 0.0}, {"%E", -1.0 / 0.0}, {"%08f", 1.0 / 0.0},
      {"%#.300g", 1.0 / 3}, {"%.300e", 2.0 / 3},
  };
  for (const auto& r : rows) ExpectMatchesHost(r);
}

TEST(Format, TextAndCharsMatchHost) {
  const Row<const char*> rows[] = {{"%s", "abc"},      {"%5s|", "ab"},       {"%-5s|", "ab"},
                                   {"%.2s", "abcdef"}, {"%8.3s|", "abcdef"}, {"<%s>", ""}};
  for (const auto& r : rows) ExpectMatchesHost(r);
  const Row<int> chars[] = {{"%c", 'A'}, {"%3c|", 'x'}, {"%-3c|", 'x'}, {"100%%", 0}};
  for (const auto& r : chars) ExpectMatchesHost(r);
}

TEST(Format, IntegerWidthFollowsTheInstrumentsModifiers) {
  // long is 32 bits on the instrument, so only ll widens; h and hh cut.
  EXPECT_EQ(FormatNarrowString("%u", -1), "4294967295");
  EXPECT_EQ(FormatNarrowString("%lu", int64_t{-1}), "4294967295");
  EXPECT_EQ(FormatNarrowString("%d", uint32_t{0xFFFFFFFF}), "-1");
  EXPECT_EQ(FormatNarrowString("%ld", int64_t{0x100000005}), "5");
  EXPECT_EQ(FormatNarrowString("%llu", int64_t{-1}), "18446744073709551615");
  EXPECT_EQ(FormatNarrowString("%hX", 0x1FFFF), "FFFF");
  EXPECT_EQ(FormatNarrowString("%hd", 0x18000), "-32768");
  EXPECT_EQ(FormatNarrowString("%hhu", 0x1FF), "255");
  EXPECT_EQ(FormatNarrowString("%I64d", int64_t{1} << 40), "1099511627776");
  EXPECT_EQ(FormatString(u" %lu,%s,%s", uint64_t{0x00010002}, u"0", "408"), u" 65538,0,408");
}

TEST(Format, TextArgumentsOfEitherWidth) {
  const std::u16string euro = u"\u20AC5";
  EXPECT_EQ(FormatString(u"%s|%S|%ls|%hs", u"w", "n", std::u16string(u"x"), std::string("y")), u"w|n|x|y");
  // Narrow text into a wide format is Windows-1252.
  EXPECT_EQ(FormatString(u"%s", "\x80\xE9"), u"\u20AC\u00E9");
  // Wide text into a narrow format: Windows-1252, '?' for the rest.
  EXPECT_EQ(FormatNarrowString("%s", euro + u"\u4E2D"),
            "\x80"
            "5?");
  EXPECT_EQ(FormatString(u"%c%c", u'\u00FC', 'A'), u"\u00FCA");
  EXPECT_EQ(FormatString(u"[%s]", static_cast<const char16_t*>(nullptr)), u"[(null)]");
  // A view is bounded by its size, not by a terminator.
  EXPECT_EQ(FormatString(u"%s", std::u16string_view(u"abcdef", 3)), u"abc");
  // Views with embedded characters past precision.
  EXPECT_EQ(FormatString(u"%.1s", euro), u"\u20AC");
}

TEST(Format, MismatchedAndMissingArgumentsAreSafe) {
  EXPECT_EQ(FormatString(u"%d %d", 1), u"1 0");
  EXPECT_EQ(FormatString(u"%s|", 42), u"42|");
  EXPECT_EQ(FormatString(u"%d", u"text"), u"text");
  EXPECT_EQ(FormatString(u"%f", 2), u"2.000000");
  EXPECT_EQ(FormatString(u"%d", 2.9), u"2");
  EXPECT_EQ(FormatString(u"%*d|%-*d|%.*f", 4, 7, 3, 8, 2, 1.0), u"   7|8  |1.00");
  EXPECT_EQ(FormatString(u"%*d", -3, 1), u"1  ");
  EXPECT_EQ(FormatString(u"a%n b", 5), u"a b");
  EXPECT_EQ(FormatString(u"%y %", 1), u"%y %");
  EXPECT_EQ(FormatString(u"%p", reinterpret_cast<void*>(0xAB)).back(), u'B');
}

TEST(Format, OutputIsBoundedAndTerminated) {
  char16_t buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(Format(buf, u"%s-%d", u"abcdef", 12345), 7u);
  EXPECT_EQ(std::u16string(buf), u"abcdef-");
  // A cut never leaves half a surrogate pair.
  char16_t small[4];
  EXPECT_EQ(Format(small, u"ab%s", u"\U0001F600"), 2u);
  EXPECT_EQ(std::u16string(small), u"ab");
  char one[1] = {'x'};
  EXPECT_EQ(plat::FormatNarrow(one, 1, "%d", 5), 0u);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(plat::FormatNarrow(nullptr, 0, "%d", 5), 0u);
  // Enormous widths are clamped rather than honoured.
  EXPECT_LE(FormatString(u"%999999999d", 1).size(), 4096u);
  EXPECT_LE(FormatString(u"%.999999999f", 1.0).size(), 5000u);
}

// A bounded destination of every size gets the unbounded text cut to fit,
// terminated, and nothing past its end.
template <class... A>
void ExpectEveryCut(std::u16string_view fmt, const A&... a) {
  const std::u16string full = FormatString(fmt, a...);
  const std::string narrowFull = FormatNarrowString(plat::WideToUtf8(fmt), a...);
  for (size_t cap = 0; cap <= full.size() + 1; ++cap) {
    const size_t want = cap == 0 ? 0 : std::min(full.size(), cap - 1);
    std::vector<char16_t> wide(cap + 1, u'#');
    const size_t n = Format(wide.data(), cap, fmt, a...);
    EXPECT_EQ(std::u16string(wide.data(), n), full.substr(0, want)) << "capacity " << cap;
    if (cap > 0) EXPECT_EQ(wide[n], u'\0') << "capacity " << cap;
    EXPECT_EQ(wide[cap], u'#') << "capacity " << cap;
    std::vector<char> narrow(cap + 1, '#');
    const size_t m = plat::FormatNarrow(narrow.data(), cap, plat::WideToUtf8(fmt), a...);
    EXPECT_EQ(std::string(narrow.data(), m), narrowFull.substr(0, want)) << "capacity " << cap;
    EXPECT_EQ(narrow[cap], '#') << "capacity " << cap;
  }
}

TEST(Format, EveryCutOfAFieldIsThePrefix) {
  // Literal runs, padding on either side, zeros, signs, prefixes, text of
  // both widths, plain and parsed conversions, an unknown one.
  ExpectEveryCut(u"Self Test: %s  (Error %d) in Step <%s>", u"FPGA", 419, 7);
  ExpectEveryCut(u"[%8s|%-6d|%05d|%+d|%#x|%.3d|%u]", u"ab", 42, -7, 3, 255, 5, 9u);
  ExpectEveryCut(u"%10.3f|%-8s|%e|%c%%", 3.14159, "narrow", 1e10, u'Z');
  ExpectEveryCut(u"%y % %i%", 1, -2);
}

}  // namespace
