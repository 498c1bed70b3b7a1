// Help and bad usage of the subcommands: --help prints the usage and exits
// 0, a malformed command line exits 2 with a message on stderr.
#include <gtest/gtest.h>

#include <regex>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// rfind with position 0 can only match at the very start, so stdout has to begin with the usage
// line of that subcommand, not just contain it somewhere.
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
  // The two spaces before the name and the one after it tie the match to a whole word in the
  // command list, so "reg" is not found inside a longer word.
  for (const char* name : {"ini", "params", "reg", "image", "fpga", "rf"})
    EXPECT_NE(overview.out.find(std::string("  ") + name + " "), std::string::npos) << name;
}

TEST(ToolUsage, VersionNamesTheCommit) {
  const ToolResult r = RunTool({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A build from a git clone names its commit; one from an archive says so.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("ulmix version [0-9.]+ \\(commit ([0-9a-f]{12}(, with local "
                                                 "changes)?|unknown)\\)\n")))
      << r.out;
}

// As with git: `ulmix help VERB` is `ulmix VERB --help`, the tool's own
// options go before the verb, and every verb's help ends with its exit
// statuses.
TEST(ToolUsage, GitStyleHelpAndGlobalOptions) {
  const ToolResult overview = RunTool({"help"});
  EXPECT_EQ(overview.status, 0);
  std::vector<std::string> verbs;
  const std::regex row("  ([a-z]+) +[a-z].*");
  bool inCommands = false;
  for (const std::string& line : Lines(overview.out)) {
    if (line == "commands:") inCommands = true;
    std::smatch m;
    if (inCommands && std::regex_match(line, m, row)) verbs.push_back(m[1]);
  }
  EXPECT_GE(verbs.size(), 15u) << overview.out;
  for (const std::string& verb : verbs) {
    SCOPED_TRACE(verb);
    const ToolResult help = RunTool({"help", verb});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, RunTool({verb, "--help"}).out);
    EXPECT_EQ(help.out.rfind("usage: ulmix " + verb, 0), 0u) << help.out;
    EXPECT_TRUE(std::regex_search(help.out, std::regex("\nExit status: .*\\b0\\b.*"))) << help.out;
  }
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"help", "frobnicate"}, {"help", "ini", "reg"}, {"--frobnicate", "ini"}, {"--root"}}) {
    const ToolResult r = RunTool(bad);
    EXPECT_EQ(r.status, 2) << bad[0];
    EXPECT_EQ(r.err.rfind("ulmix: ", 0), 0u) << r.err;
  }

  TempDir dir;
  const std::string root = dir / "device";
  const ToolResult before = RunTool({"--root", root, "image"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "device" / "fs")) << before.err;
  // The factory registry of the device laid out above.
  const ToolResult joined = RunTool({"--root=" + root, "reg", "query", "_WINCE_Platform"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  // "--" ends the options, as with git: an option after it is an argument,
  // and the message says where options go.
  const ToolResult ended = RunTool({"run", "--root", root, "--", "--console"});
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(
      ended.err.rfind("ulmix run: unexpected argument --console (after \"--\" every word is an argument", 0),
      0u)
      << ended.err;
  const ToolResult both = RunTool({"--root", root, "image", "--root", root});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err.rfind("ulmix image: --root is given both before and after the command", 0), 0u)
      << both.err;
}

TEST(ToolUsage, BadUsageExitsTwo) {
  TempDir dir;
  const std::string root = dir / "device";
  // Without a command the overview is the error message.
  const ToolResult bare = RunTool({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("usage: ulmix [--version] [--help] [--root DIR] COMMAND"), std::string::npos)
      << bare.err;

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

// One parser for every subcommand: the same mistake reads the same wherever
// it is made, and nothing runs (no device is laid out) before it is caught.
TEST(ToolUsage, SameMistakeSameMessage) {
  TempDir dir;
  const std::string root = dir / "device";
  struct Case {
    std::vector<std::string> args;
    // The expected start of the first stderr line, not necessarily the whole line.
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"image", "--root"}, "ulmix image: --root needs a value"},
      {{"hw", "show", "--root"}, "ulmix hw: --root needs a value"},
      {{"eeprom", "show", "--root"}, "ulmix eeprom: --root needs a value"},
      {{"store", "events", "list", "--root"}, "ulmix store: --root needs a value"},
      {{"run", "--root"}, "ulmix run: --root needs a value"},
      // The next word is another option, not the value.
      {{"image", "--root", "--force"}, "ulmix image: --root needs a value"},
      {{"rf", "plan", "--revision", "0", "--band", "1", "--freq"}, "ulmix rf: --freq needs a value"},
      {{"image", "--root", root, "--fast"}, "ulmix image: unknown option --fast"},
      {{"fpga", "info", "x.bit", "--fast"}, "ulmix fpga: unknown option --fast"},
      {{"run", "--root", root, "--fast=1"}, "ulmix run: unknown option --fast"},
      {{"image", "--root", root, "--force=yes"}, "ulmix image: --force takes no value"},
      {{"run", "--root", root, "--console=1"}, "ulmix run: --console takes no value"},
      {{"image", "--root", root, "--root", root}, "ulmix image: --root is given twice"},
      {{"ini", "get", "a.ini", "S", "K", "--int", "--int"}, "ulmix ini: --int is given twice"},
      // Declared by the command, but not for this subcommand.
      {{"ini", "read", "a.ini", "--int"}, "ulmix ini: unknown option --int"},
      {{"reg", "--root", root, "query", "K", "--sz", "x"}, "ulmix reg: unknown option --sz"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The comparison cuts the line to the length of the expected message, so further text after it
    // is accepted. The empty check keeps front() away from an empty vector; with no stderr at all,
    // "" is compared and the row fails.
    EXPECT_EQ(Lines(r.err).empty() ? "" : Lines(r.err).front().substr(0, c.message.size()), c.message)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The rows that pass root share this one path, and the test itself does not create it. A single
  // check after the loop therefore shows that none of those runs laid out a device there.
  EXPECT_FALSE(std::filesystem::exists(root));
}

// "=" joins a value that looks like an option; "--" ends the options.
TEST(ToolUsage, ValueForms) {
  TempDir dir;
  WriteFile(dir.Path() / "a.ini", "[S]\nK=v\n");
  const std::string file = dir / "a.ini";
  // Section S has no key "Missing", so the output can only come from the default.
  const ToolResult joined = RunTool({"ini", "get", file, "S", "Missing", "--default=--x"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, "--x\n");
  // The option stands before the positional arguments here and its value is a separate word, so
  // "d" must not be counted as the file.
  const ToolResult spaced = RunTool({"ini", "get", "--default", "d", file, "S", "Missing"});
  EXPECT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, "d\n");
  const ToolResult ended = RunTool({"ini", "get", file, "S", "--", "--int"});
  // Status 1 rather than 2 separates a failed lookup from a malformed command line.
  EXPECT_EQ(ended.status, 1) << ended.err;  // "--int" is the key here, and there is none
  EXPECT_NE(ended.err.find("no key '--int'"), std::string::npos) << ended.err;
}

}  // namespace
}  // namespace tooltest
