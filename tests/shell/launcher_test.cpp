/*
 * Checks how the start file's text becomes a program path, and how that program is started, waited
 * for and restarted. Two table tests feed text straight to the parsing functions. The fixture
 * tests write startup.txt files under a temporary device root, call StartFirmware and then
 * WaitFirmwareEnd, and read from the simulator's journal what was really started. Exit codes come
 * from scenario.ini, so a test writes them before the start. The window handle, application mode
 * and process record are globals, which the fixture sets or clears around each test.
 */
#include "shell/launcher.h"

#include <cstring>
#include <fstream>

#include "host/program_paths.h"
#include "platform/fs/fs.h"
#include "shell/shell_state.h"
#include "sim/firmware_journal.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Control characters such as 0x01 and 0x7F are cut like blanks, but only at the ends: the blank
// inside "x y" stays. Text made of white space alone becomes an empty string.
TEST(TrimLine, CutsWhiteSpaceAndControlsFromBothEnds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  \\Windows\\FW.exe \r\n", "\\Windows\\FW.exe"},
      {"\t\x01x y\x7f", "x y"},
      {"plain", "plain"},
      {" \r\n\t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buffer[64];
    // The literal is copied so that TrimLine gets an array it may write to; a new case must fit
    // into 64 bytes with its NUL.
    std::strcpy(buffer, c.in);
    EXPECT_STREQ(TrimLine(buffer), c.out) << '"' << c.in << '"';
  }
}

TEST(StartText, FirstLineTrimmedAndConvertedWithinItsLimits) {
  // 301 characters, more than the 260-element output holds: the backslash and 258 x remain, and
  // the last element is left for the NUL.
  const std::string longLine = "\\" + std::string(300, 'x');
  const struct {
    std::string in;
    std::u16string program;
  } cases[] = {
      {"  \\Windows\\FW.exe \r\nsecond\n", u"\\Windows\\FW.exe"},
      {std::string("\\A.exe\0\\B.exe", 13), u"\\A.exe"},              // a NUL ends the text
      {"\\Windows\\\xE9t\xE9.exe", u"\\Windows\\\u00E9t\u00E9.exe"},  // system code page
      {longLine, u"\\" + std::u16string(258, u'x')},                  // 259 characters count
      {"\r\n", u""},
      {"", u""},
      // Saved by an editor as UTF-8: the byte order mark is no part of the path.
      {"\xEF\xBB\xBF\\Windows\\\xC3\xA9t\xC3\xA9.exe\r\n", u"\\Windows\\\u00E9t\u00E9.exe"},
      {"\xEF\xBB\xBF", u""},
  };
  for (const auto& c : cases) {
    char16_t program[260];
    // The length is passed explicitly, so the case with the NUL hands over all 13 bytes (6 + 1 +
    // 6) and the function itself has to stop at the NUL.
    LAUNCHER_ProgramFromStartText(c.in.data(), c.in.size(), program, 260);
    EXPECT_EQ(std::u16string(program), c.program) << c.in;
  }
}

class LauncherTest : public ShellTest {
 protected:
  void SetUp() override {
    // The base class goes first: copy_file creates no directories, so fs/Windows must already
    // exist.
    ShellTest::SetUp();
    std::filesystem::copy_file(ULMIX_PROGRAM_FIRMWARE_STANDIN, root_ / "fs" / "Windows" / "FW.exe");
    std::filesystem::create_directories(root_ / "fs" / "Nand Flash" / "Network" / "AutoStart");
    g_hShellMainWindow = 0;
    g_eAppMode = APPMODE_NORMAL;
  }
  void TearDown() override {
    // The process record is a global and would otherwise carry an ended process into the next
    // test.
    g_sFirmwareProcess = {};
    ShellTest::TearDown();
  }
  // The path is relative to the device's file system; binary mode keeps CR and LF exactly as
  // given.
  void WriteHost(const std::filesystem::path& rel, const std::string& text) {
    std::ofstream(root_ / "fs" / rel, std::ios::binary) << text;
  }
  // The codes form a comma-separated list, used up one per firmware start.
  void Scenario(const std::string& codes) {
    std::ofstream(root_ / "hw" / "scenario.ini") << "[Firmware]\nexit_codes=" << codes << "\n";
  }
  std::vector<sim::FirmwareStart> Starts() { return sim::ReadStarts(root_); }
};

