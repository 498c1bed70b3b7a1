/*
 * Checks the file layer through its public calls, on a fresh TempRoot per test: opening and
 * positioning, prepared paths, whole-file reads and writes, and folder operations. Put and Get set
 * up and read back content, while the calls under test report success by their result and the
 * reason through GetLastError(). That error is one shared value, so it is read directly after the
 * call it belongs to. Names match regardless of case throughout, and several tests switch spelling
 * on purpose to show it.
 */
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::Get;
using fstest::Put;
using fstest::TempRoot;

TEST(FsFiles, DispositionsFollowTheInstrument) {
  TempRoot root;
  EXPECT_EQ(File::Open(u"\\a.txt", kRead, Disposition::OpenExisting), nullptr);
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
  // CreateAlways creates the file but not its folder, and a missing folder has its own error,
  // distinct from a missing file.
  EXPECT_EQ(File::Open(u"\\missing\\a.txt", kWrite, Disposition::CreateAlways), nullptr);
  EXPECT_EQ(GetLastError(), err::kPathNotFound);

  ASSERT_TRUE(Put(u"\\a.txt", "hello world"));
  EXPECT_EQ(File::Open(u"\\a.txt", kWrite, Disposition::CreateNew), nullptr);
  EXPECT_EQ(GetLastError(), err::kFileExists);

  auto f = File::Open(u"\\a.txt", kRead | kWrite, Disposition::OpenAlways);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->Existed());
  // The open succeeded, yet the last error is set: it tells a caller of OpenAlways that the file
  // was there before. The 11 bytes of "hello world" are kept.
  EXPECT_EQ(GetLastError(), err::kAlreadyExists);
  EXPECT_EQ(f->Size(), 11u);
  // Closed before the next open, so that the sharing rules play no part in the truncation.
  f.reset();

  f = File::Open(u"\\a.txt", kWrite, Disposition::TruncateExisting);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 0u);
  f.reset();
  EXPECT_EQ(File::Open(u"\\", kRead, Disposition::OpenExisting), nullptr);  // the root is no file
}

TEST(FsFiles, ReadWriteSeekAndSetEnd) {
  TempRoot root;
  auto f = File::Open(u"\\data.bin", kRead | kWrite, Disposition::CreateNew);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->Existed());
  uint32_t n = 0;
  ASSERT_TRUE(f->Write("abcdef", 6, &n));
  EXPECT_EQ(n, 6u);
  uint64_t pos = 0;
  // Two back from the end of six bytes is 4. The read then asks for 8, gets the 2 that are left
  // and stops at position 6.
  ASSERT_TRUE(f->Seek(-2, Origin::End, &pos));
  EXPECT_EQ(pos, 4u);
  char buf[8] = {};
  ASSERT_TRUE(f->Read(buf, sizeof buf, &n));
  EXPECT_EQ(n, 2u);  // short read at the end is no error
  EXPECT_EQ(std::string(buf, 2), "ef");
  // From 6, seven back would be -1. The seek is refused and the position stays where it was.
  EXPECT_FALSE(f->Seek(-7, Origin::Current));
  EXPECT_EQ(GetLastError(), err::kInvalidParameter);
  EXPECT_EQ(f->Position(), 6u);

  ASSERT_TRUE(f->Seek(3, Origin::Begin));
  // SetEnd cuts at the current position, so the file keeps "abc". Writing at 5 afterwards makes it
  // six bytes, with zeros at 3 and 4.
  ASSERT_TRUE(f->SetEnd());
  EXPECT_EQ(f->Size(), 3u);
  ASSERT_TRUE(f->Seek(5, Origin::Begin));
  ASSERT_TRUE(f->Write("Z", 1, &n));  // past the end: the gap reads as zeros
  f.reset();
  // The length is passed because the literal holds zero bytes; without it the string would end
  // after "abc".
  EXPECT_EQ(Get(u"\\data.bin"), std::string("abc\0\0Z", 6));

  auto r = File::Open(u"\\data.bin", kRead, Disposition::OpenExisting);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->Write("x", 1, &n));
  EXPECT_EQ(GetLastError(), err::kAccessDenied);
  EXPECT_FALSE(r->SetEnd());
}

