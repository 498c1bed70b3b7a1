/*
 * Checks how instrument paths become host paths and that none of them leads out of the root. The
 * layer's root is root.Fs(), while root.Path() serves as a place outside it. The tests plant files
 * and links there with std::filesystem, behind the layer's back, then try to reach them through
 * the layer and look on the host for traces.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/fs.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::TempRoot;

TEST(FsPaths, RefusesPathsThatWouldLeaveTheRoot) {
  TempRoot root;
  struct Case {
    const char16_t* path;
    uint32_t error;
  };
  const Case cases[] = {
      {u"\\..\\outside.txt", err::kInvalidName},
      {u"\\NAND Flash\\..\\..\\etc\\passwd", err::kInvalidName},
      {u"../x", err::kInvalidName},
      {u"C:\\Windows\\x.ini", err::kInvalidName},  // no drive letters
      {u"\\NAND Flash\\a|b", err::kInvalidName},
      {u"\\NAND Flash\\wild*", err::kInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    std::filesystem::path host;
    EXPECT_FALSE(ToHostPath(c.path, host));
    EXPECT_EQ(GetLastError(), c.error);
    // CreateAlways would leave a file behind if the path were let through, and the open must fail
    // with the same error as the bare conversion.
    EXPECT_EQ(File::Open(c.path, kWrite, Disposition::CreateAlways), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "outside.txt"));
}

TEST(FsPaths, HostAbsolutePathsStayInsideTheRoot) {
  TempRoot root;
  std::filesystem::path host;
  // A leading separator means the layer's root and not the host's, so this lands in etc under
  // root.Fs().
  ASSERT_TRUE(ToHostPath(u"/etc/passwd", host));
  EXPECT_EQ(host, root.Fs() / "etc" / "passwd");
  ASSERT_TRUE(ToHostPath(u"\\\\NAND Flash//LogFiles\\\\", host));  // runs of separators are one
  EXPECT_EQ(host, root.Fs() / "NAND Flash" / "LogFiles");
  WString back;
  ASSERT_TRUE(ToInstrumentPath(host, back));
  // The way back gives the plain form with single backslashes, not the spelling that was passed
  // in.
  EXPECT_EQ(back, u"\\NAND Flash\\LogFiles");
  EXPECT_FALSE(ToInstrumentPath(root.Path() / "registry.sqlite3", back));
}

TEST(FsPaths, SymbolicLinksAreNeverFollowed) {
  TempRoot root;
  const std::filesystem::path outside = root.Path() / "secret";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "key.txt") << "secret";
  std::filesystem::create_directory_symlink(outside, root.Fs() / "Escape");
  std::filesystem::create_symlink(outside / "key.txt", root.Fs() / "link.txt");

  // A link is met as a folder on the way, as the same folder in another case, and as the last
  // name. Even DeleteFile is refused, so the link itself stays.
  for (const char16_t* path : {u"\\Escape\\key.txt", u"\\escape\\KEY.TXT", u"\\link.txt"}) {
    SCOPED_TRACE(WideToUtf8(path));
    std::filesystem::path host;
    EXPECT_FALSE(ToHostPath(path, host));
    EXPECT_EQ(GetLastError(), err::kAccessDenied);
    EXPECT_EQ(File::Open(path, kRead, Disposition::OpenExisting), nullptr);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(DeleteFile(path));
  }
  // Here the file does not exist yet, so the refusal has to come from the linked folder above it.
  EXPECT_FALSE(fstest::Put(u"\\Escape\\new.txt", "x"));
  EXPECT_FALSE(std::filesystem::exists(outside / "new.txt"));
  // Listing the root shows neither link.
  EXPECT_TRUE(FindFiles(u"\\*").empty());
}

TEST(FsPaths, LookupIgnoresCaseAndNewNamesKeepTheirCase) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectory(u"\\NAND Flash"));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\X", "payload"));
  EXPECT_EQ(fstest::Get(u"\\Nand Flash\\x"), "payload");
  EXPECT_TRUE(Exists(u"/nand flash/X"));

  // The existing folder is found under its stored spelling, while the new last name keeps the case
  // given here. The two host checks below tell the spellings apart only on a case-sensitive file
  // system.
  ASSERT_TRUE(fstest::Put(u"\\nand flash\\New.TXT", "n"));
  EXPECT_TRUE(std::filesystem::exists(root.Fs() / "NAND Flash" / "New.TXT"));
  EXPECT_FALSE(std::filesystem::exists(root.Fs() / "nand flash"));

  // Creating with another case opens the existing file instead of a twin.
  auto f = File::Open(u"\\NAND FLASH\\new.txt", kWrite, Disposition::OpenAlways);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->Existed());
  // Two entries prove that no twin was made, and the stored spelling New.TXT survives being opened
  // as new.txt.
  const auto all = FindFiles(u"\\NAND Flash\\*");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, u"New.TXT");
  EXPECT_EQ(all[1].name, u"X");
}

// A write into the folder written to just before takes a shorter way to
// its name; the name must be checked and matched exactly as on the long way.
TEST(FsPaths, NamesInTheFolderOfTheLastWriteAreCheckedAlike) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\Rec"));
  struct Case {
    const char16_t* path;
    bool ok;
    uint32_t error;  // when refused
  };
  const Case cases[] = {
      {u"\\NAND Flash\\Rec\\b:c", false, err::kInvalidName},
      {u"\\NAND Flash\\Rec\\a?b", false, err::kInvalidName},
      {u"\\NAND Flash\\Rec\\..", false, err::kInvalidName},
      {u"\\NAND Flash\\Rec\\.", false, err::kAccessDenied},  // the folder itself
      {u"\\NAND Flash\\Rec\\", false, err::kAccessDenied},
      {u"\\NAND Flash\\Rec\\A.DAT", true, 0},  // the file written before, in another case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    // Makes Rec the folder of the last write and puts "first" back into a.dat, so that each row
    // starts from the same state.
    ASSERT_TRUE(WriteFileAtomic(u"\\NAND Flash\\Rec\\a.dat", "first", 5));
    EXPECT_EQ(WriteFileAtomic(c.path, "second", 6), c.ok);
    if (!c.ok) EXPECT_EQ(GetLastError(), c.error);
    // A refused write must leave the old content alone. In the accepted row, A.DAT has to replace
    // a.dat, so the folder still holds one entry.
    EXPECT_EQ(fstest::Get(u"\\NAND Flash\\Rec\\a.dat"), c.ok ? "second" : "first");
    EXPECT_EQ(FindFiles(u"\\NAND Flash\\Rec\\*").size(), 1u);
  }
}

}  // namespace
