// A read-only device root (a read-only bind mount of a booted root): every
// command that only shows works and says what it says on the writable root,
// creating nothing; `run` fails cleanly with one line naming what it could
// not write. File modes do not stop root, so the mount is the only honest
// read-only root; a machine that cannot make one skips.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// The lines of a show command that do not depend on the moment it ran.
std::string Stable(const std::string& out) {
  std::string kept;
  for (const std::string& line : Lines(out))
    if (line.rfind("instrument_ms=", 0) != 0 && line.rfind("bus_ms=", 0) != 0) kept += line + "\n";
  return kept;
}

TEST(ReadOnlyRoot, ShowCommandsWorkAndCreateNothingWhileRunFailsCleanly) {
  TempDir dir;
  const std::string root = dir / "device";
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  ASSERT_EQ(RunTool({"store", "--root", root, "datalogger", "fill", "--records", "3"}).status, 0);
  const ToolResult boot =
      RunTool({"run", "--root", root, "--speed", "max", "--keys", "15000:F1", "--frames", dir / "frames"});
  ASSERT_EQ(boot.status, 0) << boot.err;
  const std::vector<std::string> wrapper = ReadOnlyRootWrapper(root);
  if (wrapper.empty()) GTEST_SKIP() << "no read-only bind mount on this machine (unshare -m or -rm refused)";

  const std::vector<std::vector<std::string>> shows = {
      {"store", "datalogger", "list"},
      {"store", "datalogger", "check"},
      {"store", "datalogger", "verify"},
      {"store", "screenshots", "check"},
      {"hw", "show"},
      {"eeprom", "show"},
      {"reg", "query", "_WINCE_Platform", "APPMode"},
      {"reg", "query", "_SelfTest\\Test0"},
      {"reg", "export", "_SelfTest"},
      {"params"},
      {"locks"},
      {"report"},
  };
  const auto before = SnapshotTree(root);
  for (const auto& show : shows) {
    std::vector<std::string> args = {show[0], "--root", root};
    args.insert(args.end(), show.begin() + 1, show.end());
    SCOPED_TRACE(args[0] + " " + (show.size() > 1 ? show[1] : ""));
    const ToolResult ro = RunToolWrapped(wrapper, args);
    EXPECT_EQ(ro.signal, 0);
    EXPECT_EQ(ro.status, 0) << ro.err;
    // The reference: the same command on the writable root.
    const ToolResult rw = RunTool(args);
    EXPECT_EQ(ro.status, rw.status);
    EXPECT_EQ(Stable(ro.out), Stable(rw.out));
    EXPECT_EQ(ro.err, rw.err);
  }
  // screen writes its PNG outside the root.
  const ToolResult screen = RunToolWrapped(wrapper, {"screen", "--root", root, "--out", dir / "screen.png"});
  EXPECT_EQ(screen.status, 0) << screen.err;
  EXPECT_EQ(ReadFile(dir / "screen.png").substr(1, 3), "PNG");
  EXPECT_EQ(SnapshotTree(root), before) << "a show command changed the device";

  const ToolResult run = RunToolWrapped(wrapper, {"run", "--root", root, "--speed", "max", "--timeout", "5"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
  EXPECT_EQ(SnapshotTree(root), before) << "the refused run changed the device";
}

}  // namespace
}  // namespace tooltest