TEST(FsFiles, APreparedPathOpensWhatItsPathOpens) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectories(u"\\Logs"));
  ASSERT_TRUE(Put(u"\\Logs\\Trace.log", "t"));
  ASSERT_TRUE(Put(u"\\Logs\\Pr\u00FCfung.log", "p"));
  // Stored spelling, other case, other separators, a name beyond ASCII, a
  // dot, a missing file, a path that leaves the root, each way of opening.
  const struct {
    const char16_t* path;
    Disposition disposition;
  } cases[] = {
      {u"\\Logs\\Trace.log", Disposition::OpenExisting},
      {u"\\LOGS\\trace.LOG", Disposition::OpenAlways},
      {u"/Logs//Trace.log", Disposition::OpenExisting},
      {u"\\Logs\\Pr\u00FCfung.log", Disposition::OpenExisting},
      {u"\\Logs\\.\\Trace.log", Disposition::OpenExisting},
      {u"\\Logs\\None.log", Disposition::OpenExisting},
      {u"\\Logs\\Trace.log", Disposition::CreateNew},
      {u"\\..\\Trace.log", Disposition::OpenAlways},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    auto direct = File::Open(c.path, kRead, c.disposition);
    // Saved at once, since the calls that follow may change the last error before the prepared
    // open is compared with it.
    const uint32_t directError = GetLastError();
    const bool opened = direct != nullptr;
    const bool directExisted = direct && direct->Existed();
    const uint64_t directSize = direct ? direct->Size() : 0;
    // The first handle must be closed before the second open, or the two could meet under the
    // sharing rules and differ for that reason.
    direct.reset();
    auto prepared = File::Open(PreparedPath(c.path), kRead, c.disposition);
    EXPECT_EQ(prepared != nullptr, opened);
    EXPECT_EQ(GetLastError(), directError);
    if (prepared) {
      EXPECT_EQ(prepared->Existed(), directExisted);
      EXPECT_EQ(prepared->Size(), directSize);
    }
  }
  // The prepared path is a path like any other to the sharing rules.
  const PreparedPath log(u"\\Logs\\Trace.log");
  auto held = File::Open(log, kRead | kWrite, Disposition::OpenExisting, kShareNone);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(File::Open(log, kRead, Disposition::OpenExisting), nullptr);
  EXPECT_EQ(GetLastError(), err::kSharingViolation);
}

