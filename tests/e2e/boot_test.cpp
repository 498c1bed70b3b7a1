#include <algorithm>
#include <regex>

#include "tests/e2e/boot_fixture.h"

namespace {

std::string Record(int test, const std::string& name, const std::string& step, const std::string& state) {
  auto sz = [](const std::string& s) { return "\"" + s + "\"(" + std::to_string(2 * s.size()) + ")"; };
  return "Test" + std::to_string(test) + ": Name=" + sz(name) + " Step=" + sz(step) + " State=" + sz(state);
}

// The processes "(pid N)" of a boot report's list: each must have ended (gone,
// or a zombie nobody reaped yet). Returns how many the list names.
int ExpectEachEnded(const std::string& list) {
  const std::regex pid(R"(\(pid (\d+)\))");
  int pids = 0;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), pid); it != std::sregex_iterator();
       ++it, ++pids) {
    std::ifstream stat("/proc/" + (*it)[1].str() + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    EXPECT_TRUE(text.empty() || (close != std::string::npos && text[close + 2] == 'Z'))
        << (*it)[1] << " still runs: " << text;
  }
  return pids;
}

TEST_F(BootTest, HealthyConsoleBootStartsTheFirmwareOnceAndSwitchesOff) {
  const Run r = Boot("");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n\r\n\r\n\r  QTA Command Shell"), std::string::npos);
  EXPECT_NE(r.out.find("\n\r   HW Init          ok  ("), std::string::npos);
  EXPECT_NE(r.out.find("\n\r   Li BAT           ok  ("), std::string::npos);
  EXPECT_NE(r.out.find("\n\r   NrOfTests: 6"), std::string::npos);
  EXPECT_EQ(Count(r.out, "\n\r\n\r  Self Test Info:"), 1);
  EXPECT_NE(r.out.find("\n\r\n\r  Starting Firmware  ok"), std::string::npos);
  EXPECT_NE(r.out.find("NrOfTests 6"), std::string::npos);
  EXPECT_NE(r.out.find(Record(1, "Hardware Check:", "Ready", "OK")), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, " State=\"OK\"(4)"), 6) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 1\n"), std::string::npos);
  EXPECT_NE(r.out.find("command line \" 0,0,0\" exit code 0"), std::string::npos);
  EXPECT_NE(r.out.find("LC_ENA high: +"), std::string::npos);
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos);
  EXPECT_NE(r.out.find("Ended by the power switch: none"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("explorer.exe: started"), std::string::npos);
}

struct FaultCase {
  const char* what;
  const char* scenario;
  const char* damage;  // a file below fs/ overwritten with garbage before the boot ("" none)
  int slot;            // test key of the failing entry, -1: all pass
  const char* name;
  const char* step;
  const char* code;  // ErrorCode as recorded ("" when the callee decides)
  const char* commandLine;
};

constexpr const char* kScreenshotToc = "NAND Flash/ScreenShots/TOC.dat";

