// Help and bad usage of the subcommands: --help prints the usage and exits
// 0, a malformed command line exits 2 with a message on stderr.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

TEST(ToolUsage, HelpOnEachSubcommand) {
  for (const char* name : {"ini", "params", "reg", "image", "fpga", "rf"}) {
    SCOPED_TRACE(name);
    for (const char* flag : {"--help", "-h"}) {
      const ToolResult r = RunTool({name, flag});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind(std::string("usage: ulmix ") + name, 0), 0u) << r.out;
    }
  }
  const ToolResult overview = RunTool({"--help"});
  EXPECT_EQ(overview.status, 0);
  for (const char* name : {"ini", "params", "reg", "image", "fpga", "rf"})
    EXPECT_NE(overview.out.find(std::string("  ") + name + " "), std::string::npos) << name;
}

TEST(ToolUsage, BadUsageExitsTwo) {
  TempDir dir;
  const std::string root = dir / "device";
  // Without a command the overview is the error message.
  const ToolResult bare = RunTool({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("usage: ulmix COMMAND"), std::string::npos) << bare.err;

  const std::vector<std::vector<std::string>> cases = {
      {"frobnicate"},
      {"ini"},
      {"ini", "bogus"},
      {"ini", "read"},
      {"ini", "read", "a", "b"},
      {"ini", "read", "a.ini", "--strict"},
      {"ini", "normalize", "a.ini"},
      {"ini", "get", "a.ini", "S"},
      {"reg", "--root", root},
      {"reg", "--root", root, "bogus"},
      {"reg", "--root", root, "query"},
      {"reg", "--root", root, "add"},
      {"reg", "--root", root, "set", "K", "N"},
      {"reg", "--root", root, "import"},
      {"reg", "--root", root, "export", "A", "B"},
      {"image", "--root", root, "extra"},
      {"image", "--root", root, "--fast"},
      {"fpga"},
      {"fpga", "info"},
      {"fpga", "show", "x.bit"},
      {"rf", "plan", "--revision", "0", "--band", "1"},
      {"rf", "plan", "--revision", "16", "--band", "1", "--freq", "1e9"},
      {"rf", "plan", "--revision", "1.5", "--band", "1", "--freq", "1e9"},
      {"rf", "plan", "--revision", "0", "--band", "1", "--freq", "1GHz"},
      {"rf", "tune", "--revision", "0", "--band", "1", "--freq", "1e9"},
  };
  for (const auto& args : cases) {
    std::string trace;
    for (const auto& a : args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
}  // namespace tooltest