// A whole read for the bytes only: the sizes around its first read's room,
// the bound, a folder, another spelling, and the sharing of an open.
TEST(FsFiles, ReadAllGivesTheWholeFileUnderTheSharingRules) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectory(u"\\Data"));
  struct Case {
    // The last case leaves a file of 300 bytes behind, which the size checks after the loop rely
    // on.
    size_t size, hint;
  } cases[] = {{0, 16}, {15, 16}, {16, 16}, {17, 16}, {100000, 16}, {300, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, hint " + std::to_string(c.hint));
    std::string bytes(c.size, '\0');
    // Gives 1, 8, 15 and so on, repeating only after 256 bytes, so a piece read twice, dropped or
    // shifted shows up in the comparison.
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    ASSERT_TRUE(Put(u"\\Data\\rec.dat", bytes));
    // Starts with old content to show that ReadAll replaces the vector and does not append; the
    // empty file must leave it empty.
    std::vector<uint8_t> out{1, 2, 3};
    ASSERT_TRUE(File::ReadAll(u"\\DATA\\REC.DAT", kShareNone, out, c.hint));
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
  }
  std::vector<uint8_t> out;
  // The last argument is the largest size accepted, the limit included: 300 bytes fail at 299 and
  // pass at 300.
  EXPECT_FALSE(File::ReadAll(u"\\Data\\rec.dat", kShareNone, out, 16, 299));
  EXPECT_EQ(GetLastError(), err::kNotEnoughMemory);
  EXPECT_TRUE(File::ReadAll(u"\\Data\\rec.dat", kShareNone, out, 16, 300));
  EXPECT_FALSE(File::ReadAll(u"\\Data", kShareNone, out));
  EXPECT_EQ(GetLastError(), err::kAccessDenied);
  EXPECT_FALSE(File::ReadAll(u"\\Data\\none.dat", kShareNone, out));
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
  {
    // Sharing is checked both ways. The writer lets others read, but a read sharing nothing does
    // not tolerate the writer; once the read shares writing too, both sides agree.
    auto writer = File::Open(u"\\Data\\rec.dat", kWrite, Disposition::OpenExisting, kShareRead);
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(File::ReadAll(u"\\Data\\rec.dat", kShareNone, out));
    EXPECT_EQ(GetLastError(), err::kSharingViolation);
    EXPECT_TRUE(File::ReadAll(u"\\Data\\rec.dat", kShareRead | kShareWrite, out));
    EXPECT_EQ(out.size(), 300u);
  }
  // A read that shares nothing meets every other handle, whatever that one
  // reads, writes or shares; a read-only file is read all the same.
  struct Other {
    const char* what;
    uint32_t access, share;
  } others[] = {{"a reader sharing all", kRead, kShareRead | kShareWrite},
                {"a reader denying writes", kRead, kShareRead},
                {"a reader sharing nothing", kRead, kShareNone},
                {"a writer sharing all", kWrite, kShareRead | kShareWrite}};
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only file" : "writable file");
    ASSERT_TRUE(SetAttributes(u"\\Data\\rec.dat", readOnly ? kAttrReadOnly : kAttrNormal));
    for (const Other& o : others) {
      SCOPED_TRACE(o.what);
      // The read-only pass goes through the three readers and leaves out the writer.
      if (readOnly && (o.access & kWrite)) continue;
      auto other = File::Open(u"\\Data\\rec.dat", o.access, Disposition::OpenExisting, o.share);
      ASSERT_NE(other, nullptr);
      EXPECT_FALSE(File::ReadAll(u"\\Data\\rec.dat", kShareNone, out));
      EXPECT_EQ(GetLastError(), err::kSharingViolation);
      other.reset();
      // Its markers go with its handle: with the other handle gone the
      // file reads again.
      ASSERT_TRUE(File::ReadAll(u"\\Data\\rec.dat", kShareNone, out));
      EXPECT_EQ(out.size(), 300u);
    }
  }
  // The last pass left the read-only bit set.
  ASSERT_TRUE(SetAttributes(u"\\Data\\rec.dat", kAttrNormal));
  // While it reads, nobody else opens the file against its sharing.
  auto reader = File::Open(u"\\Data\\rec.dat", kRead, Disposition::OpenExisting, kShareNone);
  ASSERT_NE(reader, nullptr);
  // The most generous sharing on the reading side does not help, because the open handle itself
  // shares nothing.
  EXPECT_FALSE(File::ReadAll(u"\\Data\\rec.dat", kShareRead | kShareWrite, out));
}

TEST(FsFiles, WholeFileHelpers) {
  TempRoot root;
  ASSERT_TRUE(WriteFileAtomic(u"\\cfg.ini", "v=1", 3));
  // Another spelling of the same file, so this replaces the content and must not create a second
  // entry. The count of one below proves that as well.
  ASSERT_TRUE(WriteFileAtomic(u"\\CFG.INI", "v=22", 4));
  EXPECT_EQ(Get(u"\\cfg.ini"), "v=22");
  EXPECT_EQ(FindFiles(u"\\*").size(), 1u);  // no temporary left beside it
  std::string out;
  EXPECT_FALSE(ReadWholeFile(u"\\cfg.ini", out, 3));  // larger than allowed
  EXPECT_FALSE(WriteFileAtomic(u"\\nodir\\cfg.ini", "x", 1));
  EXPECT_EQ(GetLastError(), err::kPathNotFound);

  // A replacement refused while a handle is open: its writes would be lost.
  auto open = File::Open(u"\\cfg.ini", kWrite, Disposition::OpenExisting);
  EXPECT_FALSE(WriteFileAtomic(u"\\cfg.ini", "v=3", 3));
  EXPECT_EQ(GetLastError(), err::kSharingViolation);
  open.reset();
  // A refused replacement leaves the old content whole.
  EXPECT_EQ(Get(u"\\cfg.ini"), "v=22");
}

