// CLog: prefixes, trimming, emptying, dropped messages and the DIAG set-up.
#include "diagnostics/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "diagnostics/diag.h"
#include "diagnostics/diag_testing.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/text/format.h"
#include "tests/support/device_root_test.h"

namespace {

// Checks the exact bytes a CLog leaves in its file or on stderr, then the DIAG functions that
// create and share the global logs. Most file tests build a log on kPath, write to it and read the
// file back while the log still exists. SetUp creates the folder first, because a log whose file
// cannot be created silently turns to the debug output. TearDown resets DIAG, since its global
// logs outlive a test and would make the next DIAG_Init keep them.
class Log : public ulmix_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\LogFiles\\"));
  }
  void TearDown() override {
    DIAG_ResetForTesting();
    DeviceRootTest::TearDown();
  }
  static constexpr const char16_t* kPath = u"\\NAND Flash\\LogFiles\\Test.log";
};

TEST_F(Log, LogWithoutPathWritesToTheDebugOutput) {
  CLog log;
  char16_t name[260];
  EXPECT_FALSE(log.GetFileName(name, 260));
  EXPECT_FALSE(log.ResetFile());
  ::testing::internal::CaptureStderr();
  log.WriteLine(u"hello %d %s", 42, u"w\u00e4rld");
  // A mutex name and a flag do not make up for the null path. The tick flag leaves no mark on
  // "part", as Write adds neither prefix nor line end.
  CLog named(nullptr, u"Global_Debug", LOG_FLAG_TICK);
  named.Write(u"part");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "hello 42 w\xC3\xA4rld\r\npart");
}

TEST_F(Log, TraceLinePrefixAndWriteParts) {
  CLog log(kPath, u"Test_Mutex", LOG_FLAG_STAMP);
  log.Write(u"first ");
  log.WriteLine(u"second %s", "x");
  log.WriteLine(u"third");
  const std::string text = ReadFile(kPath);
  const std::regex stamp("[ 0-9][0-9]\\.[0-9]{2}\\.[0-9]{4} [ 0-9][0-9]:[0-9]{2}:[0-9]{2}: ");
  // The stamp comes from WriteLine, even in the middle of a line: the first one stands after
  // "first ", not before it.
  EXPECT_TRUE(std::regex_match(text, std::regex("first " +
                                                std::string("[ 0-9][0-9]\\.[0-9]{2}\\.[0-9]{4} "
                                                            "[ 0-9][0-9]:[0-9]{2}:[0-9]{2}: ") +
                                                "second x\r\n[ 0-9][0-9]\\.[0-9]{2}\\.[0-9]{4} "
                                                "[ 0-9][0-9]:[0-9]{2}:[0-9]{2}: third\r\n")))
      << text;
  char16_t name[260];
  ASSERT_TRUE(log.GetFileName(name, 260));
  EXPECT_EQ(std::u16string(name), kPath);
  ASSERT_TRUE(log.ResetFile());
  EXPECT_EQ(ReadFile(kPath), "");
}

// The stamp is written digit by digit; it must read as the printf format
// does, padding included, for short and long fields alike.
TEST_F(Log, DateTimeStampReadsAsItsFormat) {
  // The fields run year, month, day of week, day, hour, minute, second, millisecond, so the third
  // row is 31 December 999.
  const plat::SystemTime times[] = {
      {2024, 3, 4, 14, 12, 0, 0, 0},  // two-digit day and hour
      {2024, 1, 1, 5, 7, 8, 9, 0},    // one-digit day and hour: padded with a blank
      {999, 12, 0, 31, 23, 59, 59, 0},
      {9, 1, 0, 1, 0, 0, 0, 0},
      {65535, 65535, 0, 65535, 65535, 65535, 65535, 0},  // cut to 19 characters
  };
  for (const plat::SystemTime& t : times) {
    plat::VirtualClock clock;
    plat::ScopedClock scoped(clock);
    clock.SetLocalTime(t);
    // The expected text is built from what the clock returns, not from t, so a clock that adjusted
    // a field would change both sides alike.
    const plat::SystemTime now = plat::GetLocalTime();
    // Room for 19 characters and the terminator. With 65535 in each field the text stops at
    // "65535.65535.65535 6".
    char16_t expected[20];
    // The year is padded to two digits only: year 9 reads "09" and year 999 reads "999".
    plat::Format(expected, 20, u"%2d.%02d.%02d %2d:%02d:%02d", now.day, now.month, now.year, now.hour,
                 now.minute, now.second);
    char16_t stamp[20];
    CLog::GetDateTimeStamp(stamp);
    EXPECT_EQ(std::u16string(stamp), std::u16string(expected)) << t.year << "-" << t.month << "-" << t.day;
  }
  // A trace line starts with the same stamp, a colon and a blank.
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  clock.SetLocalTime({2024, 1, 1, 5, 7, 8, 9, 0});
  CLog log(kPath, u"Test_Mutex", LOG_FLAG_STAMP);
  log.WriteLine(u"x");
  EXPECT_EQ(ReadFile(kPath), " 5.01.2024  7:08:09: x\r\n");
}

