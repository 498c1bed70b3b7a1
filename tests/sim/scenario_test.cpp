// Scenario files: strict in every section, one table behind the reader, the
// documentation and `ulmix hw`. The rules of [Parameters] are the power
// switch's (tests/host/parameter_line_test.cpp).
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "platform/text/text.h"
#include "sim/hw_state.h"
#include "sim/rf/rf_scenario.h"
#include "sim/scenario_schema.h"

namespace {

// Parses text that must be refused and returns the reader's message. Should the text parse after
// all, the expectation fails here and whatever the reader left in error goes back, so the caller's
// search normally fails too.
std::string Error(const std::string& text) {
  sim::Scenario s;
  std::string error;
  EXPECT_FALSE(sim::ParseScenario(text, "s.ini", &s, &error)) << text;
  return error;
}

// The counterpart of Error for text that must parse. The expectation does not stop the test: after
// a failed parse the caller still gets s as the reader left it.
sim::Scenario Parse(const std::string& text) {
  sim::Scenario s;
  std::string error;
  EXPECT_TRUE(sim::ParseScenario(text, "s.ini", &s, &error)) << error;
  return s;
}

TEST(ScenarioReader, EveryFaultOfTheFileIsAnErrorWithFileLineSectionAndKey) {
  const std::string longLine = "[Battery]\nVoltage = 7.5 " + std::string(250, ' ') + "\n[DDC]\nMissing=1\n";
  const struct {
    std::string text;
    // Searched for as a substring, so the shorter entries pin only the line, section and key and
    // leave the rest of the wording free.
    const char* message;
  } cases[] = {
      {"[RF]\nPll1=unlokced\n", "s.ini:2: [RF] Pll1: expected auto/locked/unlocked: unlokced"},
      {"[RF]\nPlll1=unlocked\n", "s.ini:2: [RF] Plll1: unknown key"},
      {"[DDC]\nClockFault=maybe\n", "s.ini:2: [DDC] ClockFault: expected 0 or 1"},
      {"[FPGA]\nStuckRegister=8\n", "s.ini:2: [FPGA] StuckRegister: expected REGISTER:VALUE"},
      {"[FPGA]\nDownloadStatus=-1\n", "s.ini:2: [FPGA] DownloadStatus: expected a whole number 0-65535"},
      {"[Firmware]\nexit_codes = 33,abc,0\n",
       "s.ini:2: [Firmware] exit_codes: expected comma-separated numbers"},
      {"[Firmware]\nexit_codes = 33,,0\n", "s.ini:2: [Firmware] exit_codes"},
      {"[Firmware]\nexit_codes = 256\n", "s.ini:2: [Firmware] exit_codes"},
      {longLine, "s.ini:2: line longer than 255 bytes"},
      {"[Battery\nVoltage=7\n", "s.ini:1: section header without ']'"},
      {"[Battery] x\n", "s.ini:1: text after the section header"},
      {"[Batery]\nVoltage=7\n", "s.ini:1: [Batery]: unknown section"},
      {"Voltage=7\n", "s.ini:1: Voltage: key before the first section header"},
      {"[Battery]\nVoltage\n", "s.ini:2: expected Key = Value"},
      // Saved by an editor as UTF-8: the byte order mark is skipped, the lines count on.
      {"\xEF\xBB\xBF[Battery]\r\nVoltage\r\n", "s.ini:2: expected Key = Value"},
      {"[Battery]\nVoltage=7\n\nvoltage=8\n", "s.ini:4: [Battery] voltage: given twice (also line 2)"},
      {"[Battery]\nVoltage=seven\n", "s.ini:2: [Battery] Voltage: expected a number"},
      {"[Battery]\nVoltage=7.2 ; a note\n", "s.ini:2: [Battery] Voltage"},
      {"; note\n[Faults]\n\nNoAck=2-0x52\n", "s.ini:4: [Faults] NoAck: expected BUS:ADDRESS"},
      {"[Faults]\nEraseEeprom=cpu,flash\n", "s.ini:2: [Faults] EraseEeprom"},
      {"[At soon]\nCharger.Connected=1\n", "s.ini:1: [At soon]: expected [At MILLISECONDS]"},
      {"[At 10]\nFPGA.Missing=1\n", "s.ini:2: [At 10] FPGA.Missing: not a hardware input"},
      {"[At 10]\nCharger.Connected=2\n", "s.ini:2: [At 10] Charger.Connected: expected 0 or 1"},
      {"[Pins]\nLED_SR=1\n", "s.ini:2: [Pins] LED_SR: unknown key"},
      {"[Faults]\nPinWriteFails=PWR_EXT\n", "s.ini:2: [Faults] PinWriteFails: expected output pin names"},
      {"[Flash]\nMissing=perhaps\n", "s.ini:2: [Flash] Missing: expected 0 or 1"},
      {"[Pins]\nPWR_EXT=0\n", "s.ini:2: [Pins] PWR_EXT: follows Charger.Connected"},
      {"[Supply]\nADC_V_BATT=1\n", "s.ini:2: [Supply] ADC_V_BATT: unknown key"},
  };
  // The second Error call runs only when the check fails, to print the message actually given.
  for (const auto& c : cases) EXPECT_NE(Error(c.text).find(c.message), std::string::npos) << Error(c.text);
}

// One text mixes letter case, number bases, quotes and line ends; the checks then show what each
// section became.
TEST(ScenarioReader, ValuesReachTheModelsWithTheTableSpelling) {
  const sim::Scenario s = Parse(
      "; bench\n[fpga]\nmissing = on\nStuckRegister = 0x08:1023\n[RF]\npll2 = Unlocked\n"
      "[Battery]\r\nvoltage = \"7.5\"\n[Faults]\nNoAck = 2:0x21, 3:0x23\nEepromWriteCycleMs = 0\n"
      "[At 1500]\ncharger.connected = 1\n[At 20]\nPins.gps_detect = 0\n"
      "[Parameters]\ng_wstrHWTestVoltage_Limits = 1.1;2.2;3.3 ; kept\n");
  const sim::rf::FpgaFaults fpga = sim::rf::ReadFpgaFaults(s);
  EXPECT_TRUE(fpga.missing);
  EXPECT_TRUE(fpga.stuck.active);
  // The register was written in hexadecimal and its value in decimal: 0x08:1023 gives 8 and 1023.
  EXPECT_EQ(fpga.stuck.reg, 8u);
  EXPECT_EQ(fpga.stuck.value, 1023u);
  // The key counts from one and the array from zero, so pll2 lands in pll[1].
  EXPECT_EQ(sim::rf::ReadRfFaults(s).pll[1], sim::rf::LockOverride::Unlocked);
  // Only the battery voltage counts as an initial input here; the FPGA, RF, fault and parameter
  // lines must not add to this list.
  ASSERT_EQ(s.initial.size(), 1u);
  // Written as voltage in the file: the key comes back with its section in front and in the
  // table's case, and the value below without its quotes.
  EXPECT_EQ(s.initial[0].key, "Battery.Voltage");
  EXPECT_EQ(s.initial[0].value, "7.5");
  ASSERT_EQ(s.i2cFaults.size(), 2u);
  EXPECT_EQ(s.i2cFaults[1].bus, 3);
  EXPECT_EQ(s.i2cFaults[1].address, 0x23);
  EXPECT_EQ(s.eepromWriteCycleUs, 0u);
  // The file gives 1500 before 20, yet the changes must come out in order of time.
  ASSERT_EQ(s.changes.size(), 2u);
  EXPECT_EQ(s.changes[0].atMs, 20u);
  EXPECT_EQ(s.changes[0].setting.key, "Pins.GPS_DETECT");
  EXPECT_EQ(s.changes[1].setting.key, "Charger.Connected");
  // Here the text after the semicolon stays part of the value, whereas in [Battery] such a note
  // makes the number invalid. The section is found in lower case too.
  EXPECT_EQ(*s.Value("parameters", "g_wstrHWTestVoltage_Limits"), "1.1;2.2;3.3 ; kept");
}

// A file that cannot be opened gives an empty string, which the caller must check, or every key
// would be reported as undocumented.
std::string DocsText() {
  std::ifstream in(std::string(ULMIX_SOURCE_DIR) + "/docs/scenarios.md");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Checks both directions: table rows against the documentation first, then documented keys against
// the table.
TEST(ScenarioTable, DocsListEveryRowWithItsDefaultAndNothingElse) {
  const std::string docs = DocsText();
  ASSERT_FALSE(docs.empty());
  std::map<std::string, std::string> documented;  // "[Section] Key" -> default
  // Matches a table line whose first cell is a section and key in backquotes, skips the second
  // cell and captures the third, without its padding, as the default. Lines of another form are
  // ignored.
  const std::regex row(R"(^\| `\[([A-Za-z0-9_]+)\] ([A-Za-z0-9_]+)` \|[^|]*\| ([^|]*?) \|)");
  std::istringstream lines(docs);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) {
      const std::string key = "[" + m[1].str() + "] " + m[2].str();
      EXPECT_TRUE(documented.emplace(key, m[3].str()).second) << key << " is documented twice";
    }
  }
  std::set<std::string> rows;
  for (const sim::ScenarioKey& k : sim::ScenarioSchema()) {
    const std::string key = std::string("[") + k.section + "] " + k.key;
    rows.insert(key);
    const auto it = documented.find(key);
    if (it == documented.end()) {
      ADD_FAILURE() << key << " is not in docs/scenarios.md";
      continue;
    }
    // Compared as text, so 7.5 and 7.50 would count as different.
    EXPECT_EQ(it->second, k.defaultValue) << key << ": the documented default differs from the table's";
  }
  for (const auto& [key, unused] : documented)
    EXPECT_TRUE(rows.count(key)) << key << " is documented but not a key";
}

// The defaults the table (and so the docs) state are what power-on gives.
TEST(ScenarioTable, InputDefaultsAreThePowerOnState) {
  sim::HwStateData d{};
  sim::HardwareState::SetDefaults(d);
  for (const sim::ScenarioKey& k : sim::ScenarioSchema()) {
    // Rows without a show function have no state to compare, and rows whose names.all is set are
    // left out as well.
    if (!k.input.show || k.names.all) continue;
    double expected = 0;
    if (std::string(k.defaultValue) == "none") continue;
    if (!sim::ParseNumberText(k.defaultValue, &expected)) {
      // A text default (the GPS chip's) shows as it is written.
      EXPECT_EQ(k.input.show(d, k.key, 0), k.defaultValue) << k.section << "." << k.key;
      continue;
    }
    // Compared as numbers, so a default of 1 matches a shown 1.0.
    EXPECT_DOUBLE_EQ(std::stod(k.input.show(d, k.key, 0)), expected) << k.section << "." << k.key;
  }
}

}  // namespace
