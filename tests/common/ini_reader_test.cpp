// The INI syntax: which lines give which callbacks, and how reading ends.
#include "common/ini_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/device_root_test.h"
#include "tests/support/utf16le.h"

namespace {

struct Call {
  std::string section, key, value;
  bool quoted;
  bool operator==(const Call& o) const {
    return section == o.section && key == o.key && value == o.value && quoted == o.quoted;
  }
};
// Lets a failed comparison print the calls readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "[" << c.section << "] '" << c.key << "' = '" << c.value << "' q" << c.quoted;
}

struct Recorder {
  std::vector<Call> calls;
  int stopAfter = 0;  // 0: never
};

// Converts the texts to UTF-8 so that tests can compare them with plain byte strings. A nonzero
// return stops the reader: with stopAfter 1 that is after the first call, with 0 never.
int Record(const char16_t* s, const char16_t* k, const char16_t* v, const bool* q, void* user) {
  auto* r = static_cast<Recorder*>(user);
  r->calls.push_back({plat::WideToUtf8(s), plat::WideToUtf8(k), plat::WideToUtf8(v), *q});
  return r->stopAfter != 0 && static_cast<int>(r->calls.size()) >= r->stopAfter;
}

// Returns the calls made before reading ended, for whatever reason; pass result to see the
// reader's return code too.
std::vector<Call> ReadText(const std::string& text, int lineBufferSize = 256, int* result = nullptr) {
  CIniMemorySource source(text.data(), text.size());
  Recorder r;
  const int rc = COMMON_IniReadQuotedFrom(source, &Record, lineBufferSize, &r);
  if (result) *result = rc;
  return r.calls;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<Call> expected;
};

class IniLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(IniLineTable, GivesTheseCallbacks) {
  const LineCase& c = GetParam();
  // Compares the whole list, so an extra, missing or reordered call fails as well as a wrong text.
  EXPECT_EQ(ReadText(c.text), c.expected) << c.text;
}

const std::string kSect = "\xA7";         // the section sign in the code page
const std::string kSectOut = "\xC2\xA7";  // and in the UTF-8 of the results

