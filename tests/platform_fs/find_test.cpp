/*
 * Checks the wildcard matcher by itself on a table of patterns and names, then FindFiles, which
 * applies patterns to a folder and reports through both its list and the last error.
 */
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/wildcard.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::TempRoot;

TEST(FsWildcard, MatchesLikeTheInstrument) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  };
  // Two rules are easy to miss: "*.*" also matches a name without a dot, and "?" takes exactly one
  // character, so in "TOC.dat" it would use up the dot and leave "dat" to match ".dat".
  const Case cases[] = {
      {u"*.dat", u"TOC.dat", true},
      {u"*.dat", u"toc.DAT", true},
      {u"*.dat", u"toc.dat1", false},
      {u"*.dat", u"dat", false},
      {u"*.*", u"noext", true},
      {u"*.*", u"a.b.c", true},
      {u"*", u"", true},
      {u"?", u"", false},
      {u"TOC?.dat", u"TOC1.dat", true},
      {u"TOC?.dat", u"TOC.dat", false},
      {u"*1*", u"TOC1.dat", true},
      {u"a*b*c", u"aXbYbZc", true},
      {u"a*b*c", u"aXbYbZ", false},
      {u"**x", u"x", true},
      {u"Trace.log", u"TRACE.LOG", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::MatchWildcard(c.pattern, c.name), c.matches)
        << WideToUtf8(c.pattern) << " vs " << WideToUtf8(c.name);
  }
  // A pathological pattern stays fast (no exponential back-tracking).
  EXPECT_FALSE(detail::MatchWildcard(u"*a*a*a*a*a*a*a*a*b", WString(5000, u'a')));
}

TEST(FsFind, ListsMatchesSortedWithTheirData) {
  TempRoot root;
  // Sub.dat is a folder whose name fits the pattern, to show that folders are listed along with
  // files.
  ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\DataLogger\\Sub.dat"));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\DataLogger\\toc.DAT", "12345"));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\DataLogger\\A.dat", ""));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\DataLogger\\b.txt", "x"));

  const auto dat = FindFiles(u"\\nand flash\\datalogger\\*.dat");
  ASSERT_EQ(dat.size(), 3u);
  EXPECT_EQ(dat[0].name, u"A.dat");
  EXPECT_EQ(dat[1].name, u"Sub.dat");
  EXPECT_EQ(dat[1].attributes, kAttrDirectory);
  EXPECT_EQ(dat[2].name, u"toc.DAT");
  EXPECT_EQ(dat[2].size, 5u);
  EXPECT_EQ(dat[2].attributes, kAttrNormal);
  EXPECT_EQ(GetLastError(), err::kSuccess);
  // The three entries above and b.txt make 4, so "." and ".." are not listed.
  EXPECT_EQ(FindFiles(u"\\NAND Flash\\DataLogger\\*.*").size(), 4u);

  // An empty list has several causes, told apart only by the last error: no match, no such folder,
  // or a refused path. The last path would lead just to the root, yet ".." is refused all the
  // same.
  EXPECT_TRUE(FindFiles(u"\\NAND Flash\\DataLogger\\*.bmp").empty());
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
  EXPECT_TRUE(FindFiles(u"\\NAND Flash\\Nowhere\\*.dat").empty());
  EXPECT_EQ(GetLastError(), err::kPathNotFound);
  EXPECT_TRUE(FindFiles(u"\\NAND Flash\\..\\*").empty());
  EXPECT_EQ(GetLastError(), err::kInvalidName);
}

}  // namespace
