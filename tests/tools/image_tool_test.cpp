// `ulmix image`: laying out twice changes nothing; --force restores what a
// user changed, without --force the change is kept.
#include <gtest/gtest.h>

#include <map>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// Every file under DIR/fs with its contents.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  // Keys are paths relative to the root, such as fs/Windows/Variants.ini. Comparing two maps
  // therefore catches added, missing and altered files alike, whatever order the directory is
  // walked in.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "fs"))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), root).string()] = ReadFile(e.path());
  return files;
}

TEST(ImageTool, IsIdempotentAndForceRestoresTheFactoryState) {
  TempDir dir;
  const std::string root = (dir.Path() / "device").string();
  const auto variants = dir.Path() / "device" / "fs" / "Windows" / "Variants.ini";
  auto image = [&](bool force) {
    std::vector<std::string> args{"image", "--root", root};
    if (force) args.push_back("--force");
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  auto appMode = [&] { return RunTool({"reg", "--root", root, "query", "_WINCE_Platform", "APPMode"}).out; };

  image(false);
  const auto factory = Snapshot(root);
  const std::string factoryMode = appMode();
  ASSERT_TRUE(factory.count("fs/Windows/Variants.ini"));
  // The third field fits two bytes per character without a terminator: 11 x 2 = 22 for Application
  // and, further down, 5 x 2 = 10 for Shell.
  ASSERT_EQ(factoryMode, "APPMode\tREG_SZ\t22\tApplication\n");

  image(false);
  EXPECT_EQ(Snapshot(root), factory);
  EXPECT_EQ(RunTool({"reg", "--root", root, "query", "_SelfTest\\Test5"}).status, 0);

  // One change to a file and one to the registry: a plain run must keep both, a forced run must
  // undo both.
  WriteFile(variants, "[changed]\n");
  ASSERT_EQ(RunTool({"reg", "--root", root, "set", "_WINCE_Platform", "APPMode", "--sz", "Shell"}).status, 0);
  image(false);
  EXPECT_EQ(ReadFile(variants), "[changed]\n");
  EXPECT_EQ(appMode(), "APPMode\tREG_SZ\t10\tShell\n");

  // Compared with the state saved after the first run, so the forced run must restore every file
  // under fs, not only the changed one.
  image(true);
  EXPECT_EQ(Snapshot(root), factory);
  EXPECT_EQ(appMode(), factoryMode);
}

}  // namespace
}  // namespace tooltest