// Several rows turn on masking: an "=" inside double quotes becomes the section sign, "e" and the
// section sign, so that it does not split the line. Only a quoted value is turned back, which is
// why a key keeps the mask and a literal mask in a quoted value reads as "=". The row with a NUL
// gives its length, 12, since a string built from the literal alone would end at the NUL. Case
// names become test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniLineTable,
    ::testing::Values(
        LineCase{"blanks_and_inline_comment", "  Key = Value ; note\n", {{"", "Key", "Value", false}}},
        LineCase{"quoted_keeps_equals_and_semicolon", "k=\"C:=x;y\"\n", {{"", "k", "C:=x;y", true}}},
        LineCase{"second_equals_loses_the_rest", "a=b=c\n", {{"", "a", "b", false}}},
        LineCase{"trailing_equals_gives_empty_value", "a=\n", {{"", "a", "", false}}},
        LineCase{"no_equals_gives_nothing", "abc\n", {}}, LineCase{"only_equals_gives_nothing", "===\n", {}},
        LineCase{"leading_equals_are_skipped", "==key=value\n", {{"", "key", "value", false}}},
        LineCase{"equals_runs_are_one_separator", "a == b\n", {{"", "a", "b", false}}},
        LineCase{"section_name_keeps_blanks", "[ My Sect ]\nx=1\n", {{" My Sect ", "x", "1", false}}},
        LineCase{"text_after_bracket_ignored", "[S]trailing=junk\nx=1\n", {{"S", "x", "1", false}}},
        LineCase{"bracket_without_close_is_no_header", "[word\n[word=v\n", {{"", "[word", "v", false}}},
        LineCase{"key_before_header_has_empty_section",
                 "a=1\n[S]\nb=2\n",
                 {{"", "a", "1", false}, {"S", "b", "2", false}}},
        LineCase{"empty_header_is_empty_section", "[S]\n[]\nb=2\n", {{"", "b", "2", false}}},
        LineCase{"lone_leading_quote_removed_not_quoted", "k=\"abc\n", {{"", "k", "abc", false}}},
        LineCase{"comment_and_blank_lines", "; a=b\n\n \t \nk=v\n", {{"", "k", "v", false}}},
        LineCase{"crlf_reads_like_lf",
                 "[S]\r\nk = v\r\nq=\"x\"\r\n",
                 {{"S", "k", "v", false}, {"S", "q", "x", true}}},
        LineCase{"last_line_without_lf", "a=1\nb=2", {{"", "a", "1", false}, {"", "b", "2", false}}},
        LineCase{"case_is_kept", "[Sec]\nKeY=VaLuE\n", {{"Sec", "KeY", "VaLuE", false}}},
        LineCase{"quoted_blanks_kept", "k=\"  a b  \"\n", {{"", "k", "  a b  ", true}}},
        LineCase{"quoted_stretch_in_key_stays_masked",
                 "\"a=b\"=c\n",
                 {{"", "\"a" + kSectOut + "e" + kSectOut + "b\"", "c", false}}},
        LineCase{"literal_mask_in_quoted_value_unmasked",
                 "k=\"x" + kSect + "e" + kSect + "y\"\n",
                 {{"", "k", "x=y", true}}},
        LineCase{"literal_mask_in_plain_value_kept",
                 "k=x" + kSect + "s" + kSect + "y\n",
                 {{"", "k", "x" + kSectOut + "s" + kSectOut + "y", false}}},
        LineCase{"code_page_converted", "k=\x80 \xE4\n", {{"", "k", "\xE2\x82\xAC \xC3\xA4", false}}},
        LineCase{"quote_then_comment", "k=\"a;b\" ; note\n", {{"", "k", "a;b", true}}},
        LineCase{"nul_byte_ends_the_line",
                 std::string("k=ab\0cd\nz=1\n", 12),
                 {{"", "k", "ab", false}, {"", "z", "1", false}}},
        // As a PC editor saves UTF-8: the byte order mark first. The first
        // header is still a header, and the text is read as UTF-8 (a
        // broken sequence as U+FFFD), masks included.
        LineCase{"utf8_with_byte_order_mark",
                 "\xEF\xBB\xBF[Sec]\r\nname=Wert \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80\r\nbad=\xE4x\r\n"
                 "q=\"a=\xC2\xA7;b\"\r\n",
                 {{"Sec", "name", "Wert \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", false},
                  {"Sec", "bad", "\xEF\xBF\xBDx", false},
                  {"Sec", "q", "a=\xC2\xA7;b", true}}},
        // A literal mask after characters of several bytes is found too.
        LineCase{"utf8_literal_mask_after_wide_characters",
                 "\xEF\xBB\xBFk=\"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" + kSectOut + "e" +
                     kSectOut + "\"\n",
                 {{"", "k", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC=", true}}},
        LineCase{"byte_order_mark_alone", "\xEF\xBB\xBF", {}},
        // Without the mark at the very start the bytes are the code page's.
        LineCase{"utf8_without_mark_is_code_page",
                 "[S]\nk=\xC3\xA4\n\xEF\xBB\xBF[T]\nj=1\n",
                 {{"S", "k", "\xC3\x83\xC2\xA4", false}, {"S", "j", "1", false}}}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(IniReader, LineLongerThanBufferEndsReadingAndStillReturnsOne) {
  // The middle line is 2 + 298 = 300 bytes. Reading ends there, so c=3 is not reported although it
  // would fit, and the result is still 1: callers cannot tell such a stop from a complete read.
  const std::string text = "a=1\n" + std::string("b=") + std::string(298, 'x') + "\nc=3\n";
  int rc = 0;
  EXPECT_EQ(ReadText(text, 256, &rc), (std::vector<Call>{{"", "a", "1", false}}));
  EXPECT_EQ(rc, 1);
}

TEST(IniReader, LineLimitIsBufferSizeMinusOne) {
  // 255 bytes fit a 256-byte buffer, 256 bytes do not; also across block borders.
  const std::string fits = "k=" + std::string(253, 'v');
  // 2 + 254 = 256 bytes, one more than the limit; the line above has 255.
  const std::string tooLong = "k=" + std::string(254, 'v');
  // Each length is tried with and without a line feed, because the line feed does not count
  // towards the limit and the end of the input must apply the same limit.
  EXPECT_EQ(ReadText(fits + "\n").size(), 1u);
  EXPECT_EQ(ReadText(fits).size(), 1u);
  EXPECT_TRUE(ReadText(tooLong + "\n").empty());
  EXPECT_TRUE(ReadText(tooLong).empty());

  std::string big;
  while (big.size() < 200000) big += "key" + std::to_string(big.size()) + "=" + std::string(200, 'v') + "\n";
  // Every line here is well under 255 bytes, so a lost line can only come from the joining of
  // blocks. The count of line feeds is the number of calls due.
  size_t lines = 0;
  for (char c : big) lines += c == '\n';
  EXPECT_EQ(ReadText(big).size(), lines);
}

using ulmix_test::Utf16Le;

// Hands its bytes out 1 to 7 at a time, as a slow source might.
class TrickleSource final : public CIniByteSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Read(char* buffer, uint32_t size, uint32_t* got) override {
    // The size cycles through 1 to 7, limited by the reader's buffer and by what is left. Once all
    // bytes are out, n is 0 and the call still returns true: end of input is a successful read of
    // nothing.
    const size_t n = std::min<size_t>({size, 1 + calls_++ % 7, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    *got = static_cast<uint32_t>(n);
    return true;
  }

 private:
  std::string bytes_;
  size_t pos_ = 0, calls_ = 0;
};

// A UTF-16 file (Notepad's "Unicode", PowerShell's redirection) reads as its
// text: the same calls as the file saved as UTF-8, wherever the reads and
// the reader's blocks cut it. Line lengths count the UTF-8 bytes.
TEST(IniReader, Utf16FileReadsAsItsText) {
  // The last character of the name lies outside the basic plane, so in UTF-16 it is a surrogate
  // pair that must be joined into one four-byte UTF-8 sequence.
  EXPECT_EQ(ReadText("\xFF\xFE" + Utf16Le("[Sec]\r\nname=Wert \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"
                                          "q=\"a=\xC2\xA7;b\"\r\n")),
            (std::vector<Call>{{"Sec", "name", "Wert \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", false},
                               {"Sec", "q", "a=\xC2\xA7;b", true}}));
  // Unpaired surrogates read as U+FFFD; an odd last byte is no character.
  const std::string broken = "\xFF\xFE" + Utf16Le("k=a") + std::string("\x00\xD8", 2) + Utf16Le("b") +
                             std::string("\x00\xDC", 2) + Utf16Le("\nz=1") + "x";
  // The bytes 00 D8 and 00 DC are the lone surrogates D800 and DC00 in little-endian order; each
  // becomes EF BF BD, and the characters next to them survive. The expected string is split before
  // "b" because the compiler would otherwise read that letter as part of the hex escape.
  EXPECT_EQ(ReadText(broken), (std::vector<Call>{{"", "k",
                                                  "a\xEF\xBF\xBD"
                                                  "b\xEF\xBF\xBD",
                                                  false},
                                                 {"", "z", "1", false}}));

  std::string big;
  // The padding of 0 to 199 bytes varies the line lengths, so block borders fall at many different
  // points within characters. The longest line is 6 + 9 + 199 = 214 bytes without its line end,
  // which keeps the limit out of this check.
  for (int i = 0; i < 6000; ++i)
    big += "k" + std::to_string(i) + "=\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80" + std::string(i % 200, 'v') +
           "\r\n";
  const std::vector<Call> asUtf8 = ReadText("\xEF\xBB\xBF" + big);
  // Makes sure the reference is complete; otherwise two readings cut short at the same place would
  // compare equal.
  ASSERT_EQ(asUtf8.size(), 6000u);
  EXPECT_EQ(ReadText("\xFF\xFE" + Utf16Le(big)), asUtf8);
  // The odd sizes split two-byte units and surrogate pairs between reads, so the reader has to
  // carry the remainder over.
  TrickleSource trickle("\xFF\xFE" + Utf16Le(big));
  Recorder r;
  EXPECT_EQ(COMMON_IniReadQuotedFrom(trickle, &Record, 256, &r), 1);
  EXPECT_EQ(r.calls, asUtf8);

  std::string euros80, euros90;
  for (int i = 0; i < 80; ++i) euros80 += "\xE2\x82\xAC";
  // The first 30 bytes are ten more euro signs of three bytes each, 90 in all.
  euros90 = euros80 + std::string(euros80, 0, 30);
  // 2 + 80 * 3 = 242 bytes fit, so both lines are reported.
  EXPECT_EQ(ReadText("\xFF\xFE" + Utf16Le("a=" + euros80 + "\nb=1\n")).size(), 2u);       // 242 bytes
  // 2 + 90 * 3 = 272 bytes do not fit, though the same line takes just 184 bytes in UTF-16: the
  // limit applies after conversion. Only a=1 is reported.
  EXPECT_EQ(ReadText("\xFF\xFE" + Utf16Le("a=1\nb=" + euros90 + "\nc=1\n")).size(), 1u);  // 272 bytes
}

TEST(IniReader, NonzeroCallbackResultEndsAfterThatCall) {
  CIniMemorySource source("a=1\nb=2\nc=3\n", 12);
  Recorder r;
  r.stopAfter = 1;
  // A stop asked for by the callback is no failure, so the result is 1 as after a full read.
  EXPECT_EQ(COMMON_IniReadQuotedFrom(source, &Record, 256, &r), 1);
  EXPECT_EQ(r.calls.size(), 1u);
}

TEST(IniReader, NullCallbackAndEmptyInput) {
  CIniMemorySource source("a=1\n", 4);
  // Without a callback the result is 0, whereas an empty input below is a normal read that gives 1
  // and no calls.
  EXPECT_EQ(COMMON_IniReadQuotedFrom(source, nullptr, 256, nullptr), 0);
  int rc = 0;
  EXPECT_TRUE(ReadText("", 256, &rc).empty());
  EXPECT_EQ(rc, 1);
}

class IniReaderFile : public ulmix_test::DeviceRootTest {};

// The callback form of COMMON_IniRead has no quoted flag. It returns 0 so that reading goes on to
// the end.
int CountPlain(const char16_t*, const char16_t* k, const char16_t* v, void* user) {
  auto* out = static_cast<std::vector<std::string>*>(user);
  out->push_back(plat::WideToUtf8(k) + "=" + plat::WideToUtf8(v));
  return 0;
}

TEST_F(IniReaderFile, ReadsInstrumentFilesAndFailsOnMissingOnes) {
  WriteFile(u"\\Windows\\Test.ini", "[S]\r\nk=\"v=1\"\r\n");
  std::vector<std::string> got;
  // The file system is case-insensitive, so the instrument's mixed spellings work.
  EXPECT_EQ(COMMON_IniRead(u"\\windows\\TEST.ini", &CountPlain, 256, &got), 1);
  // The value arrives without its quotes, and its "=" has been restored.
  EXPECT_EQ(got, (std::vector<std::string>{"k=v=1"}));

  // Emptied so that the check at the end shows that none of the failing calls reached the
  // callback.
  got.clear();
  EXPECT_EQ(COMMON_IniRead(u"\\Windows\\Missing.ini", &CountPlain, 256, &got), 0);
  EXPECT_EQ(COMMON_IniRead(nullptr, &CountPlain, 256, &got), 0);
  // The file exists here, so the 0 comes from the null callback alone.
  EXPECT_EQ(COMMON_IniRead(u"\\Windows\\Test.ini", nullptr, 256, &got), 0);
  Recorder r;
  EXPECT_EQ(COMMON_IniReadQuoted(u"\\Windows\\Missing.ini", &Record, 256, &r), 0);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(r.calls.empty());
}

}  // namespace