TEST_F(LauncherTest, PathWithBlanksAndCrLfStartsWithTheCommandLine) {
  WriteHost("Windows/startup.txt", "   \\Windows\\FW.exe  \r\nignored second line\n");
  ASSERT_TRUE(StartFirmware(u"0", u"408"));
  EXPECT_FALSE(WaitFirmwareEnd());
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].commandLine, " 0,0,408");  // the console boot has no window: " 0,"
}

// The two start files name different programs, so the journal shows which file was used. The
// command line carries the window handle first and then both arguments in order, as in "
// 4242,408,0".
TEST_F(LauncherTest, FileOrderFollowsTheApplicationMode) {
  std::filesystem::copy_file(root_ / "fs/Windows/FW.exe", root_ / "fs/Windows/NAND.exe");
  WriteHost("Nand Flash/Network/AutoStart/startup.txt", "\\Windows\\NAND.exe\n");
  WriteHost("Windows/startup.txt", "\\Windows\\FW.exe\n");
  g_hShellMainWindow = 4242;
  ASSERT_TRUE(StartFirmware(u"0", u"0"));
  WaitFirmwareEnd();
  g_eAppMode = APPMODE_APPLICATION;  // only the system copy
  ASSERT_TRUE(StartFirmware(u"408", u"0"));
  WaitFirmwareEnd();
  // A NAND copy naming a missing program: the system copy serves.
  g_eAppMode = APPMODE_NORMAL;
  WriteHost("Nand Flash/Network/AutoStart/startup.txt", "\\Windows\\Missing.exe\n");
  ASSERT_TRUE(StartFirmware(u"0", u"408"));
  WaitFirmwareEnd();
  const auto starts = Starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].program, "\\Windows\\NAND.exe");
  EXPECT_EQ(starts[1].program, "\\Windows\\FW.exe");
  EXPECT_EQ(starts[2].program, "\\Windows\\FW.exe");
  EXPECT_EQ(starts[0].commandLine, " 4242,0,0");
  EXPECT_EQ(starts[1].commandLine, " 4242,408,0");
  EXPECT_EQ(starts[2].commandLine, " 4242,0,408");
}

// A missing file and a first line that is empty after trimming fail alike: no process is recorded,
// so the wait returns false and the journal stays empty.
TEST_F(LauncherTest, NoUsableStartFileFailsAndNothingIsWaitedFor) {
  EXPECT_FALSE(StartFirmware(u"0", u"0"));  // neither file exists
  EXPECT_FALSE(g_sFirmwareProcess.process);
  EXPECT_FALSE(WaitFirmwareEnd());
  WriteHost("Windows/startup.txt", " \r\n");  // empty path
  EXPECT_FALSE(StartFirmware(u"0", u"0"));
  EXPECT_FALSE(WaitFirmwareEnd());
  EXPECT_TRUE(Starts().empty());
}

TEST_F(LauncherTest, ExitCode33AsksForARestart) {
  WriteHost("Windows/startup.txt", "\\Windows\\FW.exe");
  Scenario("33, 1, 0");
  // Only 33 makes the wait return true; the codes 1 and 0 both end without a restart request.
  for (bool expected : {true, false, false}) {
    ASSERT_TRUE(StartFirmware(u"0", u"0"));
    EXPECT_EQ(WaitFirmwareEnd(), expected);
  }
  EXPECT_EQ(Starts().size(), 3u);
}

// A firmware that removes its start file and asks for a restart: the failed
// start must not leave the ended process behind to be waited for again.
TEST_F(LauncherTest, FailedStartAfterARestartRequestLeavesNoProcessToWaitFor) {
  WriteHost("Windows/startup.txt", "\\Windows\\FW.exe");
  Scenario("33");
  ASSERT_TRUE(StartFirmware(u"0", u"0"));
  ASSERT_TRUE(WaitFirmwareEnd());
  // The file goes only after the first process has ended with 33, so the second start fails while
  // the old exit code could still be found.
  std::filesystem::remove(root_ / "fs" / "Windows" / "startup.txt");
  EXPECT_FALSE(StartFirmware(u"0", u"0"));
  EXPECT_FALSE(g_sFirmwareProcess.process);
  EXPECT_EQ(g_sFirmwareProcess.processId, 0u);
  EXPECT_FALSE(WaitFirmwareEnd()) << "the old exit code 33 must not ask for another start";
  EXPECT_EQ(Starts().size(), 1u);
}

}  // namespace
