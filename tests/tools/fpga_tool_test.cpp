// `ulmix fpga info` on the factory bitstream and on damaged copies of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

std::filesystem::path FactoryBitstream(const TempDir& dir) {
  const std::string root = (dir.Path() / "device").string();
  EXPECT_EQ(RunTool({"image", "--root", root}).status, 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "device" / "fs" / "Windows"))
    if (e.path().extension() == ".bit") return e.path();
  ADD_FAILURE() << "no bitstream in the factory image";
  return {};
}

TEST(FpgaTool, InfoOnTheFactoryBitstreamAndDamagedCopies) {
  TempDir dir;
  const std::string bits = ReadFile(FactoryBitstream(dir));
  ASSERT_GT(bits.size(), 1000u);
  // The declared length is what follows the header: the 'e' tag and its
  // 4-byte length stand right after the time text and its terminator.
  const std::string timeText = "14:07:52";
  const size_t timeAt = bits.find(timeText);
  ASSERT_NE(timeAt, std::string::npos);
  const size_t payload = bits.size() - (timeAt + timeText.size() + 1 + 5);

  std::string noPartTag = bits;
  noPartTag[noPartTag.find("7k325t") - 3] = 'x';  // the 'b' tag byte
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    std::vector<std::string> expected;  // lines that must be there
    std::vector<std::string> absent;    // line starts that must not
  } cases[] = {
      {"factory",
       bits,
       0,
       {"result=0", "design=qv7k_top.ngm;UsrID=0xFFFFFFFF", "part=7k325tffg676", "date=2010/03/15",
        "time=14:07:52", "length=" + std::to_string(payload)},
       {}},
      {"cut inside the header", bits.substr(0, 40), 1, {"result=407"}, {"length=", "part="}},
      {"part tag missing", noPartTag, 1, {"result=407", "date=2010/03/15"}, {"length=", "part="}},
      {"no tags at all", std::string(200000, '\0'), 1, {"result=404"}, {"length=", "design="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "f.bit", c.bytes);
    const ToolResult r = RunTool({"fpga", "info", dir / "f.bit"});
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("result=", 0), 0u);
    for (const auto& want : c.expected)
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << " in\n" << r.out;
    for (const auto& l : lines)
      for (const auto& no : c.absent) EXPECT_NE(l.rfind(no, 0), 0u) << l;
  }

  const ToolResult missing = RunTool({"fpga", "info", dir / "missing.bit"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find(dir / "missing.bit"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tooltest
