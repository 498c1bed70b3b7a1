// The last report kept under the device root: each save replaces the two
// files whole, and from the second save on makes no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "host/report_json.h"
#include "host/run_report.h"
#include "tests/support/temp_device_root.h"

namespace {

std::string ReadKept(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ino_t InodeOf(const std::filesystem::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

host::RunReport ReportOf(const std::string& speed) {
  host::RunReport r;
  r.end = "switched off";
  r.speed = speed;
  return r;
}

TEST(KeptReport, EachSaveReplacesBothFilesAndReusesTheirSpares) {
  ulmix_test::TempFolder root("ulmix-kept-report");
  const std::filesystem::path folder = host::LastReportFolder(root.Path());
  std::set<ino_t> files;  // inodes of the kept files and their spares
  for (const char* speed : {"1", "10", "max", "1"}) {
    std::string error;
    ASSERT_TRUE(host::SaveLastReport(root.Path(), ReportOf(speed), &error)) << error;
    EXPECT_EQ(ReadKept(folder / "last.txt"), host::RunReportText(ReportOf(speed))) << speed;
    EXPECT_EQ(ReadKept(folder / "last.json"), host::RunReportJson(ReportOf(speed)) + "\n") << speed;
    for (const char* name : {"last.txt", "last.txt.spare", "last.json", "last.json.spare"})
      if (const ino_t ino = InodeOf(folder / name)) files.insert(ino);
  }
  EXPECT_EQ(files.size(), 4u) << "a file was made after the second save";
  // The spare holds the report before, for the next save to write over.
  EXPECT_EQ(ReadKept(folder / "last.txt.spare"), host::RunReportText(ReportOf("max")));
}

TEST(KeptReport, ALinkIsNeverFollowedAndTheReportStillKept) {
  ulmix_test::TempFolder root("ulmix-kept-report");
  const std::filesystem::path folder = host::LastReportFolder(root.Path());
  std::string error;
  ASSERT_TRUE(host::SaveLastReport(root.Path(), ReportOf("1"), &error)) << error;
  const std::filesystem::path outside = root.Path() / "outside.txt";
  std::ofstream(outside) << "kept";
  // A link as the spare, then as the kept file (which the next exchange
  // moves to the spare): neither is followed, and each save keeps its report.
  std::filesystem::remove(folder / "last.txt.spare");
  std::filesystem::create_symlink(outside, folder / "last.txt.spare");
  ASSERT_TRUE(host::SaveLastReport(root.Path(), ReportOf("max"), &error)) << error;
  EXPECT_EQ(ReadKept(folder / "last.txt"), host::RunReportText(ReportOf("max")));
  std::filesystem::remove(folder / "last.txt");
  std::filesystem::create_symlink(outside, folder / "last.txt");
  for (const char* speed : {"10", "1"}) {
    ASSERT_TRUE(host::SaveLastReport(root.Path(), ReportOf(speed), &error)) << error;
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "last.txt")) << speed;
    EXPECT_EQ(ReadKept(folder / "last.txt"), host::RunReportText(ReportOf(speed))) << speed;
  }
  EXPECT_EQ(ReadKept(outside), "kept");
}

}  // namespace
