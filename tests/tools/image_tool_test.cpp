// `ulmix image`: laying out twice changes nothing; --force restores what a
// user changed, without --force the change is kept.
#include <gtest/gtest.h>

#include <map>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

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

  // The image's files, under fs/ (the registry and the hardware state have tests of their own).
  auto imageFiles = [&] { return SnapshotTree(std::filesystem::path(root) / "fs"); };
  image(false);
  const auto factory = imageFiles();
  const std::string factoryMode = appMode();
  ASSERT_TRUE(factory.count("Windows/Variants.ini"));
  ASSERT_EQ(factoryMode, "APPMode\tREG_SZ\t22\tApplication\n");

  image(false);
  EXPECT_EQ(imageFiles(), factory);
  EXPECT_EQ(RunTool({"reg", "--root", root, "query", "_SelfTest\\Test5"}).status, 0);

  WriteFile(variants, "[changed]\n");
  ASSERT_EQ(RunTool({"reg", "--root", root, "set", "_WINCE_Platform", "APPMode", "--sz", "Shell"}).status, 0);
  image(false);
  EXPECT_EQ(ReadFile(variants), "[changed]\n");
  EXPECT_EQ(appMode(), "APPMode\tREG_SZ\t10\tShell\n");

  image(true);
  EXPECT_EQ(imageFiles(), factory);
  EXPECT_EQ(appMode(), factoryMode);
}

}  // namespace
}  // namespace tooltest
