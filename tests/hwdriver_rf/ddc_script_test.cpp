/*
 * Checks the two steps that turn script text into commands: cutting a byte stream into lines, and
 * parsing one line into a command with its hex fields. The parser runs through a table of good and
 * malformed lines. The splitter gets the same text in pieces of several sizes and must give the
 * same lines each time, with Finish called last to hand over an unterminated line.
 */
#include "hwdriver/ddc_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = eDdcScriptCommand;

TEST(DdcScriptLine, Commands) {
  struct Case {
    const char* line;
    K kind;
    uint16_t address, value, mask, expected;
  } cases[] = {
      {"dwr16 10 3412", K::Write, 0x10, 0x3412, 0, 0},
      {"  dwr16\t1f  ffff", K::Write, 0x1F, 0xFFFF, 0, 0},
      {"dcm16 10 00ff 0012", K::Compare, 0x10, 0, 0xFF, 0x12},
      {"dcm16 0x10 0XfF 12", K::Compare, 0x10, 0, 0xFF, 0x12},
      {"dwr16 12345 1", K::Write, 0x2345, 1, 0, 0},  // %hx keeps 16 bits
      {"clearcnt", K::ClearCnt, 0, 0, 0, 0},
      {"readcnt trailing words", K::ReadCnt, 0, 0, 0, 0},
      {"dwr16 10", K::Unknown, 0, 0, 0, 0},     // value missing
      {"dcm16 10 ff", K::Unknown, 0, 0, 0, 0},  // expected value missing
      {"dwr16 zz 1", K::Unknown, 0, 0, 0, 0},
      {"DWR16 10 1", K::Unknown, 0, 0, 0, 0},
      {"dwr16x 10 1", K::Unknown, 0, 0, 0, 0},
      {"; comment", K::Unknown, 0, 0, 0, 0},
      {"", K::Unknown, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const sDDC_SCRIPT_LINE r = DDC_ParseScriptLine(c.line);
    EXPECT_EQ(r.eCommand, c.kind) << c.line;
    // The number fields are checked just for recognised commands; an Unknown line promises nothing
    // about them.
    if (r.eCommand == c.kind && c.kind != K::Unknown) {
      EXPECT_EQ(r.usAddress, c.address) << c.line;
      EXPECT_EQ(r.usValue, c.value) << c.line;
      EXPECT_EQ(r.usMask, c.mask) << c.line;
      EXPECT_EQ(r.usExpected, c.expected) << c.line;
    }
  }
}

std::vector<std::string> Split(const std::string& text, size_t chunk) {
  CDdcScriptLineSplitter s;
  std::vector<std::string> lines;
  auto add = [&](std::string_view l) { lines.emplace_back(l); };
  for (size_t i = 0; i < text.size(); i += chunk)
    s.Feed(text.data() + i, std::min(chunk, text.size() - i), add);
  s.Finish(add);
  return lines;
}

TEST(DdcScriptLine, SplitterKeepsLineNumbersAndCutsLongLines) {
  // The empty second line must survive, or later line numbers would shift. The 40 characters are
  // cut to 29 and the rest is dropped, not passed on as another line.
  const std::string text = "dwr16 1 2\r\n\r\n" + std::string(40, 'x') + "\nlast";
  const std::vector<std::string> expected = {"dwr16 1 2", "", std::string(29, 'x'), "last"};
  // With pieces of one byte, "\r" and "\n" arrive in separate calls, so the splitter has to carry
  // its state from one Feed to the next.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{512}}) {
    EXPECT_EQ(Split(text, chunk), expected) << "chunk " << chunk;
  }
  EXPECT_TRUE(Split("", 4).empty());
  // A carriage return inside a line is kept; the one right before the newline is removed.
  EXPECT_EQ(Split("a\rb\n", 1), std::vector<std::string>{"a\rb"});
}

}  // namespace
