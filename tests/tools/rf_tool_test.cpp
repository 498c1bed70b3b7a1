// `ulmix rf plan`: the tuning of each RF board revision family, checked
// against values worked out by hand from the division rules.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

TEST(RfTool, PlanForEachRevisionFamily) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      // Bands 0 and 1 keep a fixed 5.366 GHz LO: N = 2683 = 83 * 32 + 27.
      {"integer-N, band 1",
       {"--revision", "0", "--band", "1", "--freq", "1000000000"},
       "result=0\nN=2683\nA=27\nB=83\nlo=5366000000\ntuned=5366000000\nspi pll=1 word=0x00536D\n"},
      // Band 2: LO = f + 5.32 GHz = 8.36 GHz, N = 4180 = 130 * 32 + 20.
      {"integer-N, band 2 (revision 1)",
       {"--revision", "1", "--band", "2", "--freq", "3040000000"},
       "result=0\nN=4180\nA=20\nB=130\nlo=8360000000\ntuned=3040000000\nspi pll=1 word=0x008251\n"},
      // Band 3: LO = f + 2.36 GHz = 8.36 GHz = 52.25 * 160 MHz; the VCO band
      // index clamps at 127.
      {"fractional-N, band 3",
       {"--revision", "2", "--band", "3", "--freq", "6000000000"},
       "result=0\nNint=52\nFrac=4194304\nnear_integer=0\nlo=8360000000\ntuned=6000000000\n"
       "spi pll=1 word=0x00003418\nspi pll=1 word=0x40000020\nspi pll=1 word=0xBFFFFF48\n"},
      // 48.8 kHz above 52 * 160 MHz: integer mode switched on, no fraction
      // word, the VCO word without the bits 0x60000000.
      {"fractional-N, near integer (revision 15)",
       {"--revision", "15", "--band", "2", "--freq", "3000050000"},
       "result=0\nNint=52\nFrac=5120\nnear_integer=1\nlo=8320048828\ntuned=3000048828\n"
       "spi pll=1 word=0x001D3E30\nspi pll=1 word=0x00003418\nspi pll=1 word=0x9FFEFD48\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"rf", "plan"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(RfTool, AnInvalidBandIsAReportedFailure) {
  const ToolResult r = RunTool({"rf", "plan", "--revision", "2", "--band", "4", "--freq", "1e9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "result=404\n") << "no plan for a tuning that failed";
  EXPECT_NE(r.err, "");
}

}  // namespace
}  // namespace tooltest
