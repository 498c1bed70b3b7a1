/*
 * Runs DDC scripts and base setups through the driver against a simulated DDC. A test powers on
 * with a scenario text that can inject a fault, opens the channel, places script or table files in
 * the device root, and then compares return codes, the result struct, the trace log and the
 * registers of the simulated chip. The driver keeps its last error and current base setup in the
 * global g_sDDC, so a test that looks at these depends on the calls made before it.
 */
#include <ostream>
#include <set>

#include "hwdriver/ddc_base_setups.h"
#include "rf_fixture.h"

// Found by argument-dependent lookup, so EXPECT_EQ can compare and print them.
bool operator==(const sDDC_TEST_RESULT& a, const sDDC_TEST_RESULT& b) {
  return a.usErrorCode == b.usErrorCode && a.usLine == b.usLine && a.usAddress == b.usAddress &&
         a.usMask == b.usMask && a.usExpected == b.usExpected && a.usRead == b.usRead;
}
// Hex is a lasting state of the stream, so it is set back to decimal for whatever the test
// framework prints next.
void PrintTo(const sDDC_TEST_RESULT& r, std::ostream* os) {
  *os << "{error " << r.usErrorCode << ", line " << r.usLine << ", address 0x" << std::hex << r.usAddress
      << ", mask 0x" << r.usMask << ", expected 0x" << r.usExpected << ", read 0x" << r.usRead << std::dec
      << "}";
}
bool operator==(const sDDC_REQUEST& a, const sDDC_REQUEST& b) {
  return a.usPage == b.usPage && a.usRegister == b.usRegister && a.usValue == b.usValue;
}
void PrintTo(const sDDC_REQUEST& r, std::ostream* os) {
  *os << std::hex << "{page 0x" << r.usPage << ", register 0x" << r.usRegister << ", value 0x" << r.usValue
      << std::dec << "}";
}

