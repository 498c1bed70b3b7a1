// `ulmix battery` on the factory capacity file: the capacity is the level of
// the table row for the temperature, rising with the voltage.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// The capacity file the factory image installs, laid out once for the suite.
const std::string& FactoryBci() {
  static TempDir dir;
  static const std::string file = [] {
    EXPECT_EQ(RunTool({"image", "--root", dir / "device"}).status, 0);
    return (dir.Path() / "device" / "fs" / "Windows" / "5108_42_07.bci").string();
  }();
  return file;
}

int Capacity(double volts, double temp, const std::string& file = FactoryBci()) {
  const ToolResult r = RunTool({"battery", file, "--voltage", std::to_string(volts), "--temp",
                                std::to_string(temp), "--samples", "20"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto v = KeyValues(r.out);
  EXPECT_EQ(v["result"], "0") << r.out;
  return std::stoi(v["capacity"]);
}

TEST(BatteryTool, CapacityFollowsTheTableRowOfTheTemperature) {
  // Levels taken from the factory table: the highest level whose voltage the
  // reading reaches.
  struct Case {
    double volts, temp;
    int capacity;
  } cases[] = {
      {8.40, 25, 100}, {8.00, 25, 80}, {7.50, 25, 40}, {7.00, 25, 0},  {6.00, 25, 0},
      {8.00, 0, 90},   {7.50, 0, 50},  {7.00, 0, 10},  {8.00, 45, 80}, {9.50, 45, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volts) + " V " + std::to_string(c.temp) + " C");
    EXPECT_EQ(Capacity(c.volts, c.temp), c.capacity);
  }
}

TEST(BatteryTool, CapacityNeverFallsAsTheVoltageRises) {
  for (double temp : {-10.0, 0.0, 25.0, 45.0}) {
    SCOPED_TRACE(temp);
    int last = -1;
    for (double volts = 6.0; volts <= 8.6; volts += 0.1) {
      const int c = Capacity(volts, temp);
      EXPECT_GE(c, last) << volts << " V";
      EXPECT_LE(c, 100);
      last = c;
    }
    EXPECT_EQ(last, 100);
  }
}

TEST(BatteryTool, UnreadableOrInvalidFileFails) {
  TempDir dir;
  WriteFile(dir / "junk.bci", "this is not a capacity table\n");
  const ToolResult junk = RunTool({"battery", dir / "junk.bci", "--voltage", "7.5", "--temp", "25"});
  EXPECT_EQ(junk.status, 1) << junk.out;
  EXPECT_NE(KeyValues(junk.out)["result"], "0") << junk.out;

  const ToolResult missing = RunTool({"battery", dir / "missing.bci", "--voltage", "7.5", "--temp", "25"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(dir / "missing.bci"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tooltest
