// `ulmix suite`: expectations decided on the runs' reports, JUnit XML read
// back with Python's own XML reader, stable shards.
#include "tests/e2e/boot_fixture.h"

namespace {

// Scenario files go below root_/suite, so a test can pass that one folder and have every file it
// wrote picked up.
class SuiteTest : public BootTest {
 protected:
  // The name may hold a subfolder such as "deeper/fails.ini"; its parents are created first
  // because an ofstream does not create folders.
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((root_ / "suite" / name).parent_path());
    std::ofstream(root_ / "suite" / name) << text;
  }
  Run Suite(const std::string& args) { return Ulmix("suite --jobs 2 " + args); }
  // name TAB failures TAB message of each test case, from the XML.
  static std::string JunitCases(const std::filesystem::path& xml) {
    // The script sits in single quotes for the shell, so its own strings use only double quotes.
    // Names are cut to their last path part, which keeps the temporary root out of the result, and
    // a fourth column tells whether the case's output holds a boot report.
    const Run r = Shell(
        "python3 -c 'import sys,xml.etree.ElementTree as E\n"
        "for c in E.parse(sys.argv[1]).getroot().iter(\"testcase\"):\n"
        "  f=c.findall(\"failure\")\n"
        "  print(c.get(\"name\").split(\"/\")[-1], len(f), f[0].get(\"message\") if f else \"\", "
        "\"Boot report\" in (c.findtext(\"system-out\") or \"\"), sep=\"\\t\")' " +
        xml.string());
    // A failed script gives text that matches no expected table, so the comparison fails and shows
    // Python's message.
    return r.status == 0 ? r.out : "python3 failed: " + r.out;
  }
};

// Ends in a newline so that a test can append its next section directly.
constexpr const char* kStandIn = "[Run]\nConsole = 1\nStartFile = \\Windows\\FirmwareStandIn.exe\n";

TEST_F(SuiteTest, OneScenarioHoldsOneFailsExitOneAndJunitNamesTheExpectation) {
  Write("holds.ini",
        std::string(kStandIn) + "[Expect]\nEnd = switched off\nFirmwareStarts = 1\nExitCodes = 0\n");
  // The hang makes the end "deadlocked" while the one start still counts: one expectation fails
  // and the other holds within the same file.
  Write(
      "deeper/fails.ini",
      std::string(kStandIn) + "[Firmware]\nhang = event\n[Expect]\nEnd = switched off\nFirmwareStarts = 1\n");
  // If this file were taken for a scenario, the summary would no longer say 2.
  Write("not-a-scenario.txt", "ignored: not *.ini");
  const std::filesystem::path xml = root_ / "junit.xml";
  const Run r = Suite("--junit " + xml.string() + " " + (root_ / "suite").string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("ok    " + (root_ / "suite" / "holds.ini").string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FAIL  " + (root_ / "suite" / "deeper" / "fails.ini").string()), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("End: expected switched off, seen deadlocked"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("suite: 2 scenarios"), std::string::npos) << r.out;
  // Compared whole, so the order counts too: deeper/ comes before holds.ini. A passing case has an
  // empty message, hence the two tabs in a row.
  EXPECT_EQ(JunitCases(xml),
            "fails.ini\t1\tEnd: expected switched off, seen deadlocked\tTrue\n"
            "holds.ini\t0\t\tTrue\n");
  // The expectation that held is not in the message.
  EXPECT_EQ(Count(r.out, "FirmwareStarts: expected"), 0) << r.out;
}

TEST_F(SuiteTest, ShardsSplitTheSuiteOnceAndForAll) {
  for (int i = 0; i < 5; ++i)
    Write("s" + std::to_string(i) + ".ini", std::string(kStandIn) + "[Expect]\nEnd = switched off\n");
  // Both shards' output is joined: a count of 1 per file shows that none was left out or run
  // twice.
  std::string seen;
  for (const char* shard : {"1/2", "2/2"}) {
    const Run r = Suite(std::string("--shard ") + shard + " " + (root_ / "suite").string());
    EXPECT_EQ(r.status, 0) << r.out;
    seen += r.out;
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Count(seen, "/s" + std::to_string(i) + ".ini"), 1) << seen;
  // Five files do not divide evenly by two; the first shard takes the extra one.
  EXPECT_NE(seen.find("suite: 3 scenarios (shard 1/2"), std::string::npos) << seen;
  EXPECT_NE(seen.find("suite: 2 scenarios (shard 2/2"), std::string::npos) << seen;
}

TEST_F(SuiteTest, BadUsageAndBadScenariosStopBeforeAnyRun) {
  Write("bad.ini", "[Expect]\nEnd = fine\n");
  Write("badkeys.ini", "[Run]\nKeys = 12:Nope\n");
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {(root_ / "suite" / "bad.ini").string(),
       "bad.ini:2: [Expect] End: expected an end as the report names it"},
      {(root_ / "suite" / "badkeys.ini").string(), "[Run] Keys:"},
      {(root_ / "missing").string(), "no such file or folder"},
      {"--shard 3/2 " + (root_ / "suite").string(), "--shard: bad value '3/2'"},
      {"--jobs 0 " + (root_ / "suite").string(), "--jobs"},
      {"", "no scenario file or folder given"},
  };
  for (const auto& c : cases) {
    // Calls Ulmix directly, since Suite would put its own --jobs 2 before the case's --jobs 0.
    const Run r = Ulmix("suite " + c.args);
    // Status 2 means refused, as distinct from 1 for an expectation that failed.
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
