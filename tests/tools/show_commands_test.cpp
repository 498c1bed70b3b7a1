// The commands that only show something leave the device as they found it:
// no file of the device root is created or removed, none gets other bytes;
// the virtual hardware's counters included (a look at the EEPROM is not a
// transfer of the instrument's boot).
#include <gtest/gtest.h>

#include <map>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// The first name of each file that differs between two snapshots, for the message.
std::string FirstDifference(const std::map<std::string, std::string>& a,
                            const std::map<std::string, std::string>& b) {
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    if (it == b.end()) return name + " removed";
    if (it->second != bytes) return name + " changed";
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) return name + " created";
  return "";
}

TEST(ShowCommands, LeaveEveryFileOfTheDeviceAsItWas) {
  TempDir dir;
  const std::string root = dir / "device";
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  // Records in a store, and the virtual hardware set up as a first use leaves it.
  ASSERT_EQ(RunTool({"store", "--root", root, "datalogger", "fill", "--records", "3"}).status, 0);
  ASSERT_EQ(RunTool({"hw", "--root", root, "set", "Battery.Voltage=7.4"}).status, 0);
  // A run keeps its report for `ulmix report` (it switches off at the time-out).
  ASSERT_EQ(RunTool({"run", "--root", root, "--console", "--speed", "max", "--timeout", "3"}).status, 0);

  const std::vector<std::vector<std::string>> commands = {
      {"store", "datalogger", "list"},
      {"store", "datalogger", "check"},
      {"store", "datalogger", "verify"},
      {"store", "screenshots", "list"},
      {"params"},
      {"eeprom", "show"},
      {"hw", "show"},
      {"locks"},
      {"reg", "query", "_SelfTest\\Test1"},
      {"report"},
      {"report", "--json"},
  };
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin() + 1, {"--root", root});
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const auto before = SnapshotTree(root);
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto after = SnapshotTree(root);
    EXPECT_TRUE(after == before) << FirstDifference(before, after);
  }
}

}  // namespace
}  // namespace tooltest
