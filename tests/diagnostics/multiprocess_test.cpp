// Several processes write one trace log while each trims it at start: no
// line may be torn, lost (other than by a trim) or doubled.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/process/process.h"
#include "tests/support/device_root_test.h"

namespace {

class TraceLogProcesses : public ulmix_test::DeviceRootTest {};

TEST_F(TraceLogProcesses, FourWritersLoseAndTearNothing) {
  constexpr int kWriters = 4, kLines = 2000;
  ASSERT_TRUE(plat::fs::CreateDirectories(u"\\Windows\\"));
  ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\LogFiles\\"));
  std::filesystem::copy_file(ULMIX_LOG_WRITER_HELPER, root_ / "fs" / "Windows" / "LogWriter");
  // Over the maximum size already, so the first writer trims.
  std::string filler;
  while (filler.size() < 60000) filler += "filler line\r\n";
  WriteFile(u"\\NAND Flash\\LogFiles\\Trace.log", filler);

  std::vector<std::unique_ptr<plat::Process>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(plat::Process::Start(u"\\Windows\\LogWriter", plat::Utf8ToWide(std::to_string(w))));
    ASSERT_TRUE(writers.back());
    // The next writer starts once this one has trimmed the log and grown it
    // past its maximum again, so the next trim cuts while this one writes.
    auto logSize = [] {
      uint64_t size = 0;
      plat::fs::GetFileSize(u"\\NAND Flash\\LogFiles\\Trace.log", &size);
      return size;
    };
    while (!writers.back()->HasEnded() && logSize() > 52000) plat::Sleep(1);
    while (!writers.back()->HasEnded() && logSize() <= 52000) plat::Sleep(1);
  }
  for (auto& p : writers) {
    ASSERT_TRUE(p->Wait(240000));
    EXPECT_EQ(p->ExitCode(), 0u);
  }

  const std::string text = ReadFile(u"\\NAND Flash\\LogFiles\\Trace.log");
  const std::regex line(
      "[ 0-9][0-9]\\.[0-9]{2}\\.[0-9]{4} [ 0-9][0-9]:[0-9]{2}:[0-9]{2}: writer ([0-9]) line ([0-9]{4}) "
      "abcdefghijklmnopqrstuvwxyz");
  std::map<int, std::vector<int>> seen;
  size_t pos = 0;
  for (bool first = true; pos < text.size(); first = false) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
    const std::string l = text.substr(pos, end - pos);
    pos = end + 2;
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    } else if (l != "filler line") {
      // Only the first line may be what a trim left of a longer one.
      EXPECT_TRUE(first) << "torn line: '" << l << "'";
    }
  }
  // A trim cuts the file's oldest part: each writer keeps a gap-free run up to
  // its last line, and the writer that started last (and trimmed last) keeps all.
  bool oneComplete = false;
  for (int w = 0; w < kWriters; ++w) {
    const auto& s = seen[w];
    ASSERT_FALSE(s.empty()) << "writer " << w;
    EXPECT_EQ(s.back(), kLines - 1) << "writer " << w;
    for (size_t i = 1; i < s.size(); ++i) ASSERT_EQ(s[i], s[i - 1] + 1) << "writer " << w << " at " << i;
    oneComplete = oneComplete || s.size() == static_cast<size_t>(kLines);
  }
  EXPECT_TRUE(oneComplete);
  EXPECT_LT(seen[0].size(), static_cast<size_t>(kLines)) << "the later writers' trims must have cut";
}

}  // namespace
