#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/fs/fs.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::TempRoot;

constexpr uint32_t kRW = kRead | kWrite;
constexpr uint32_t kShareAll = kShareRead | kShareWrite;

TEST(FsSharing, SecondOpenerIsCheckedAgainstTheFirst) {
  TempRoot root;
  ASSERT_TRUE(fstest::Put(u"\\f.dat", "x"));
  struct Case {
    uint32_t access1, share1, access2, share2;
    bool secondOpens;
  };
  const Case cases[] = {
      {kRead, kShareAll, kRead, kShareAll, true},
      {kRW, kShareAll, kRW, kShareAll, true},
      {kRead, kShareNone, kRead, kShareAll, false},  // first denies everything
      {kRead, kShareAll, kRead, kShareNone, false},  // second cannot deny what is in use
      {kRead, kShareRead, kRead, kShareRead, true},
      {kRead, kShareRead, kWrite, kShareAll, false},   // writing not shared
      {kWrite, kShareAll, kRead, kShareRead, false},   // second would deny the writer
      {kWrite, kShareWrite, kRead, kShareAll, false},  // reading not shared
      {kWrite, kShareWrite, kWrite, kShareWrite, true},
      {0, kShareAll, kRead, kShareNone, false},  // an open handle without access still counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                    << c.share2);
    auto first = File::Open(u"\\f.dat", c.access1, Disposition::OpenExisting, c.share1);
    ASSERT_NE(first, nullptr);
    auto second = File::Open(u"\\F.DAT", c.access2, Disposition::OpenExisting, c.share2);
    EXPECT_EQ(second != nullptr, c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), err::kSharingViolation);
    }
  }
  // All closed: an exclusive open works again.
  EXPECT_NE(File::Open(u"\\f.dat", kRW, Disposition::OpenExisting, kShareNone), nullptr);
}

// Every pair of handles, by the rule itself: a handle that shares nothing
// admits no other handle at all; otherwise each handle's access must be
// shared by the other one. The markers behind it are laid out for the
// common opens; this holds whatever the layout.
TEST(FsSharing, EveryPairOfAccessAndSharingFollowsTheRule) {
  TempRoot root;
  ASSERT_TRUE(fstest::Put(u"\\pair.dat", "x"));
  struct Mode {
    uint32_t access, share;
  };
  std::vector<Mode> modes;
  for (const uint32_t access : {0u, uint32_t(kRead), uint32_t(kWrite), kRW})
    for (const uint32_t share :
         {uint32_t(kShareNone), uint32_t(kShareRead), uint32_t(kShareWrite), kShareAll})
      modes.push_back({access, share});
  auto admits = [](const Mode& held, const Mode& next) {
    if (held.share == kShareNone || next.share == kShareNone) return false;
    auto shared = [](const Mode& user, const Mode& other) {
      return (!(user.access & kRead) || (other.share & kShareRead)) &&
             (!(user.access & kWrite) || (other.share & kShareWrite));
    };
    return shared(held, next) && shared(next, held);
  };
  for (const Mode& held : modes) {
    for (const Mode& next : modes) {
      SCOPED_TRACE(testing::Message() << "held " << held.access << "/" << held.share << ", then "
                                      << next.access << "/" << next.share);
      auto first = File::Open(u"\\pair.dat", held.access, Disposition::OpenExisting, held.share);
      ASSERT_NE(first, nullptr);
      auto second = File::Open(u"\\pair.dat", next.access, Disposition::OpenExisting, next.share);
      EXPECT_EQ(second != nullptr, admits(held, next));
      if (!second) EXPECT_EQ(GetLastError(), err::kSharingViolation);
    }
  }
}

// A file named as stored is opened straight from the path, any other
// spelling through its folders: every spelling must meet the same markers.
TEST(FsSharing, EverySpellingOfAPathMeetsTheSameHandles) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\LogFiles"));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\LogFiles\\Trace.log", "x"));
  const WStringView stored = u"\\NAND Flash\\LogFiles\\Trace.log";
  const WStringView spellings[] = {
      stored,
      u"\\Nand Flash\\LogFiles\\Trace.log",  // a folder in another case
      u"\\NAND Flash\\LogFiles\\TRACE.LOG",  // the file in another case
      u"/NAND Flash//LogFiles/./Trace.log",  // other separators, runs and "."
      u"NAND Flash\\LogFiles\\Trace.log\\",  // no leading, a trailing separator
  };
  for (const WStringView holder : spellings) {
    for (const WStringView other : spellings) {
      SCOPED_TRACE(testing::Message() << WideToUtf8(holder) << " held, " << WideToUtf8(other) << " opened");
      {
        auto log = File::Open(holder, kRW, Disposition::OpenAlways, kShareNone);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(File::Open(other, kRead, Disposition::OpenExisting, kShareAll), nullptr);
        EXPECT_EQ(GetLastError(), err::kSharingViolation);
      }
      auto reader = File::Open(holder, kRead, Disposition::OpenExisting, kShareAll);
      ASSERT_NE(reader, nullptr);
      EXPECT_EQ(File::Open(other, kRW, Disposition::OpenAlways, kShareNone), nullptr);
      EXPECT_EQ(GetLastError(), err::kSharingViolation);
      EXPECT_NE(File::Open(other, kRead, Disposition::OpenExisting, kShareAll), nullptr);
    }
  }
  EXPECT_EQ(FindFiles(u"\\NAND Flash\\LogFiles\\*").size(), 1u);  // no second file made by a spelling
}

TEST(FsSharing, OpenFilesCannotBeDeletedOrMoved) {
  TempRoot root;
  ASSERT_TRUE(fstest::Put(u"\\log.txt", "x"));
  auto f = File::Open(u"\\log.txt", kRead, Disposition::OpenExisting);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(DeleteFile(u"\\log.txt"));
  EXPECT_EQ(GetLastError(), err::kSharingViolation);
  EXPECT_FALSE(MoveFile(u"\\log.txt", u"\\log2.txt"));
  EXPECT_EQ(GetLastError(), err::kSharingViolation);
  // A truncating open must not empty a file another handle denies writes on.
  auto exclusive = File::Open(u"\\log.txt", kRead, Disposition::OpenExisting, kShareRead);
  ASSERT_NE(exclusive, nullptr);
  EXPECT_EQ(File::Open(u"\\log.txt", kWrite, Disposition::CreateAlways), nullptr);
  EXPECT_EQ(fstest::Get(u"\\log.txt"), "x");
  f.reset();
  exclusive.reset();
  EXPECT_TRUE(DeleteFile(u"\\log.txt"));
}

TEST(FsSharing, EnforcedBetweenProcesses) {
  TempRoot root;
  ASSERT_TRUE(fstest::Put(u"\\shared.dat", "x"));
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto f = File::Open(u"\\shared.dat", kRead | kWrite, Disposition::OpenExisting, kShareNone);
    const char state = f ? 'y' : 'n';
    (void)!::write(ready[1], &state, 1);
    char c;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  EXPECT_EQ(File::Open(u"\\shared.dat", kRead, Disposition::OpenExisting), nullptr);
  EXPECT_EQ(GetLastError(), err::kSharingViolation);
  EXPECT_FALSE(DeleteFile(u"\\shared.dat"));
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child's end released its handle, as a crash would.
  EXPECT_NE(File::Open(u"\\shared.dat", kRead, Disposition::OpenExisting), nullptr);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