TEST_F(Log, TickAndHexPrefixesAndFlagBits) {
  CLog log(kPath, nullptr, LOG_FLAG_TICK | LOG_FLAG_HEX);
  log.WriteLine(u"m");
  // The tick comes before the hex field, each with its own colon and blank.
  EXPECT_TRUE(std::regex_match(ReadFile(kPath), std::regex("[0-9]+: [0-9A-F]{4,8}: m\r\n")))
      << ReadFile(kPath);
  // Bit 2 is dropped from the flags while the others are kept: 2 gives 0 and 63 gives 61.
  EXPECT_EQ(CLog(kPath, nullptr, 2).Flags(), 0);
  EXPECT_EQ(CLog(kPath, nullptr, 63).Flags(), 1 | 4 | 8 | 16 | 32);
}

TEST_F(Log, MessageWithoutEightBitFormIsDroppedWhole) {
  CLog log(kPath, nullptr, 0);
  log.WriteLine(u"keep \u20ac");  // the euro sign has a code-page byte
  // One character without a code-page byte discards the whole message, its convertible text and
  // line end included.
  log.WriteLine(u"drop \u4e2d");
  log.Write(u"");
  EXPECT_EQ(ReadFile(kPath), "keep \x80\r\n");
}

TEST_F(Log, LongMessageIsCutToTheBuffer) {
  CLog log(kPath, nullptr, LOG_FLAG_STAMP);
  log.WriteLine(u"%s", std::string(5000, 'x'));
  const std::string text = ReadFile(kPath);
  // The limit of 1023 characters includes the 21 of stamp, colon and blank, which leaves 1002 of
  // the 5000 x. The line end is added after the cut, so a cut line still ends properly.
  EXPECT_EQ(text.size(), 1023u + 2u);
  EXPECT_EQ(text.substr(text.size() - 3), "x\r\n");
}

TEST_F(Log, TrimmingAtConstruction) {
  std::string big;
  // Numbered lines make each part of the file distinct, so keeping the wrong 25600 bytes would
  // show.
  for (int i = 0; big.size() < 60000; ++i) big += "line " + std::to_string(i) + "\r\n";
  big.resize(60000);
  WriteFile(kPath, big);
  { CLog trace(kPath, u"Test_Mutex", LOG_FLAG_STAMP); }
  // Trimming happens in the constructor and keeps the last 25600 bytes, counted in bytes, so the
  // first line left may be a partial one.
  EXPECT_EQ(ReadFile(kPath), big.substr(60000 - 25600));

  // A file of exactly 51200 bytes is still within the limit and stays whole.
  const std::string exact(51200, 'y');
  WriteFile(kPath, exact);
  { CLog trace(kPath, u"Test_Mutex", LOG_FLAG_STAMP); }
  EXPECT_EQ(ReadFile(kPath), exact);

  // The service log never trims; a recreated log starts empty; other sizes.
  WriteFile(kPath, big);
  { CLog service(kPath, u"Test_Mutex", LOG_FLAG_NO_SIZE_CHECK); }
  EXPECT_EQ(ReadFile(kPath).size(), 60000u);
  { CLog small(kPath, nullptr, 1000, 10); }
  // Needs the 60000 bytes the service log left in place. With a maximum of 1000 and a last
  // argument of 10, the final 100 bytes stay.
  EXPECT_EQ(ReadFile(kPath), big.substr(60000 - 100));
  { CLog fresh(kPath, nullptr, LOG_FLAG_RECREATE); }
  EXPECT_EQ(ReadFile(kPath), "");
}

