// The run report as data: the JSON report against its schema (checked by
// Debian's python3-jsonschema, not by our code), the last report kept under
// the device root and printed again by `ulmix report`, and the report's
// faults found from outside.
#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "tests/e2e/boot_fixture.h"

namespace {

using Json = nlohmann::json;

class ReportTest : public BootTest {
 protected:
  // Validates with the jsonschema library; "" when valid, else its message.
  static std::string SchemaErrors(const std::filesystem::path& report) {
    const std::string schema = std::string(ULMIX_SOURCE_DIR) + "/docs/report.schema.json";
    const Run r = Shell(
        "python3 -c 'import json,sys,jsonschema; "
        "jsonschema.Draft7Validator(json.load(open(sys.argv[2]))).validate(json.load(open(sys.argv[1])))' " +
        report.string() + " " + schema);
    return r.status == 0 ? "" : "exit " + std::to_string(r.status) + ": " + r.out;
  }
  Run BootWith(const std::string& scenario, const std::string& extra) {
    std::string args = "run --timeout 20 --speed max --root " + root_.string() + " " + extra;
    if (!scenario.empty()) {
      std::ofstream(root_ / "scenario-test.ini") << scenario;
      args += " --scenario " + (root_ / "scenario-test.ini").string();
    }
    return Ulmix(args);
  }
  void UseFirmwareMain() {
    std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc)
        << "\\Windows\\FirmwareMain.exe\r\n";
  }
};

TEST_F(ReportTest, HealthyBootWritesAReportThatValidatesAndIsKeptForUlmixReport) {
  UseFirmwareMain();
  const std::filesystem::path file = root_ / "out" / "report.json";
  std::filesystem::create_directories(file.parent_path());
  const Run r = BootWith("", "--keys 6000:F1 --report " + file.string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(SchemaErrors(file), "");
  const Json j = Json::parse(ReadAll(file));
  EXPECT_EQ(j["end"]["kind"], "switched off");
  EXPECT_EQ(j["end"]["exit_status"], 0);
  ASSERT_EQ(j["self_test"]["slots"].size(), 6u);
  for (const Json& slot : j["self_test"]["slots"]) EXPECT_EQ(slot["state"], "OK") << slot.dump();
  EXPECT_EQ(j["self_test"]["slots"][4]["blink_code"], 5);
  ASSERT_EQ(j["firmware_starts"].size(), 1u);
  EXPECT_EQ(j["firmware_starts"][0]["exit_code"], 0);
  EXPECT_EQ(j["display"]["status_line"]["text"], "Starting Firmware .....")
      << "the start screen's own status";
  EXPECT_EQ(j["display"]["keys"][0]["ms"], 6000);
  EXPECT_TRUE(j["pins"]["power_off_key_ms"].is_number());

  // Kept: the text as printed, the JSON as written; `ulmix report` shows them.
  const std::string kept = ReadAll(root_ / "report" / "last.txt");
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(r.out.find(kept), std::string::npos) << "the kept text is what the run printed";
  EXPECT_EQ(ReadAll(root_ / "report" / "last.json"), ReadAll(file));
  const Run text = Ulmix("report --root " + root_.string());
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, kept);
  const Run json = Ulmix("report --json --root " + root_.string());
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, ReadAll(file));
}

TEST_F(ReportTest, UlmixReportWithoutARunSaysSoAndCreatesNothing) {
  const Run r = Ulmix("report --root " + (root_ / "never-run").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no report kept"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(root_ / "never-run"));
}

// A hung firmware is a start that did not end, and no key can help it.
TEST_F(ReportTest, AHungStandInIsAStartAndTheHintDoesNotOfferKeys) {
  const std::filesystem::path file = root_ / "hung.json";
  const Run r = BootWith("[Firmware]\nhang = event\n", "--console --report " + file.string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("did not end (ended by the power switch)"), std::string::npos) << r.out;
  const std::string report = r.out.substr(std::min(r.out.find("=== Boot report ==="), r.out.size()));
  EXPECT_EQ(report.find("--keys"), std::string::npos) << report;
  EXPECT_NE(report.find("keys cannot"), std::string::npos) << report;
  EXPECT_EQ(SchemaErrors(file), "");
  const Json j = Json::parse(ReadAll(file));
  EXPECT_EQ(j["end"]["kind"], "deadlocked");
  ASSERT_EQ(j["firmware_starts"].size(), 1u);
  EXPECT_TRUE(j["firmware_starts"][0]["exit_code"].is_null());
}

// After a restart every line of the new start carries its number, the first
// ones too (those before "modules started", and after F6 all of them, were
// labelled start=1). The quit timer restarts here: a restart with F6 is
// sometimes not seen by the shell on a loaded host (a fault of its own).
TEST_F(ReportTest, EveryJournalLineOfARestartedStartCarriesItsNumber) {
  UseFirmwareMain();
  const std::filesystem::path file = root_ / "restart.json";
  const Run r = BootWith("[Modules]\nquit_after_ms = 2000\nrestart_count = 1\n", "--report " + file.string());
  ASSERT_EQ(r.status, 0) << r.out;
  const Json j = Json::parse(ReadAll(file));
  ASSERT_EQ(j["firmware_starts"].size(), 2u) << r.out;
  EXPECT_EQ(j["firmware_starts"][0]["exit_code"], 33);
  // Start 1 ends with its "exit 33"; every line after it belongs to start 2.
  bool ended = false;
  int second = 0;
  for (const Json& line : j["module_journal"]) {
    const std::string text = line;
    if (ended) {
      EXPECT_NE(text.find(" start=2 "), std::string::npos) << text;
      second += 1;
    }
    if (text.find(" start=1 exit 33") != std::string::npos) ended = true;
  }
  EXPECT_TRUE(ended) << r.out;
  EXPECT_GT(second, 5) << r.out;
}

// At full speed a run's instrument times do not depend on the host's load.
// The shell's wait for the firmware's end after F6 once returned whenever the
// host got round to it (or, with the power-off key due, never): the same boot
// switched off at different instants, or with one firmware start. Here the
// same boot runs side by side with threads that keep every core busy.
TEST_F(ReportTest, TheSameBootEndsAtTheSameInstrumentTimeOnALoadedHost) {
  const std::filesystem::path folder = root_ / "scenarios";
  std::filesystem::create_directories(folder);
  constexpr int kRuns = 24;
  for (int i = 0; i < kRuns; ++i)
    std::ofstream(folder / ("f6_" + std::to_string(i) + ".ini"))
        << "[Run]\nKeys = 4000:F6 9000:F1\n[Expect]\nEnd = switched off\nFirmwareStarts = 2\n";
  std::atomic<bool> stop{false};
  std::vector<std::thread> hogs;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    hogs.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  const std::filesystem::path junit = root_ / "suite.xml";
  const Run r = Ulmix("suite --jobs 6 --junit " + junit.string() + " " + folder.string());
  stop = true;
  for (std::thread& t : hogs) t.join();
  EXPECT_EQ(r.status, 0) << r.out;
  // Each scenario's report is its test case's output: one instant for all.
  const std::string xml = ReadAll(junit);
  std::set<std::string> ends;
  int reports = 0;
  for (size_t at = xml.find("Time: instrument "); at != std::string::npos;
       at = xml.find("Time: instrument ", at + 1)) {
    ends.insert(xml.substr(at, xml.find(',', at) - at));
    reports += 1;
  }
  EXPECT_EQ(reports, kRuns) << r.out;
  EXPECT_EQ(ends.size(), 1u) << ::testing::PrintToString(ends);
}

}  // namespace
