// `ulmix params` on a device root with its own small variants and parameter
// files, so the expectations do not follow the factory image's values.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// Runs `ulmix params` as a separate command on temporary roots and checks its exit status, its
// name=value lines and its error text. The product test writes the ini files first, then runs the
// tool once per product and looks up values by name. The other tests write no ini files: they
// cover the built-in defaults, an unusable root (status 1) and bad arguments (status 2). Each test
// has its own root, so none depends on another.
void WriteVariants(const TempDir& root) {
  const auto win = root.Path() / "fs" / "Windows";
  WriteFile(win / "Variants.ini",
            "[ALPHA]\nname=Alpha\nprefix=KMW\ncommonINI=Common.ini\ndeviceINI=Alpha.ini\n"
            "[BETA]\nname=Beta\nprefix=QTA\ncommonINI=Common.ini\ndeviceINI=Beta.ini\n"
            "[GAMMA]\nname=Gamma\nprefix=TOV\ncommonINI=Common.ini\ndeviceINI=\n"
            "[LOWER]\nname=Lower\nprefix=kmw\ncommonINI=Common.ini\n"
            "[unknown]\nname=Unknown\nprefix=unknown\ncommonINI=Common.ini\ndeviceINI=Unknown.ini\n");
  // The width is 640 here, 320 in Alpha.ini and 100 in Unknown.ini, so the printed width tells
  // which file supplied it. The quoted version holds '=' and ';' to show that neither ends the
  // value.
  WriteFile(win / "Common.ini",
            "g_nDISPLAY_WIDTH=640\ng_sFIRMWARE_DATE=5.3.17\ng_bNO_GUI=ON\n"
            "g_wstrFIRMWARE_VERSION=\"V9=1;b\"\n[Section]\ng_bEXECUTE_POWER_OFF=true\n");
  // The year 2017 comes back as 20, giving 1.2.20. "True" reads as false and still overrides the
  // common file's ON.
  WriteFile(win / "Alpha.ini", "g_nDISPLAY_WIDTH=320\ng_sFIRMWARE_DATE=1.2.2017\ng_bNO_GUI=True\n");
  WriteFile(win / "Beta.ini", "g_rdDEVICE_F_MAX=3.5e9\ng_rfDEVICE_MR_MIN=-2.5\n");
  WriteFile(win / "Unknown.ini", "g_nDISPLAY_WIDTH=100\n");
}

// Matching the name together with '=' at position 0 keeps a name from matching a longer one that
// begins with it. A parameter printed with no value gives "", which differs from "<missing>".
std::string Value(const std::vector<std::string>& lines, const std::string& name) {
  for (const auto& l : lines)
    if (l.rfind(name + "=", 0) == 0) return l.substr(name.size() + 1);
  return "<missing>";
}

TEST(ParamsTool, EachProductFamilyGetsItsFilesAndDeviceType) {
  TempDir root;
  WriteVariants(root);
  struct Case {
    const char* product;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"ALPHA",
       {{"g_nDISPLAY_WIDTH", "320"},  // the device file wins over the common file
        {"g_sFIRMWARE_DATE", "1.2.20"},
        {"g_bNO_GUI", "false"},  // only "true" and "ON" are true
        {"g_wstrFIRMWARE_VERSION", "V9=1;b"},
        {"g_bEXECUTE_POWER_OFF", "false"},  // keys below a header are not parameters
        {"g_eDeviceType", "1"}}},
      {"BETA",
       {{"g_nDISPLAY_WIDTH", "640"},
        {"g_sFIRMWARE_DATE", "5.3.17"},
        {"g_bNO_GUI", "true"},
        {"g_rdDEVICE_F_MAX", "3500000000"},
        {"g_rfDEVICE_MR_MIN", "-2.5"},
        {"g_eDeviceType", "2"}}},
      {"GAMMA", {{"g_nDISPLAY_WIDTH", "640"}, {"g_eDeviceType", "3"}}},  // empty device name: no fallback
      {"LOWER", {{"g_nDISPLAY_WIDTH", "100"}, {"g_eDeviceType", "0"}}},  // no deviceINI: unknown's
      {"NOSUCH", {{"g_nDISPLAY_WIDTH", "100"}, {"g_eDeviceType", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    const ToolResult r = RunTool({"params", "--root", root.Path().string(), "--product", c.product});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    for (const auto& [name, value] : c.expected) EXPECT_EQ(Value(lines, name), value) << name;
  }
}

TEST(ParamsTool, PrintsTheWholeTableInOrderThenTheDeviceType) {
  TempDir root;  // no files at all: every parameter keeps its built-in default
  const ToolResult r = RunTool({"params", "--root", root.Path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 90u);  // 89 parameters and the device type
  EXPECT_EQ(lines[0], "g_wstrFIRMWARE_VERSION=V1.0.7 beta1");
  EXPECT_EQ(lines[1], "g_sFIRMWARE_DATE=25.9.15");
  EXPECT_EQ(lines[2], "g_bIMMEDIATELY_QUIT_ULMIX_SHELL=false");
  EXPECT_EQ(lines[6], "g_bEXECUTE_FPGA_DOWNLOAD=true");
  EXPECT_EQ(lines[88], "g_bEXTREF_AVAILABLE=false");
  EXPECT_EQ(lines[89], "g_eDeviceType=0");
  EXPECT_EQ(Value(lines, "g_rfLevelingDeltaTime"), "0.12");
  // An empty result also proves that the line was printed, since an absent one would give
  // "<missing>".
  EXPECT_EQ(Value(lines, "g_wstrHWTestVoltage_Limits"), "");
  for (const auto& l : lines) EXPECT_NE(l.find('='), std::string::npos) << l;
}

TEST(ParamsTool, ARootThatIsAFileIsAnError) {
  TempDir dir;
  WriteFile(dir / "file", "not a device");
  const ToolResult r = RunTool({"params", "--root", dir / "file"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("is not a device directory"), std::string::npos) << r.err;
}

TEST(ParamsTool, BadUsage) {
  TempDir root;
  // A product name of 16 characters is refused, while the short but unknown NOSUCH above succeeds
  // with fallback values. The first element spells out its type because the loop deduces the
  // list's type from it; bare braces alone would not compile.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"params", "--root", root.Path().string(), "--product", "1234567890123456"},
        {"params", "--root", root.Path().string(), "extra"},
        {"params", "--root", root.Path().string(), "--frobnicate"}}) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
}  // namespace tooltest
