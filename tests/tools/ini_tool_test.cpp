// `ulmix ini read | normalize | get` on small host files.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// Blanks, inline comments, quoted "=" and ";", a tab and a backslash inside
// a value, an empty value, a header with blanks and trailing text.
constexpr const char* kSample =
    "top=1\n"
    "[S]\n"
    "  Key = Value ; note\n"
    "q=\"C:=x;y\"\n"
    "t=\"a\tb\\c\"\n"
    "raw=\n"
    "abc\n"
    "[ sp ]x\n"
    "b=ON\n"
    "i=12ab\n"
    "f=2.5e1\n"
    "lower=on\n";

// Each line holds section, key, value and a flag that is 1 for a quoted value. Inside a value a
// tab prints as \t and a backslash as \\, so the tab between fields stays unambiguous. The
// sample's "abc" has no equals sign and yields no line, and the header "[ sp ]x" keeps its inner
// blanks but loses the x.
TEST(IniTool, ReadPrintsOneTabSeparatedLinePerKeyWithEscapes) {
  TempDir dir;
  // 5 + 300 = 305 characters before the line end. Reading stops at this line, so b=2 after it is
  // not printed, yet a=1 is kept and the status is still 0.
  const std::string longLine = "long=" + std::string(300, 'x') + "\n";
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  } cases[] = {
      {"sample", kSample,
       "\ttop\t1\t0\n"
       "S\tKey\tValue\t0\n"
       "S\tq\tC:=x;y\t1\n"
       "S\tt\ta\\tb\\\\c\t1\n"
       "S\traw\t\t0\n"
       " sp \tb\tON\t0\n"
       " sp \ti\t12ab\t0\n"
       " sp \tf\t2.5e1\t0\n"
       " sp \tlower\ton\t0\n"},
      {"CR LF line ends", "[A]\r\nk = v\r\n", "A\tk\tv\t0\n"},
      {"a line too long ends the reading", "a=1\n" + longLine + "b=2\n", "\ta\t1\t0\n"},
      {"a lone leading quote is removed, not quoted", "v=\"abc\n", "\tv\tabc\t0\n"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "in.ini", c.content);
    const ToolResult r = RunTool({"ini", "read", dir / "in.ini"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(IniTool, ReadOfAnUnreadableFileFailsNamingIt) {
  TempDir dir;
  // A folder is a separate case from a missing file: on Linux it can be opened for reading, and
  // the error comes only with the first read.
  std::filesystem::create_directories(dir.Path() / "folder.ini");
  for (const std::string& path : {dir / "missing.ini", dir / "folder.ini"}) {
    SCOPED_TRACE(path);
    const ToolResult r = RunTool({"ini", "read", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  }
}

// Keys before any header come first, then sections in byte order: blank, B, S, b. Upper and lower
// case differ, so [b] and [B] stay two sections. Values that were quoted keep their quotes, and
// the tab inside t is written as it is, not escaped as in read.
TEST(IniTool, NormalizeSortsDropsCommentsAndKeepsQuotes) {
  TempDir dir;
  WriteFile(dir / "in.ini", std::string(kSample) + "; a comment\n[b]\nz=1\n[B]\ny = \"a=b\"\n");
  const ToolResult r = RunTool({"ini", "normalize", dir / "in.ini", dir / "out.ini"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.ini"),
            "top=1\n"
            "[ sp ]\nb=ON\nf=2.5e1\ni=12ab\nlower=on\n"
            "[B]\ny=\"a=b\"\n"
            "[S]\nKey=Value\nq=\"C:=x;y\"\nraw=\nt=\"a\tb\\c\"\n"
            "[b]\nz=1\n");
  // The normalised file is a fixed point.
  ASSERT_EQ(RunTool({"ini", "normalize", dir / "out.ini", dir / "again.ini"}).status, 0);
  // Normalizing a normalized file must give the same bytes, so the order and the quoting written
  // have to survive being read back.
  EXPECT_EQ(ReadFile(dir / "again.ini"), ReadFile(dir / "out.ini"));
}

TEST(IniTool, NormalizeFailures) {
  TempDir dir;
  WriteFile(dir / "in.ini", "a=1\n");
  const ToolResult missing = RunTool({"ini", "normalize", dir / "none.ini", dir / "out.ini"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(dir / "none.ini"), std::string::npos) << missing.err;
  // The parent folders do not exist, and normalize is expected to fail rather than create them.
  const ToolResult unwritable = RunTool({"ini", "normalize", dir / "in.ini", dir / "no/such/dir/out.ini"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

// Status 1 means the key was not found and no default applies, status 2 that the options or the
// default are invalid. A stored value wins over the default even when it converts poorly: raw is
// empty and gives 0 rather than 7, and lower=on gives false although the default is true, since ON
// is the spelling that counts. Stored numbers are read as far as they go, 12ab as 12, while a
// default must be a whole number text, so 7x is refused. A missing key with --bool gives false,
// not status 1.
TEST(IniTool, GetReadsEachTypeAndDefaults) {
  TempDir dir;
  WriteFile(dir / "in.ini", kSample);
  struct Case {
    std::vector<std::string> args;  // SECTION KEY [options]
    int status;
    std::string out;
  } cases[] = {
      {{"S", "Key"}, 0, "Value\n"},
      {{"S", "q"}, 0, "C:=x;y\n"},
      {{"", "top"}, 0, "1\n"},
      {{"_$Empty$_", "top"}, 0, "1\n"},
      {{"s", "Key"}, 1, ""},  // sections are case-sensitive
      {{"S", "none"}, 1, ""},
      {{"S", "none", "--default", "zz"}, 0, "zz\n"},
      {{"S", "raw", "--default", "zz"}, 0, "\n"},  // present but empty: no default
      {{" sp ", "b", "--bool"}, 0, "true\n"},
      {{" sp ", "lower", "--bool", "--default", "true"}, 0, "false\n"},
      {{" sp ", "none", "--bool"}, 0, "false\n"},
      {{" sp ", "none", "--bool", "--default", "ON"}, 0, "true\n"},
      {{" sp ", "i", "--int"}, 0, "12\n"},
      {{"S", "raw", "--int", "--default", "7"}, 0, "0\n"},
      {{"S", "none", "--int", "--default", "7"}, 0, "7\n"},
      {{" sp ", "f", "--float"}, 0, "25\n"},
      {{" sp ", "f", "--double"}, 0, "25\n"},
      {{"S", "none", "--double", "--default", "1.25"}, 0, "1.25\n"},
      {{"S", "Key", "--int", "--bool"}, 2, ""},
      {{"S", "Key", "--hex"}, 2, ""},
      {{"S", "none", "--int", "--default", "abc"}, 2, ""},  // not silently 0
      {{"S", "none", "--int", "--default", "7x"}, 2, ""},
      {{"S", "none", "--double", "--default", "1,5"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"ini", "get", dir / "in.ini"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const auto& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // A failure must say something on the error output, since standard output is empty in those
    // cases.
    if (c.status != 0) EXPECT_NE(r.err, "");
  }
}

}  // namespace
}  // namespace tooltest
