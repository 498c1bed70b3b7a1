// [Firmware] program: the scenario key that picks the program the factory
// start file names. The file is the one the shell reads, byte for byte as
// the factory image ships it (CRLF), so that a boot starts what was chosen.
#include "host/start_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_device_root.h"

namespace {

std::string StartFile(const std::filesystem::path& root) {
  std::ifstream in(root / "fs" / "Windows" / "startup.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StartProgram, TheScenarioChoosesTheProgramAndWithoutTheKeyTheFileStays) {
  ulmix_test::TempFolder dir("ulmix-start-program");
  struct Case {
    const char* scenario;
    const char* expected;
  } cases[] = {
      {"[Firmware]\nprogram = standin\n", "\\Windows\\FirmwareStandIn.exe\r\n"},
      // No key: what the last run (or a user) wrote is kept.
      {"[Firmware]\nexit_codes = 33,0\n", "\\Windows\\FirmwareStandIn.exe\r\n"},
      {"[Firmware]\nprogram = firmware\n", "\\Windows\\FirmwareMain.exe\r\n"},
      {"[FIRMWARE]\nProgram = standin\n", "\\Windows\\FirmwareStandIn.exe\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    sim::Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(c.scenario, "s.ini", &s, &error)) << error;
    ASSERT_TRUE(host::ApplyStartProgram(dir.Path(), s, &error)) << error;
    EXPECT_EQ(StartFile(dir.Path()), c.expected);
  }
  // Any other program is the scenario's error, before power-on.
  sim::Scenario s;
  std::string error;
  EXPECT_FALSE(sim::ParseScenario("[Firmware]\nprogram = explorer\n", "s.ini", &s, &error));
  EXPECT_NE(error.find("s.ini:2: [Firmware] program"), std::string::npos) << error;
}

}  // namespace
