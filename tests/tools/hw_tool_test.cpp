// `ulmix hw`: inputs set on the virtual hardware are what show reports, and a
// rejected setting changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

ToolResult Hw(const std::string& root, std::vector<std::string> args) {
  args.insert(args.begin(), {"hw", "--root", root});
  return RunTool(args);
}

// Pins also print as "pin.NAME=LEVEL (in, port B pin P)": the level alone.
std::map<std::string, std::string> ShowValues(const std::string& root) {
  const ToolResult r = Hw(root, {"show"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto v = KeyValues(r.out);
  for (auto& [key, value] : v)
    if (key.rfind("pin.", 0) == 0) value = value.substr(0, value.find(' '));
  return v;
}

TEST(HwTool, SetThenShow) {
  TempDir dir;
  const std::string root = dir / "device";
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  const auto factory = ShowValues(root);
  EXPECT_EQ(factory.at("Battery.Voltage"), "8.100");
  EXPECT_EQ(factory.at("Charger.Connected"), "0");
  EXPECT_EQ(factory.at("Pins.PWR_EXT"), "1");

  struct Case {
    const char* setting;
    const char* key;
    const char* shown;
  } cases[] = {
      {"Battery.Voltage=7.25", "Battery.Voltage", "7.250"},
      {"Battery.Lithium=2.5", "Battery.Lithium", "2.500"},
      {"Charger.Connected=1", "Charger.Connected", "1"},
      {"Charger.Connected=1", "Pins.PWR_EXT", "0"},  // the pin follows the charger
      {"Temperature.Mainboard=41.5", "Temperature.Mainboard", "41.50"},
      {"Temperature.RFboard=-5", "Temperature.RFboard", "-5.00"},
      {"Compass.Present=0", "Compass.Present", "0"},
      {"Compass.Heading=270", "Compass.Heading", "270.0"},
      {"Accessory.Cable=1", "Accessory.Cable", "1"},
      {"Accessory.ExtDevice=1", "Accessory.ExtDevice", "1"},
      {"Pins.GPS_DETECT=0", "Pins.GPS_DETECT", "0"},
  };
  // One set with every setting, as a user would type it.
  std::vector<std::string> args{"set"};
  for (const Case& c : cases) args.push_back(c.setting);
  const ToolResult set = Hw(root, args);
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "");
  auto shown = ShowValues(root);
  for (const Case& c : cases) EXPECT_EQ(shown[c.key], c.shown) << c.setting;
  // Settings not named keep their values.
  EXPECT_EQ(shown["Accessory.Antenna"], "0");
  EXPECT_EQ(shown["Pins.ROT_INT"], "1");

  // A later set changes only what it names.
  ASSERT_EQ(Hw(root, {"set", "Charger.Connected=0"}).status, 0);
  shown = ShowValues(root);
  EXPECT_EQ(shown["Charger.Connected"], "0");
  EXPECT_EQ(shown["Pins.PWR_EXT"], "1");
  EXPECT_EQ(shown["Battery.Voltage"], "7.250");
}

TEST(HwTool, RejectedSettingChangesNothing) {
  TempDir dir;
  const std::string root = dir / "device";
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  const auto before = ShowValues(root);
  for (const char* bad : {"Battery.Bogus=1", "Battery.Voltage=25", "Charger.Connected=maybe", "Nowhere.Key=1",
                          "Bogus.Key=1", "FPGA.Missing=1", "Pins.PWR_EXT=0"}) {
    SCOPED_TRACE(bad);
    // A valid setting before the bad one must not be applied either.
    const ToolResult r = Hw(root, {"set", "Battery.Voltage=6.5", "Charger.Connected=1", bad});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
    EXPECT_EQ(ShowValues(root), before);
  }
}

}  // namespace
}  // namespace tooltest