TEST(FsFiles, DirectoriesCopyMoveDelete) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\ConfigFiles\\setup"));
  EXPECT_TRUE(CreateDirectories(u"\\nand flash\\configfiles"));  // already there: fine
  // Unlike CreateDirectories, this makes a single level: an existing folder is an error, and so is
  // a missing parent.
  EXPECT_FALSE(CreateDirectory(u"\\NAND Flash"));
  EXPECT_EQ(GetLastError(), err::kAlreadyExists);
  EXPECT_FALSE(CreateDirectory(u"\\a\\b"));
  EXPECT_EQ(GetLastError(), err::kPathNotFound);
  EXPECT_TRUE(IsDirectory(u"\\NAND FLASH\\CONFIGFILES"));

  ASSERT_TRUE(Put(u"\\NAND Flash\\t.ini", "template"));
  ASSERT_TRUE(SetAttributes(u"\\NAND Flash\\t.ini", kAttrReadOnly));
  // The last argument refuses an existing target. This copy passes because c.ini is not there yet;
  // the same call further down fails because it is.
  ASSERT_TRUE(CopyFile(u"\\NAND Flash\\t.ini", u"\\NAND Flash\\ConfigFiles\\c.ini", true));
  EXPECT_EQ(Get(u"\\NAND Flash\\ConfigFiles\\c.ini"), "template");
  // The copy carries the read-only bit along, as the instrument's copy does.
  EXPECT_TRUE(GetAttributes(u"\\NAND Flash\\ConfigFiles\\c.ini") & kAttrReadOnly);
  EXPECT_FALSE(CopyFile(u"\\NAND Flash\\t.ini", u"\\NAND Flash\\ConfigFiles\\c.ini", true));
  EXPECT_EQ(GetLastError(), err::kFileExists);
  // Clears the bit that came over from t.ini, so the target is an ordinary file when the next copy
  // overwrites it.
  ASSERT_TRUE(SetAttributes(u"\\NAND Flash\\ConfigFiles\\c.ini", kAttrNormal));
  ASSERT_TRUE(Put(u"\\NAND Flash\\u.ini", "other"));
  ASSERT_TRUE(CopyFile(u"\\NAND Flash\\u.ini", u"\\NAND Flash\\ConfigFiles\\c.ini", false));
  EXPECT_EQ(Get(u"\\NAND Flash\\ConfigFiles\\c.ini"), "other");

  // Still holds setup and c.ini, and a folder is removed only when empty. The steps below move the
  // file away, then remove the inner folder before the outer one.
  EXPECT_FALSE(RemoveDirectory(u"\\NAND Flash\\ConfigFiles"));
  EXPECT_EQ(GetLastError(), err::kDirNotEmpty);
  ASSERT_TRUE(MoveFile(u"\\NAND Flash\\ConfigFiles\\c.ini", u"\\NAND Flash\\moved.ini"));
  // A move does not replace an existing target, and it reports kAlreadyExists where the copy
  // reports kFileExists.
  EXPECT_FALSE(MoveFile(u"\\NAND Flash\\moved.ini", u"\\NAND Flash\\u.ini"));
  EXPECT_EQ(GetLastError(), err::kAlreadyExists);
  // Ignoring case, the target name is the source itself. The move must not take that for an
  // existing file, and the stored spelling has to change.
  ASSERT_TRUE(MoveFile(u"\\NAND Flash\\moved.ini", u"\\NAND Flash\\MOVED.ini"));  // case only
  EXPECT_EQ(FindFiles(u"\\NAND Flash\\moved.*").at(0).name, u"MOVED.ini");
  ASSERT_TRUE(DeleteFile(u"\\NAND Flash\\MOVED.ini"));
  EXPECT_FALSE(DeleteFile(u"\\NAND Flash\\MOVED.ini"));
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
  ASSERT_TRUE(RemoveDirectory(u"\\NAND Flash\\ConfigFiles\\setup"));
  ASSERT_TRUE(RemoveDirectory(u"\\NAND Flash\\ConfigFiles"));
  EXPECT_FALSE(Exists(u"\\NAND Flash\\ConfigFiles"));
}

}  // namespace