class FaultTest : public BootTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FailingCheckShowsInTableRecordsAndCommandLine) {
  const FaultCase& c = GetParam();
  if (*c.damage == '-') {
    std::filesystem::remove(root_ / "fs" / (c.damage + 1));
  } else if (*c.damage) {
    std::ofstream(root_ / "fs" / c.damage, std::ios::trunc) << "garbage";
  }
  const Run r = Boot(c.scenario);
  ASSERT_EQ(r.status, 0) << r.out;
  if (c.slot < 0) {
    EXPECT_EQ(Count(r.out, " State=\"OK\"(4)"), 6) << r.out;
  } else {
    EXPECT_NE(r.out.find(Record(c.slot, c.name, c.step, std::string("ERROR"))), std::string::npos) << r.out;
    // The failing slot's record: its code and its blink code (slot + 1).
    const size_t at = r.out.find("Test" + std::to_string(c.slot) + ": Name=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string record = r.out.substr(at, r.out.find('\n', at) - at);
    if (*c.code)
      EXPECT_NE(record.find("ErrorCode=\"" + std::string(c.code) + "\"(4)"), std::string::npos) << record;
    EXPECT_NE(record.find("BlinkCode=\"" + std::to_string(c.slot + 1) + "\"(4)"), std::string::npos)
        << record;
    EXPECT_NE(r.out.find(std::string("ERROR    Please contact service")), std::string::npos) << r.out;
  }
  EXPECT_NE(r.out.find(std::string("command line \"") + c.commandLine + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos);
}

// The faults a scenario file can give are a suite of their own
// (tests/scenarios/fault_*.ini); these damage the device's files.
INSTANTIATE_TEST_SUITE_P(
    Checks, FaultTest,
    ::testing::Values(FaultCase{"DamagedTocNotReorganised", "", kScreenshotToc, 3,
                                "Data Logger:", "Reorg Screens", "431", " 0,408,0"},
                      FaultCase{"BatteryFile", "", "-Windows/5108_42_07.bci", 5, "Battery:", "Battery File",
                                "407", " 0,408,0"},
                      FaultCase{"ReorgData", "", "NAND Flash/DataLogger/TOC.dat", 3,
                                "Data Logger:", "Reorg Data", "431", " 0,408,0"},
                      FaultCase{"ReorgDemodWave", "[Parameters]\ng_bAUDIO_DEMODULATION=true\n",
                                "NAND Flash/DemodWave/TOC.dat", 3, "Data Logger:", "Reorg DemodWave", "431",
                                " 0,408,0"},
                      FaultCase{"DamagedTocReorganised", "[Parameters]\ng_bSTOP_AT_SELFTEST_ERROR=true\n",
                                kScreenshotToc, -1, "", "", "", " 0,0,0"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.what); });

TEST_F(BootTest, ScenarioErrorStopsTheRunBeforePowerOn) {
  const std::filesystem::path fresh = root_ / "never-created";
  std::ofstream(root_ / "bad.ini") << "[RF]\nPll1 = unlocked\n[DDC]\nClockFault = maybe\n";
  const Run r =
      Ulmix("run --console --root " + fresh.string() + " --scenario " + (root_ / "bad.ini").string());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("bad.ini:4: [DDC] ClockFault: expected 0 or 1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Boot report"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(fresh)) << "nothing is laid out for a scenario that was refused";
}

// A firmware still running at the time-out: the power switch ends it with
// the shell, names both, and nothing of the instrument runs on.
TEST_F(BootTest, TimeOutEndsEveryProcessOfTheInstrument) {
  std::ofstream(root_ / "long.ini") << "[Firmware]\nrun_ms = 60000\n";
  const Run r = Ulmix("run --console --speed max --timeout 30 --root " + root_.string() + " --scenario " +
                      (root_ / "long.ini").string());
  EXPECT_EQ(r.status, 1) << r.out;
  ASSERT_NE(r.out.find("End: did not switch off"), std::string::npos) << r.out;
  const std::regex ended(R"(Ended by the power switch: (.*)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, ended)) << r.out;
  const std::string list = m[1];
  EXPECT_NE(list.find("UlmixShell"), std::string::npos) << list;
  EXPECT_NE(list.find("FirmwareStandIn.exe (pid "), std::string::npos) << list;
  const int pids = ExpectEachEnded(list);
  EXPECT_EQ(pids, 2);
}

// The battery pulled at an instrument time while the firmware runs: time
// stops there, both processes end in the same instant (the shell never sees
// its firmware end, so it neither writes records again nor restarts it),
// and the same pull time gives the same boot up to it, at any host speed.
TEST_F(BootTest, PulledBatteryStopsEveryProcessAtThatInstrumentTime) {
  // The real firmware: its modules run until they are told to quit, which nothing does.
  std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc)
      << "\\Windows\\FirmwareMain.exe\r\n";
  auto pull = [&] {
    return Ulmix("run --console --speed max --timeout 30 --pull-battery 4000 --root " + root_.string());
  };
  const Run r = pull();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("End: battery pulled\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Time: instrument 4000 ms"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 1\n"), std::string::npos) << r.out;
  const std::regex ended(R"(Ended by the power switch: (.*)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, ended)) << r.out;
  const std::string list = m[1];
  const int pids = ExpectEachEnded(list);
  EXPECT_EQ(pids, 2) << list;
  // Lines of one instant come in the order their threads ran: compared as a set.
  auto journal = [&] {
    std::ifstream in(root_ / "hw" / "modules.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  };
  const std::string first = journal();
  EXPECT_NE(first.find("modules started"), std::string::npos) << first;
  const Run again = pull();
  EXPECT_NE(again.out.find("End: battery pulled\n"), std::string::npos) << again.out;
  EXPECT_EQ(journal(), first);
  for (const char* bad : {"0", "-5", "12x", ""})
    EXPECT_EQ(Ulmix("run --console --root " + root_.string() + " --pull-battery '" + bad + "'").status, 2)
        << bad;
}

// Both TOC files of a filled store deleted: every boot finds the store
// damaged until it is rebuilt, and the rebuild finds every record.
TEST_F(BootTest, StoreWithoutTocFilesStaysDamagedUntilItsRecordsAreRebuilt) {
  const std::string store = "store --root " + root_.string() + " datalogger ";
  ASSERT_EQ(Ulmix(store + "fill --records 5").status, 0);
  std::filesystem::remove(root_ / "fs" / "NAND Flash" / "DataLogger" / "TOC.dat");
  std::filesystem::remove(root_ / "fs" / "NAND Flash" / "DataLogger" / "TOC1.dat");
  for (int boot = 0; boot < 2; ++boot) {
    const Run r = Boot("");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(Record(3, "Data Logger:", "Reorg Data", "ERROR")), std::string::npos)
        << "boot " << boot << ":\n"
        << r.out;
    EXPECT_NE(r.out.find("ErrorCode=\"431\"(4)"), std::string::npos) << r.out;
  }
  const Run rebuilt = Boot("[Parameters]\ng_bSTOP_AT_SELFTEST_ERROR=true\n");
  EXPECT_EQ(Count(rebuilt.out, " State=\"OK\"(4)"), 6) << rebuilt.out;
  const Run check = Ulmix(store + "check");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("valid=5\n"), std::string::npos) << check.out;
}

TEST_F(BootTest, RestartCodesGiveFourStartsAndOneConsoleTable) {
  const Run r = Boot("[Firmware]\nexit_codes=33,33,33,0\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 4\n"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, "command line \" 0,0,0\" exit code 33"), 3);
  EXPECT_EQ(Count(r.out, "command line \" 0,0,0\" exit code 0"), 1);
  EXPECT_EQ(Count(r.out, "\n\r\n\r  Self Test Info:"), 1);
  EXPECT_EQ(Count(r.out, "\n\r\n\r  Starting Firmware  ok"), 4);
}

// No firmware starts when the start file names a program that is not on the
// device, or none: the report says what the start file named (the optional
// AutoStart file is left out when missing).
TEST_F(BootTest, ProgramTheStartFileNamesIsInTheReportWhenNoFirmwareStarted) {
  const struct {
    const char* startFile;
    const char* line;
  } cases[] = {
      {"  \\Windows\\Missing.exe\t\r\nsecond line\r\n",
       "Firmware starts: 0\n  \\Windows\\startup.txt names \\Windows\\Missing.exe, which is not on the "
       "device\n"},
      {"Gone.exe\r\n", "  \\Windows\\startup.txt names \\Windows\\Gone.exe, which is not on the device\n"},
      {" \r\n", "Firmware starts: 0\n  \\Windows\\startup.txt names no program\n"},
      {"\xEF\xBB\xBFGone\xC3\xA9.exe\r\n",
       "  \\Windows\\startup.txt names \\Windows\\Gone\xC3\xA9.exe, which is not on the device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startFile);
    std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc | std::ios::binary)
        << c.startFile;
    const Run r = Ulmix("run --console --speed max --timeout 10 --root " + root_.string());
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("AutoStart"), std::string::npos) << r.out;
  }
}

TEST_F(BootTest, StartModes) {
  // Shell mode with ActiveSync: desktop started, nothing initialised, exit 2.
  Reg("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"APPMode\"=\"Shell\"\n\"USBMode\"=\"ActiveSync\"\n");
  Run r = Boot("");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(DesktopStarted()) << r.out;
  EXPECT_NE(r.out.find("Shell exit code: 2"), std::string::npos);
  EXPECT_EQ(r.out.find("QTA Command Shell"), std::string::npos);
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos);

  // Ulmix connection without an application mode: desktop and normal boot.
  Reg("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"APPMode\"=-\n\"USBMode\"=\"Ulmix\"\n");
  r = Boot("");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(DesktopStarted()) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 1"), std::string::npos);

  // Debug, windowed (the shell's own tests): no firmware, stays on the start screen.
}

}  // namespace
