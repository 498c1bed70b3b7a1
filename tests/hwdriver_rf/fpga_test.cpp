/*
 * Takes the FPGA driver through download, status query, register defaults and self check on a
 * simulated FPGA. A test powers on with a scenario, which may preload, stop or disturb the FPGA,
 * then opens the channel and calls the driver. Results are read from return codes, the trace log,
 * the simulated FPGA and the file FPGAcodeInfo.txt. The channel must be open before a download or
 * register access can succeed.
 */
#include <fstream>
#include <iterator>

#include "rf_fixture.h"

namespace {

std::string FactoryBitstream() {
  std::ifstream in(ULMIX_TEST_BITSTREAM, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Fpga : public RfFixture {
 protected:
  // Places the file and opens the channel but does not download it, so the FPGA is still unloaded
  // afterwards.
  void LoadFactoryFile() {
    PutFile("Windows/qv7k_top_2010_03_15.bit", FactoryBitstream());
    ASSERT_EQ(FPGA_OpenChannel(), RC_OK);
  }
};

TEST_F(Fpga, DownloadOfTheFactoryBitstreamLoadsAndRuns) {
  PowerOn();
  LoadFactoryFile();
  // Starts as true, so the false expected below must have been written by the query.
  bool ok = true;
  ASSERT_EQ(FPGA_IsProgDownloadOK(&ok), RC_OK);
  EXPECT_FALSE(ok);
  EXPECT_EQ(FPGA_Download(u"\\Windows\\qv7k_top_2010_03_15.bit"), RC_OK);
  ASSERT_EQ(FPGA_IsProgDownloadOK(&ok), RC_OK);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::exists(root_ / "fs" / "FPGAcodeInfo.txt"));
  // A successful download leaves this file behind, and it is empty: its existence is the
  // information.
  EXPECT_EQ(std::filesystem::file_size(root_ / "fs" / "FPGAcodeInfo.txt"), 0u);
  // The self test's FPGA check.
  FPGA_SetParaDefault(false);
  plat::Sleep(10);
  EXPECT_EQ(FPGA_CheckDefaultValues(), RC_OK);
  EXPECT_EQ(Trace(), "");
}

TEST_F(Fpga, CorruptedBitstreamGivesTheChecksumStatus) {
  PowerOn();
  std::string bits = FactoryBitstream();
  // Flipping a bit in the middle leaves the size and the header intact. The file passes the header
  // parser, and the error comes from the checksum over the data.
  bits[bits.size() / 2] ^= 0x01;  // one frame bit
  PutFile("Windows/bad.bit", bits);
  ASSERT_EQ(FPGA_OpenChannel(), RC_OK);
  EXPECT_EQ(FPGA_Download(u"\\Windows\\bad.bit"), RC_CHECKSUM);
  EXPECT_NE(Trace().find("FPGA checksum error \\Windows\\bad.bit\r\n"), std::string::npos);
  bool ok = true;
  FPGA_IsProgDownloadOK(&ok);
  EXPECT_FALSE(ok);
}

// A status reported for the download, with the return code and the start of the log message it
// must become.
struct DownloadStatusCase {
  int status;
  eReturnCode rc;
  const char* message;
};
class FpgaDownloadStatus : public Fpga, public ::testing::WithParamInterface<DownloadStatusCase> {};

TEST_P(FpgaDownloadStatus, DriverStatusesMapToCodesAndMessages) {
  const DownloadStatusCase& c = GetParam();
  // The file is good in all cases, so the injected status alone decides the outcome.
  PowerOn("[FPGA]\nDownloadStatus = " + std::to_string(c.status) + "\n");
  LoadFactoryFile();
  EXPECT_EQ(FPGA_Download(u"\\Windows\\qv7k_top_2010_03_15.bit"), c.rc);
  EXPECT_NE(Trace().find(std::string(c.message) + "\\Windows\\qv7k_top_2010_03_15.bit"), std::string::npos)
      << Trace();
}
INSTANTIATE_TEST_SUITE_P(
    Statuses, FpgaDownloadStatus,
    ::testing::Values(DownloadStatusCase{1, RC_TIMEOUT, "FPGA clear mem error (timeout) "},
                      DownloadStatusCase{2, RC_CHECKSUM, "FPGA checksum error "},
                      DownloadStatusCase{3, RC_FPGA_START, "FPGA startup error (timeout) "},
                      DownloadStatusCase{7, RC_DEVICE, "FPGA programming failed "}));

TEST_F(Fpga, FailuresBeforeTheRequest) {
  PowerOn();
  // A missing file.
  ASSERT_EQ(FPGA_OpenChannel(), RC_OK);
  EXPECT_EQ(FPGA_Download(u"\\Windows\\none.bit"), RC_DEVICE);
  EXPECT_NE(Trace().find("File open error \\Windows\\none.bit"), std::string::npos);
  // A header that does not parse is never sent to the FPGA.
  PutFile("Windows/text.bit", "just some text without the tags");
  EXPECT_EQ(FPGA_Download(u"\\Windows\\text.bit"), RC_GENERAL);
  // 200000 bytes without a tag exceed the 102400 the parser may skip, hence RC_ARGUMENT. The short
  // text above runs out of bytes first and gives RC_GENERAL.
  PutFile("Windows/long.bit", std::string(200000, 'x'));
  EXPECT_EQ(FPGA_Download(u"\\Windows\\long.bit"), RC_ARGUMENT);
  // Neither file led to a download request, and the marker file of a successful download is
  // missing too.
  EXPECT_EQ(rf_->fpga->Downloads(), 0u);
  EXPECT_FALSE(std::filesystem::exists(root_ / "fs" / "FPGAcodeInfo.txt"));
  // No channel: 407 without a log line.
  FPGA_CloseChannel();
  // A good file is used so that the closed channel is the sole reason for the failure.
  PutFile("Windows/good.bit", FactoryBitstream());
  const size_t before = Trace().size();
  EXPECT_EQ(FPGA_Download(u"\\Windows\\good.bit"), RC_GENERAL);
  EXPECT_EQ(Trace().size(), before);
  EXPECT_EQ(FPGA_WriteRegister(8, 1), RC_DEVICE);
}

TEST_F(Fpga, DefaultCheckReportsEveryOffRegisterAndGoesOn) {
  PowerOn("[FPGA]\nLoaded = 1\nStuckRegister = 8:1023\n");
  ASSERT_EQ(FPGA_OpenChannel(), RC_OK);
  // Gives a second deviation next to the stuck register 8. Register 34 is 0x22 in the log; both
  // must be reported in one run, so the check may not stop at the first.
  rf_->fpga->SetRegister(34, 5);  // DB_Nw off its default too
  EXPECT_EQ(FPGA_CheckDefaultValues(), RC_GENERAL);
  const std::string t = Trace();
  EXPECT_NE(t.find("Reg[0x8] THR = 0x3FF default = 0x400\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Reg[0x22] DB_Nw = 0x5 default = 0x4\r\n"), std::string::npos) << t;
  // The defaults pulse repairs what it can; the stuck register stays off.
  FPGA_SetParaDefault(false);
  EXPECT_EQ(FPGA_CheckDefaultValues(), RC_GENERAL);
  // Searches from the old end of the trace, since the first check's DB_Nw line is still in it.
  // Register 34 is back at 4, so no new line may appear.
  EXPECT_EQ(Trace().find("DB_Nw", t.size()), std::string::npos);
}

TEST_F(Fpga, StoppedFpgaFailsEvenWithAllDefaults) {
  PowerOn("[FPGA]\nLoaded = 1\nStopped = 1\n");
  ASSERT_EQ(FPGA_OpenChannel(), RC_OK);
  EXPECT_EQ(FPGA_CheckDefaultValues(), RC_GENERAL);
  // The two numbers are the addresses compared; they are equal because the FPGA stands still.
  EXPECT_NE(Trace().find("FPGA not running (same Tr Address after a while)0 == 0"), std::string::npos);
  // The registers could be read, so a stopped FPGA does not count as an access error.
  EXPECT_FALSE(g_bFPGA_ACCESS_ERROR);
}

TEST_F(Fpga, SetParaDefaultWithRecorderAndAccessErrorFlag) {
  PowerOn("[FPGA]\nLoaded = 1\n");
  ASSERT_EQ(FPGA_OpenChannel(), RC_OK);
  EXPECT_EQ(FPGA_SetParaDefault(true), RC_OK);
  // Starts at 9 so that the 0 expected from register 16 cannot be a leftover initial value.
  uint32_t v = 9;
  ASSERT_EQ(FPGA_ReadRegister(16, &v), RC_OK);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(FPGA_ReadRegister(28, &v), RC_OK);
  EXPECT_EQ(v, 1u);
  FPGA_CloseChannel();
  // Setting the defaults returns RC_OK even with the channel closed. The failure becomes visible
  // in the check that follows, through its return code and the global flag.
  EXPECT_EQ(FPGA_SetParaDefault(true), RC_OK);
  EXPECT_EQ(FPGA_CheckDefaultValues(), RC_GENERAL);
  EXPECT_TRUE(g_bFPGA_ACCESS_ERROR);
}

}  // namespace
