// `ulmix reg`: query format, changes, and the .reg round trip.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// Runs the registry verbs as separate commands on one root per test, so whatever one run changes
// must be stored for the next to see. Reg() puts the verb and the root in front of the arguments.
// Steps within a test build on each other, while gtest makes a new fixture, and so an empty root,
// for each test. The export test also imports into a second root, where it calls RunTool directly.
class RegTool : public ::testing::Test {
 protected:
  ToolResult Reg(std::vector<std::string> args) {
    args.insert(args.begin(), {"reg", "--root", root_.Path().string()});
    return RunTool(args);
  }
  TempDir root_;
};

// Sizes count two bytes per character without a terminator: "now text" has 8 characters and shows
// 16. Values are listed by name, not in the order they were set, and lookups ignore case. A tab or
// backslash in the data is printed escaped, so it cannot be taken for a column break.
TEST_F(RegTool, ChangesShowInQueryAsNameTypeSizeData) {
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out;
  } steps[] = {
      {{"query", "Soft\\Unit"}, 1, ""},
      {{"set", "Soft\\Unit", "Name", "--sz", "x"}, 1, ""},  // set never creates a key
      {{"add", "Soft\\Unit"}, 0, ""},
      {{"set", "Soft\\Unit", "Name", "--sz", "a\tb\\c"}, 0, ""},
      {{"set", "Soft\\Unit", "Count", "--dword", "0x10"}, 0, ""},
      {{"set", "Soft\\Unit", "Max", "--dword", "4294967295"}, 0, ""},
      {{"set", "Soft\\Unit", "Empty", "--sz", ""}, 0, ""},
      {{"query", "soft\\UNIT"},
       0,
       "Count\tREG_DWORD\t4\t16\nEmpty\tREG_SZ\t0\t\nMax\tREG_DWORD\t4\t4294967295\nName\tREG_"
       "SZ\t10\ta\\tb\\\\c\n"},
      {{"query", "Soft\\Unit", "count"}, 0, "Count\tREG_DWORD\t4\t16\n"},
      {{"set", "Soft\\Unit", "Count", "--sz", "now text"}, 0, ""},
      {{"query", "Soft\\Unit", "Count"}, 0, "Count\tREG_SZ\t16\tnow text\n"},
      {{"delete", "Soft\\Unit", "Count"}, 0, ""},
      {{"query", "Soft\\Unit", "Count"}, 1, ""},
      {{"delete", "Soft\\Unit", "Count"}, 1, ""},
      {{"set", "Soft\\Unit", "N", "--dword", "-1"}, 2, ""},
      {{"set", "Soft\\Unit", "N", "--dword", "0x100000000"}, 2, ""},
      {{"set", "Soft\\Unit", "N", "--dword", "12x"}, 2, ""},
      {{"set", "Soft\\Unit", "N", "--sz", "a", "--dword", "1"}, 2, ""},
      {{"delete", "Soft\\Unit"}, 0, ""},
      {{"query", "Soft\\Unit"}, 1, ""},
  };
  for (const auto& s : steps) {
    std::string trace;
    // Brackets keep an empty argument visible in the trace, as in [--sz][].
    for (const auto& a : s.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const ToolResult r = Reg(s.args);
    EXPECT_EQ(r.status, s.status) << r.err;
    EXPECT_EQ(r.out, s.out);
    if (s.status != 0) EXPECT_NE(r.err, "");
  }
}

TEST_F(RegTool, ExportImportsBackIntoAnEmptyRegistry) {
  ASSERT_EQ(Reg({"add", "A\\B"}).status, 0);
  ASSERT_EQ(Reg({"set", "A\\B", "Text", "--sz", "quote \" back\\slash \xc3\xa9"}).status, 0);
  ASSERT_EQ(Reg({"set", "A\\B", "Num", "--dword", "0xDEADBEEF"}).status, 0);
  // A key without values must survive the round trip too, so the export has to write its header
  // even with nothing below it.
  ASSERT_EQ(Reg({"add", "A\\C"}).status, 0);
  const ToolResult exported = Reg({"export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << exported.out;
  EXPECT_NE(exported.out.find("[HKEY_LOCAL_MACHINE\\A\\C]"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("\"Num\"=dword:deadbeef"), std::string::npos) << exported.out;
  const ToolResult queried = Reg({"query", "A\\B"});

  TempDir other;
  WriteFile(other / "all.reg", exported.out);
  // This directory does not exist yet; the import has to work on such a root.
  const auto otherRoot = other.Path() / "device";
  ASSERT_EQ(RunTool({"reg", "--root", otherRoot.string(), "import", other / "all.reg"}).status, 0);
  EXPECT_EQ(RunTool({"reg", "--root", otherRoot.string(), "query", "A\\B"}).out, queried.out);
  EXPECT_EQ(RunTool({"reg", "--root", otherRoot.string(), "query", "A\\C"}).status, 0);
  // Comparing the whole text also catches a change in key order or escaping that the queries would
  // miss.
  EXPECT_EQ(RunTool({"reg", "--root", otherRoot.string(), "export"}).out, exported.out);
  // Export of one key holds only that key.
  const ToolResult one = Reg({"export", "A\\C"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.find("A\\B]"), std::string::npos) << one.out;
}

TEST_F(RegTool, ImportSyntaxErrorNamesFileAndLineAndChangesNothing) {
  TempDir dir;
  WriteFile(dir / "bad.reg",
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Good]\n\"a\"=dword:00000001\n"
            "\"b\"=dword:zz\n");
  const ToolResult r = Reg({"import", dir / "bad.reg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir / "bad.reg"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
  EXPECT_EQ(Reg({"query", "Good"}).status, 1);  // all or nothing
  EXPECT_EQ(Reg({"import", dir / "missing.reg"}).status, 1);
}

}  // namespace
}  // namespace tooltest
