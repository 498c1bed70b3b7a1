#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/fs/fs.h"
#include "temp_root.h"
#include "tests/platform_fs/power_cut/power_cut.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::TempRoot;

TEST(FsWriteHook, SeesEveryWriteTypeOperationBeforeItHappens) {
  TempRoot root;
  std::vector<std::pair<uint64_t, WString>> seen;
  std::vector<bool> existedAtHook;
  SetWriteHook([&](uint64_t ordinal, WStringView path) {
    seen.emplace_back(ordinal, WString(path));
    existedAtHook.push_back(Exists(path));
  });
  const uint64_t before = WriteCount();
  ASSERT_TRUE(CreateDirectory(u"\\Logs"));                                // create
  auto f = File::Open(u"\\logs\\a.txt", kWrite, Disposition::CreateNew);  // create
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->Write("abc", 3, nullptr));  // write
  ASSERT_TRUE(f->SetEnd());                  // truncate
  f.reset();
  ASSERT_TRUE(CopyFile(u"\\Logs\\a.txt", u"\\Logs\\b.txt", true));  // copy
  ASSERT_TRUE(MoveFile(u"\\Logs\\b.txt", u"\\Logs\\c.txt"));        // rename
  ASSERT_TRUE(DeleteFile(u"\\Logs\\c.txt"));                        // delete
  EXPECT_EQ(fstest::Get(u"\\Logs\\a.txt"), "abc");                  // reads are not counted
  SetWriteHook(nullptr);

  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(WriteCount() - before, 7u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].first, before + i + 1);
  EXPECT_EQ(seen[0].second, u"\\Logs");
  EXPECT_EQ(seen[1].second, u"\\Logs\\a.txt");  // the stored case
  EXPECT_FALSE(existedAtHook[0]);               // called before the folder was made
  EXPECT_FALSE(existedAtHook[1]);
  EXPECT_EQ(seen[4].second, u"\\Logs\\b.txt");
  EXPECT_EQ(seen[6].second, u"\\Logs\\c.txt");
  EXPECT_TRUE(existedAtHook[6]);  // called before the delete
}

TEST(FsWriteHookDeathTest, CutAfterWritesEndsTheProcessBeforeTheWrite) {
  // The "threadsafe" style runs the statement in a freshly started copy of
  // this program, which reads the variable anew; it works in the parent's
  // device root, handed down through the environment.
  std::optional<TempRoot> own;
  if (const char* inherited = std::getenv("FSTEST_CUT_ROOT")) {
    SetDeviceRoot(inherited);
  } else {
    own.emplace();
    ::setenv("FSTEST_CUT_ROOT", own->Path().c_str(), 1);
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv("ULMIX_FS_CUT_AFTER_WRITES", "2", 1);
  EXPECT_EXIT(
      {
        fstest::ArmPowerCutFromEnvironment();
        fstest::Put(u"\\first.txt", "1");  // create = 1, write = 2: cut before the write
        std::exit(0);
      },
      testing::ExitedWithCode(137), "");
  ::unsetenv("ULMIX_FS_CUT_AFTER_WRITES");
  ::unsetenv("FSTEST_CUT_ROOT");
  EXPECT_TRUE(Exists(u"\\first.txt"));
  std::string content = "x";
  ASSERT_TRUE(ReadWholeFile(u"\\first.txt", content));
  EXPECT_EQ(content, "");  // the cut write never happened
}

TEST(FsWriteHook, TheShippedLayerIgnoresThePowerCutVariable) {
  TempRoot root;
  ::setenv("ULMIX_FS_CUT_AFTER_WRITES", "1", 1);
  const bool written = fstest::Put(u"\\kept.txt", "1");  // the process lives on
  ::unsetenv("ULMIX_FS_CUT_AFTER_WRITES");
  EXPECT_TRUE(written);
  EXPECT_EQ(fstest::Get(u"\\kept.txt"), "1");
}

}  // namespace
