// Help and bad usage of the subcommands that work on the virtual instrument's
// stores and hardware.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// Runs the tool with command lines that its argument checks must answer alone: a help request for
// each of four subcommands, then a table of malformed calls. Help must succeed and open standard
// output with the usage text, while a malformed call must exit with 2, leave standard output empty
// and begin its error with the subcommand's name. The malformed calls share one root path in a
// fresh temporary folder that nothing lays out beforehand, so a single existence check after the
// loop covers the whole table.
TEST(DeviceToolUsage, HelpOnEachSubcommand) {
  for (const char* name : {"store", "hw", "eeprom", "battery"}) {
    SCOPED_TRACE(name);
    const ToolResult r = RunTool({name, "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("usage: ulmix ") + name, 0), 0u) << r.out;
  }
}

TEST(DeviceToolUsage, BadUsageExitsTwoAndTouchesNothing) {
  TempDir dir;
  const std::string root = dir / "device";
  // b.bci is not created: a command line that got past the argument checks would go on to the
  // missing file and end with 1 instead of 2.
  const std::string bci = dir / "b.bci";
  const std::vector<std::vector<std::string>> cases = {
      {"store", "--root", root},
      {"store", "--root", root, "datalogger"},
      {"store", "--root", root, "music", "list"},
      {"store", "--root", root, "datalogger", "defrag"},
      {"store", "--root", root, "datalogger", "list", "extra"},
      {"store", "--root", root, "datalogger", "check", "--verbose"},
      {"store", "--root", root, "datalogger", "fill"},
      {"store", "--root", root, "datalogger", "fill", "--records", "x"},
      {"store", "--root", root, "datalogger", "fill", "--records", "-1"},
      {"store", "--root", root, "datalogger", "fill", "--records", "2", "--marked", "3"},
      {"store", "--root", root, "datalogger", "fill", "--records", "2", "--series", ""},
      {"store", "--root", root, "datalogger", "fill", "--records", "2", "--colour", "red"},
      {"hw", "--root", root},
      {"hw", "--root", root, "reset"},
      {"hw", "--root", root, "set"},
      {"hw", "--root", root, "set", "Charger.Connected"},
      {"hw", "--root", root, "show", "--all"},
      {"eeprom", "--root", root},
      {"eeprom", "--root", root, "show", "extra"},
      {"eeprom", "--root", root, "wipe"},
      {"battery"},
      {"battery", bci},
      {"battery", bci, "--voltage", "7"},
      {"battery", bci, "--voltage", "seven", "--temp", "25"},
      {"battery", bci, "--voltage", "7", "--temp", "25C"},
      {"battery", bci, "--voltage", "7", "--temp", "25", "--samples", "0"},
      {"battery", bci, "--voltage", "7", "--temp", "25", "--samples", "2.5"},
      {"battery", bci, bci, "--voltage", "7", "--temp", "25"},
  };
  for (const auto& args : cases) {
    std::string trace;
    // The brackets keep an empty argument visible in the trace: --series with an empty value shows
    // as [--series][].
    for (const auto& a : args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can match only at offset 0, so this is a starts-with test, for example
    // "ulmix hw:" for the hw cases.
    EXPECT_EQ(r.err.rfind("ulmix " + args[0] + ":", 0), 0u) << r.err;
  }
  // Usage is checked before the instrument is touched: nothing laid out.
  EXPECT_FALSE(std::filesystem::exists(root)) << "a bad command line created " << root;
}

}  // namespace
}  // namespace tooltest