namespace {

class Ddc : public RfFixture {
 protected:
  // Asserts that opening succeeds. Tests of a failing open therefore call PowerOn and
  // DDC_OpenChannel themselves.
  void Open(const std::string& scenario = "") {
    PowerOn(scenario);
    ASSERT_EQ(DDC_OpenChannel(), RC_OK);
  }
  // The factory scripts, as the image ships them.
  void InstallFactoryScripts() {
    for (const char* name : {"basic_check", "RCK100R0", "rsin_r0", "tsin_r0", "rby_r0"}) {
      const std::filesystem::path src =
          std::filesystem::path(ULMIX_TEST_IMAGE_DIR) / "Windows" / (std::string(name) + ".gc101");
      std::ifstream in(src, std::ios::binary);
      ASSERT_TRUE(in) << src;
      PutFile(std::string("windows/") + name + ".gc101",
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  // Stores the text as a script file, runs it by name and returns the result struct. The return
  // code is checked with EXPECT, so the struct comes back even after a mismatch. The name is more
  // than a label: RCK100R0 adds a clock check after the script's lines.
  sDDC_TEST_RESULT Run(const std::string& script, eReturnCode expected, const char16_t* name = u"t") {
    PutFile("s/" + plat::WideToUtf8(name) + ".gc101", script);
    sDDC_TEST_RESULT r{};
    EXPECT_EQ(DDC_RunScript(name, u"\\s\\", &r), expected) << script;
    return r;
  }
};

TEST_F(Ddc, FactoryScriptsPassAgainstTheSimulatedDdc) {
  Open();
  InstallFactoryScripts();
  ASSERT_EQ(DDC_SetBaseSetup(1), RC_OK);  // as the hardware initialisation leaves it
  EXPECT_EQ(DDC_Test(u"\\windows\\"), RC_OK);
  EXPECT_EQ(Trace(), "");
  EXPECT_TRUE(rf_->ddc->ClockLocked());
}

// A scenario text that breaks the DDC, and the complete trace the test run must leave.
struct BrokenDdc {
  const char* scenario;
  const char* line;
};
class DdcBroken : public Ddc, public ::testing::WithParamInterface<BrokenDdc> {};

TEST_P(DdcBroken, FactoryScriptsFailWhenTheScenarioBreaksTheDdc) {
  Open(GetParam().scenario);
  InstallFactoryScripts();
  EXPECT_NE(DDC_Test(u"\\windows\\"), RC_OK);
  // The whole trace is compared, so a second error line would fail the test. The clock faults let
  // basic_check pass and show up first in RCK100R0, while the stuck register and the failing reads
  // already stop basic_check.
  EXPECT_EQ(Trace(), GetParam().line);
}
INSTANTIATE_TEST_SUITE_P(
    Scenarios, DdcBroken,
    ::testing::Values(
        BrokenDdc{"[DDC]\nClockFault = 1\n", "DDC_Test[RCK100R0] error. Retcode=424 ErrorCode=6\r\n"},
        BrokenDdc{"[DDC]\nClockCheckFault = 1\n", "DDC_Test[RCK100R0] error. Retcode=418 ErrorCode=9\r\n"},
        BrokenDdc{"[DDC]\nStuckRegister = 0x10:0\n",
                  "DDC_Test[basic_check] error. Retcode=424 ErrorCode=6\r\n"},
        BrokenDdc{"[DDC]\nReadFails = 1\n", "DDC_Test[basic_check] error. Retcode=408 ErrorCode=4\r\n"}));

TEST_F(Ddc, MissingScriptStopsTheTestAfterTheScriptsBeforeIt) {
  Open();
  InstallFactoryScripts();
  std::filesystem::remove(root_ / "fs" / "windows" / "rsin_r0.gc101");
  EXPECT_EQ(DDC_Test(u"\\windows\\"), RC_CANNOT_OPEN);
  // This is the whole trace, so the scripts that ran before the missing one logged no error.
  EXPECT_EQ(Trace(), "DDC_Test[rsin_r0] error. Retcode=423 ErrorCode=5\r\n");
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_SCRIPT_OPEN);
}

TEST_F(Ddc, MaskedCompareAndLineCounts) {
  Open();
  ASSERT_EQ(DDC_WriteRegister(kDDC_NO_PAGE, 2, 0x40), RC_OK);  // page pointer for the 0x10 window
  ASSERT_EQ(DDC_WriteRegister(kDDC_NO_PAGE, 0x10, 0x3412), RC_OK);
  // The fields are error, line, address, mask, expected and read. 0x3412 masked with 0x00FF is
  // 0x12, so the compare passes, and a passing script leaves all but the line count at 0.
  EXPECT_EQ(Run("dcm16 10 00ff 0012\n", RC_OK), (sDDC_TEST_RESULT{0, 1, 0, 0, 0, 0}));
  ASSERT_EQ(DDC_WriteRegister(kDDC_NO_PAGE, 0x10, 0x3456), RC_OK);
  // 0x3456 masked with 0x00FF is 0x56 and not 0x12. The result reports the register as read,
  // 0x3456, without the mask applied.
  EXPECT_EQ(Run("dcm16 10 00ff 0012\n", RC_OUT_OF_LIMITS),
            (sDDC_TEST_RESULT{6, 1, 0x10, 0xFF, 0x12, 0x3456}));
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_COMPARE);

  EXPECT_EQ(Run("", RC_OK), (sDDC_TEST_RESULT{0, 0, 0, 0, 0, 0}));
  // Clears the compare error left from above, so that the code checked next must come from the
  // unknown command.
  g_sDDC.usLastError = 0;
  // An unknown command does not stop the script or change its return code. It is counted as a
  // line, giving 3, and leaves its mark in usLastError alone.
  EXPECT_EQ(Run("clearcnt\nbogus 1 2\nreadcnt\n", RC_OK), (sDDC_TEST_RESULT{0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_UNKNOWN_COMMAND);
  // The failing line is numbered from 1, counting the lines before it.
  EXPECT_EQ(Run("dwr16 3 1\nclearcnt\ndcm16 3 ffff 2\n", RC_OUT_OF_LIMITS).usLine, 3);
}

TEST_F(Ddc, ClockCheckRunsOnlyForRck100r0AfterItsLines) {
  Open();
  const std::string configure = "dwr16 8 0a05\ndwr16 9 8064\n";
  // The same lines under another name: no clock check, nothing read.
  EXPECT_EQ(Run(configure, RC_OK, u"other"), (sDDC_TEST_RESULT{0, 2, 0, 0, 0, 0}));
  // Without the clock configured, the check reads 0 on page 0x13 first.
  EXPECT_EQ(Run("dwr16 8 0\n", RC_CHECKSUM, u"RCK100R0"), (sDDC_TEST_RESULT{9, 0, 0, 0, 0x64CF, 0}));
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_CLOCK_CHECK);
  EXPECT_EQ(Run(configure, RC_OK, u"RCK100R0"), (sDDC_TEST_RESULT{0, 2, 0, 0, 0, 0}));
  const uint64_t before = virtualClock_.TotalSlept();
  Run(configure, RC_OK, u"RCK100R0");
  // The check waits on the virtual clock, so the time slept can be measured without delaying the
  // test.
  EXPECT_GE(virtualClock_.TotalSlept() - before, 50u);
}

TEST_F(Ddc, RequestFailuresGiveTheirResults) {
  Open("[DDC]\nWriteFails = 1\n");
  EXPECT_EQ(Run("clearcnt\ndwr16 1f 00a5\n", RC_DEVICE), (sDDC_TEST_RESULT{3, 2, 0x1F, 0, 0xA5, 0}));
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_WRITE);
  EXPECT_EQ(DDC_SetBaseSetup(46), RC_DEVICE);
  // The setup number is stored even though its writes failed. A number that does not exist, by
  // contrast, leaves the stored one unchanged.
  EXPECT_EQ(g_sDDC.usBaseSetup, 46);
}

TEST_F(Ddc, InitFailureFailsTheOpening) {
  PowerOn("[DDC]\nInitFails = 1\n");
  EXPECT_EQ(DDC_OpenChannel(), RC_DEVICE);
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_INIT);
}

TEST_F(Ddc, MissingChannelFailsTheOpeningAndEveryScript) {
  PowerOn("[DDC]\nMissing = 1\n");
  EXPECT_EQ(DDC_OpenChannel(), RC_DEVICE);
  EXPECT_EQ(g_sDDC.usLastError, DDC_ERR_OPEN);
  EXPECT_EQ(g_sDDC.usBaseSetup, 0);
  sDDC_TEST_RESULT r{};
  // The script file itself is there, so the run gets as far as its first register read and fails
  // with the read error, not with the open error.
  PutFile("s/w.gc101", "dcm16 1 1 1\n");
  EXPECT_EQ(DDC_RunScript(u"w", u"\\s\\", &r), RC_DEVICE);
  EXPECT_EQ(r.usErrorCode, DDC_ERR_READ);
}

TEST_F(Ddc, BaseSetupsLoadTheirRecords) {
  Open();
  const uint64_t before = rf_->ddc->Writes();
  ASSERT_EQ(DDC_SetBaseSetup(2), RC_OK);
  // Each record of a setup costs one write, with no further writes around them.
  EXPECT_EQ(rf_->ddc->Writes() - before, kDDC_BASE_SETUP_RECORDS);
  EXPECT_EQ(g_sDDC.usBaseSetup, 2);
  const sDDC_BASE_SETUP* s2 = DDC_FindBaseSetup(2);
  // Record 0 comes first and 1024 more follow before page 128 begins, so its register 5 is record
  // 1 + 1024 + 5 = 1030.
  EXPECT_EQ(rf_->ddc->Peek(128, 5), s2->psRecords[1 + 1024 + 5].usValue);  // a filter tap
  // The last two records of a setup both write register 1, first 4 and then 12, so 12 remains.
  EXPECT_EQ(rf_->ddc->Peek(kDDC_NO_PAGE, 1), 12);
  for (uint16_t bad : {0, 47, 1000, 1003, 2002, 3000, 3007})
    EXPECT_EQ(DDC_SetBaseSetup(bad), RC_ARGUMENT) << bad;
  EXPECT_EQ(g_sDDC.usBaseSetup, 2);
}

// The stand-in table in the layout of the image's table file.
std::string TableFile() {
  std::string f;
  // Numbers are stored low byte first: 0x1234 becomes 34 12. A setup takes 2 bytes for its number
  // and 6 for each record.
  auto put = [&f](uint16_t v) { f += char(v & 0xFF), f += char(v >> 8); };
  for (const sDDC_BASE_SETUP& s : g_asDDC_BASE_SETUPS) {
    put(s.usNumber);
    for (size_t r = 0; r < kDDC_BASE_SETUP_RECORDS; ++r)
      put(s.psRecords[r].usPage), put(s.psRecords[r].usRegister), put(s.psRecords[r].usValue);
  }
  return f;
}

TEST_F(Ddc, BaseSetupComesFromTheImagesTableWhenThereIsOne) {
  std::string table = TableFile();
  ASSERT_EQ(table.size(), kDDC_BASE_SETUP_FILE_BYTES);
  // Setup 2 (the second record set) with another value for filter tap 5.
  const size_t tap = (2 + kDDC_BASE_SETUP_RECORDS * 6) + 2 + (1 + 1024 + 5) * 6 + 4;
  table[tap] = char(0x34), table[tap + 1] = char(0x12);
  PutFile("Windows/DdcBaseSetups.bin", table);
  Open();
  ASSERT_EQ(DDC_SetBaseSetup(2), RC_OK);
  EXPECT_EQ(rf_->ddc->Peek(128, 5), 0x1234);
  EXPECT_EQ(DDC_SetBaseSetup(47), RC_ARGUMENT);
}

TEST_F(Ddc, DamagedTableFileIsAnErrorNotTheStandIn) {
  const std::string good = TableFile();
  std::string zero = good, twice = good;
  // This damage and the next keep the file size right, so they can be found only by looking at the
  // setup numbers.
  zero[0] = zero[1] = 0;                             // setup number 0
  twice[2 + kDDC_BASE_SETUP_RECORDS * 6] = good[0];  // setup 2 numbered 1 again
  twice[2 + kDDC_BASE_SETUP_RECORDS * 6 + 1] = good[1];
  const std::pair<const char*, std::string> cases[] = {{"one byte short", good.substr(0, good.size() - 1)},
                                                       {"one byte long", good + '\0'},
                                                       {"empty", ""},
                                                       {"number 0", zero},
                                                       {"a number twice", twice}};
  Open();
  for (const auto& [what, bytes] : cases) {
    // The file is replaced after the channel was opened, and the driver still notices: the table
    // is read when a setup is requested.
    PutFile("Windows/DdcBaseSetups.bin", bytes);
    const uint64_t before = rf_->ddc->Writes();
    EXPECT_EQ(DDC_SetBaseSetup(1), RC_NOT_VALID) << what;
    // The table is checked before the first register write, so a damaged file leaves the chip as
    // it was.
    EXPECT_EQ(rf_->ddc->Writes(), before) << what;
  }
  EXPECT_NE(Trace().find("DDC base setup table \\Windows\\DdcBaseSetups.bin not valid"), std::string::npos)
      << Trace();
}

TEST(DdcBaseSetupTable, FormOfTheLists) {
  std::set<uint16_t> numbers;
  for (const sDDC_BASE_SETUP& s : g_asDDC_BASE_SETUPS) {
    numbers.insert(s.usNumber);
    const sDDC_REQUEST* r = s.psRecords;
    EXPECT_EQ(r[0], (sDDC_REQUEST{0xFFFF, 0, 0xFFF0})) << s.usNumber;
    // Points at the first of the four closing records; the records between the first one and here
    // carry the page data.
    const sDDC_REQUEST* end = r + kDDC_BASE_SETUP_RECORDS - 4;
    const sDDC_REQUEST tail[4] = {{0xFFFF, 0, 0x5900}, {0xFFFF, 3, 0x01FF}, {0xFFFF, 1, 4}, {0xFFFF, 1, 12}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(end[i], tail[i]) << s.usNumber << " tail " << i;
    }
    std::set<uint16_t> pages;
    for (const sDDC_REQUEST* p = r + 1; p < end; ++p) pages.insert(p->usPage);
    // The data records must touch exactly 18 pages: 16 to 31, 128 and 160.
    std::set<uint16_t> expected = {128, 160};
    for (uint16_t p = 16; p <= 31; ++p) expected.insert(p);
    EXPECT_EQ(pages, expected) << s.usNumber;
  }
  std::set<uint16_t> expected;
  for (uint16_t n = 1; n <= 46; ++n) expected.insert(n);
  expected.insert({1001, 1002, 2001, 3001, 3002, 3003, 3004, 3005, 3006});
  EXPECT_EQ(numbers, expected);

  const sDDC_REQUEST* a = DDC_FindBaseSetup(1)->psRecords;
  const sDDC_REQUEST* b = DDC_FindBaseSetup(2)->psRecords;
  int differ = 0;
  for (size_t i = 0; i < kDDC_BASE_SETUP_RECORDS; ++i) {
    // The values are replaced by 0 so that page and register alone are compared. Setups 1 and 2
    // must address the same registers in the same order and may differ in values only.
    EXPECT_EQ((sDDC_REQUEST{a[i].usPage, a[i].usRegister, 0}),
              (sDDC_REQUEST{b[i].usPage, b[i].usRegister, 0}))
        << i;
    differ += a[i].usValue != b[i].usValue;
  }
  EXPECT_EQ(differ, 216);
}

}  // namespace