TEST_F(Log, FileThatCannotBeCreatedFallsBackToTheDebugOutput) {
  CLog log(u"\\No Such Dir\\x.log", nullptr, 0);
  char16_t name[260];
  EXPECT_FALSE(log.GetFileName(name, 260));
  ::testing::internal::CaptureStderr();
  log.WriteLine(u"to debug");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to debug\r\n");
}

TEST_F(Log, AssignmentCopiesTheState) {
  CLog source(kPath, u"Test_Mutex", LOG_FLAG_HEX, 1000, 20);
  CLog copy;
  // The copy takes over the path too, so it writes to the same file as source.
  copy = source;
  EXPECT_EQ(copy.Flags(), LOG_FLAG_HEX);
  EXPECT_EQ(copy.MaxFileSize(), 1000);
  copy.Write(u"via copy");
  EXPECT_EQ(ReadFile(kPath), "via copy");
}

TEST_F(Log, DiagInitSetsUpTheThreeLogsOnce) {
  DIAG_Init(u"\\NAND Flash\\", u"Logs2");
  ASSERT_TRUE(pGlobalDebugLog && pGlobalTraceLog && pGlobalServiceLog);
  EXPECT_EQ(pGlobalDebugLog->Flags(), LOG_FLAG_TICK | LOG_FLAG_HEX);
  EXPECT_EQ(pGlobalTraceLog->Flags(), LOG_FLAG_STAMP);
  EXPECT_EQ(pGlobalServiceLog->Flags(), LOG_FLAG_NO_SIZE_CHECK);
  char16_t name[260];
  ASSERT_TRUE(pGlobalTraceLog->GetFileName(name, 260));
  EXPECT_EQ(std::u16string(name), u"\\NAND Flash\\Logs2\\Trace.log");
  pGlobalServiceLog->WriteLine(u"svc");
  EXPECT_EQ(ReadFile(u"\\NAND Flash\\Logs2\\Service.log"), "svc\r\n");

  CLog* const trace = pGlobalTraceLog;
  // A second call changes nothing while the logs exist: the pointer stays the same and paths still
  // lead to the first directory.
  DIAG_Init(u"\\SD Memory\\", u"Other");
  EXPECT_EQ(pGlobalTraceLog, trace);
  ASSERT_TRUE(DIAG_GetLogPathFile(name, 260, u"X.log"));
  EXPECT_EQ(std::u16string(name), u"\\NAND Flash\\Logs2\\X.log");
  char16_t small[10] = u"keep";
  // The path needs 23 characters and a terminator. When it does not fit, the call fails and leaves
  // the buffer as it was, without a shortened path.
  EXPECT_FALSE(DIAG_GetLogPathFile(small, 10, u"X.log"));
  EXPECT_EQ(std::u16string(small), u"keep");

  CLog* own = DIAG_GetLogObject(u"Own.log", LOG_FLAG_NO_SIZE_CHECK, u"Own_Mutex");
  // Here the caller owns the log and deletes it. The check must come first, because the function
  // can also return the shared debug log, which must not be deleted.
  ASSERT_NE(own, pGlobalDebugLog);
  own->WriteLine(u"own");
  delete own;
  EXPECT_EQ(ReadFile(u"\\NAND Flash\\Logs2\\Own.log"), "own\r\n");
  DIAG_DeInit();
  EXPECT_EQ(pGlobalTraceLog, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(plat::WideToUtf8(DIAG_wstrVersion).c_str()), "V0.0.1");
}

TEST_F(Log, DiagWithoutLogDirectoryUsesTheDebugOutput) {
  ::testing::internal::CaptureStderr();
  DIAG_Init(u"\\Missing Volume\\", u"LogFiles");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("CreateDir: \\Missing Volume\\LogFiles; error: 3"), std::string::npos) << err;
  // The service log has no fallback and stays null, so callers must test it before use, while the
  // trace log still exists and writes to the debug output.
  EXPECT_EQ(pGlobalServiceLog, nullptr);
  ASSERT_NE(pGlobalTraceLog, nullptr);
  char16_t name[260] = u"keep";
  EXPECT_FALSE(pGlobalTraceLog->GetFileName(name, 260));
  EXPECT_FALSE(DIAG_GetLogPathFile(name, 260, u"X.log"));
  EXPECT_EQ(std::u16string(name), u"keep");
  // Without a log directory the shared debug log is returned in place of a new object.
  EXPECT_EQ(DIAG_GetLogObject(u"X.log", 0, u"M"), pGlobalDebugLog);
}

}  // namespace
