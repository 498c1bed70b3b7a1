/*
 * Checks file attributes and creation times on a temporary root. The first test marks a file
 * read-only, tries the ways of changing it and confirms that the content is intact until the mark
 * is taken off. The second runs on a virtual clock, stamps a file with an older creation time and
 * follows that time through rewriting, appending and moving.
 */
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::Get;
using fstest::Put;
using fstest::TempRoot;

// Compares from the year down to the millisecond, so times one millisecond apart already differ.
bool SameTime(const SystemTime& a, const SystemTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
}

TEST(FsAttributes, ReadOnlyFilesCannotBeChanged) {
  TempRoot root;
  ASSERT_TRUE(Put(u"\\ro.ini", "keep"));
  EXPECT_EQ(GetAttributes(u"\\ro.ini"), kAttrNormal);
  ASSERT_TRUE(SetAttributes(u"\\ro.ini", kAttrReadOnly | kAttrHidden));
  // The path is matched without regard to case, and both bits come back together.
  EXPECT_EQ(GetAttributes(u"\\RO.INI"), kAttrReadOnly | kAttrHidden);

  EXPECT_EQ(File::Open(u"\\ro.ini", kWrite, Disposition::OpenExisting), nullptr);
  EXPECT_EQ(GetLastError(), err::kAccessDenied);
  // Asking for read access does not help here: CreateAlways would empty the file, so it is refused
  // like a write.
  EXPECT_EQ(File::Open(u"\\ro.ini", kRead, Disposition::CreateAlways), nullptr);
  EXPECT_EQ(GetLastError(), err::kAccessDenied);
  EXPECT_FALSE(DeleteFile(u"\\ro.ini"));
  EXPECT_EQ(GetLastError(), err::kAccessDenied);
  // Replacing the file as a whole is refused as well, not just writing into it.
  EXPECT_FALSE(WriteFileAtomic(u"\\ro.ini", "new", 3));
  ASSERT_TRUE(Put(u"\\other.ini", "other"));
  EXPECT_FALSE(CopyFile(u"\\other.ini", u"\\ro.ini", false));
  EXPECT_EQ(Get(u"\\ro.ini"), "keep");
  EXPECT_NE(File::Open(u"\\ro.ini", kRead, Disposition::OpenExisting), nullptr);

  // Attributes can still be changed on a read-only file; the delete below works only after this.
  ASSERT_TRUE(SetAttributes(u"\\ro.ini", kAttrNormal));
  EXPECT_EQ(GetAttributes(u"\\ro.ini"), kAttrNormal);
  EXPECT_TRUE(DeleteFile(u"\\ro.ini"));
  EXPECT_EQ(GetAttributes(u"\\ro.ini"), kInvalidAttributes);
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
  ASSERT_TRUE(CreateDirectory(u"\\Dir"));
  EXPECT_EQ(GetAttributes(u"\\dir"), kAttrDirectory);
}

TEST(FsAttributes, CreationTimeIsSetByCreationAndSurvivesRewrites) {
  TempRoot root;
  VirtualClock clock;
  // Files created from here on take their time from the virtual clock, which is what lets the test
  // expect an exact creation time.
  ScopedClock scoped(clock);
  SystemTime now;
  now.year = 2021;
  now.month = 3;
  now.day = 14;
  now.hour = 15;
  now.minute = 9;
  now.second = 26;
  now.milliseconds = 535;
  clock.SetLocalTime(now);

  ASSERT_TRUE(Put(u"\\rec.dat", "v1"));
  SystemTime creation{}, lastWrite{};
  ASSERT_TRUE(GetFileTimes(u"\\rec.dat", &creation, &lastWrite));
  EXPECT_TRUE(SameTime(creation, now));

  // Differs from the clock's time on purpose: a rewrite that stamped the file anew would show 2021
  // instead of 2019.
  SystemTime stamped = now;
  stamped.year = 2019;
  stamped.month = 12;
  stamped.day = 31;
  stamped.hour = 23;
  ASSERT_TRUE(SetCreationTime(u"\\rec.dat", stamped));
  // Rewritten in place, replaced atomically, appended to: the time stays.
  ASSERT_TRUE(Put(u"\\REC.dat", "v2 longer"));
  ASSERT_TRUE(WriteFileAtomic(u"\\rec.dat", "v3", 2));
  auto f = File::Open(u"\\rec.dat", kWrite, Disposition::OpenExisting);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->Seek(0, Origin::End));
  ASSERT_TRUE(f->Write("+", 1, nullptr));
  // Closes the file, so the append is finished before the times are read.
  f.reset();
  // A time that is not wanted may be passed as null.
  ASSERT_TRUE(GetFileTimes(u"\\rec.dat", &creation, nullptr));
  EXPECT_TRUE(SameTime(creation, stamped));
  EXPECT_EQ(FindFiles(u"\\rec.dat").at(0).creation.year, 2019);
  ASSERT_TRUE(MoveFile(u"\\rec.dat", u"\\moved.dat"));
  ASSERT_TRUE(GetFileTimes(u"\\moved.dat", &creation, nullptr));
  EXPECT_TRUE(SameTime(creation, stamped));

  SystemTime invalid = stamped;
  // Month 13 does not exist, so the call has to fail and name the parameter as the cause.
  invalid.month = 13;
  EXPECT_FALSE(SetCreationTime(u"\\moved.dat", invalid));
  EXPECT_EQ(GetLastError(), err::kInvalidParameter);
}

}  // namespace
