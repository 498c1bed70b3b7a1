// Record file names: building and parsing.
#include "datalogger/file_names.h"

#include "store_fixture.h"

// Checks the mapping between record numbers and file names in both directions. A name starts with
// four hexadecimal digits for the index, followed by ___M for a single record, ___S for a series
// or four digits for a measurement within a series. The parser tests read bare names; the builder
// tests add the root and the numbered folders and compare two ways of naming the type files beside
// a main file.
TEST(ParseFileName, Table) {
  struct Case {
    const char16_t* name;
    eReturnCode rc;
    uint32_t index, measurement;
    bool series;
  };
  // The limits are inclusive: index 3E80 (16000) and measurement 4000 pass, one more fails. A
  // measurement of 0 written as digits is not a series, whereas ___S gives 0 with the series flag
  // set. Missing digits are accepted, so "12" is index 0x12 and an empty name is index 0.
  const Case cases[] = {
      {u"0012___M.dat", RC_OK, 0x12, 1, false},
      {u"0012___S.dat", RC_OK, 0x12, 0, true},
      {u"00120003.dat", RC_OK, 0x12, 3, true},
      {u"00120003.WAV", RC_OK, 0x12, 3, true},
      {u"3E80___M.dat", RC_OK, 16000, 1, false},
      {u"3E81___M.dat", RC_ARGUMENT, 0, 0, false},
      {u"00014001.dat", RC_ARGUMENT, 0, 0, false},
      {u"00014000.dat", RC_OK, 1, 0x4000, true},
      {u"0012___s", RC_OK, 0x12, 0, true},
      {u"1:2?0000.dat", RC_OK, 0x1A2F, 0, false},  // ':' and '?' count with their low bits
      {u"12", RC_OK, 0x12, 0, false},
      {u"", RC_OK, 0, 0, false},
  };
  for (const Case& c : cases) {
    // No row expects 99, so an output left unwritten shows up.
    uint32_t index = 99, m = 99;
    bool series = true;
    const eReturnCode rc = DL_ParseFileName(c.name, &index, &m, &series);
    const std::string name = plat::WideToUtf8(c.name);
    EXPECT_EQ(rc, c.rc) << name;
    if (rc != RC_OK) continue;
    EXPECT_EQ(index, c.index) << name;
    EXPECT_EQ(m, c.measurement) << name;
    EXPECT_EQ(series, c.series) << name;
  }
  uint32_t index = 0, m = 0;
  bool series = false;
  EXPECT_EQ(DL_ParseFileName(u"0ab1___m.dat", &index, &m, &series), RC_OK);
  EXPECT_EQ(index, 0xAB1u);
  EXPECT_EQ(m, 1u);
}

TEST_F(StoreTest, BuildFileNamesForEveryRecordKind) {
  CStoreData store(kRoot, u"dat");
  // The reference points into the store object, which must stay alive while names are built.
  const sDL_STORE& s = *store.Toc();
  struct Case {
    uint32_t index, m;
    bool series;
    int type;  // -1 main file
    const char16_t* dir;
    const char16_t* name;
  };
  // The folder number grows with the record number: index 0x12 goes to 0000 and 9999 to 0001. A
  // series puts its own index in front, so measurement 9999 of series 0x12 lies in 00120001 and is
  // written 270F. Type files take their extension from the type, not from the store's "dat".
  const Case cases[] = {
      {0x12, 1, false, -1, u"0000\\", u"0012___M.dat"},
      {0x12, 0, true, -1, u"00120000\\", u"0012___S.dat"},
      {0x12, 3, true, -1, u"00120000\\", u"00120003.dat"},
      {0x12, 3, true, 1, u"00120000\\", u"00120003.WAV"},
      {0x12, 9999, true, -1, u"00120001\\", u"0012270F.dat"},
      {9999, 1, false, 0, u"0001\\", u"270F___M.INF"},
  };
  for (const Case& c : cases) {
    char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
    const eReturnCode rc = c.type < 0 ? DL_BuildFileName(s, c.index, c.m, c.series, dir, name)
                                      : DL_BuildTypeFileName(s, c.index, c.m, c.series, dir, name,
                                                             static_cast<uint32_t>(c.type));
    ASSERT_EQ(rc, RC_OK);
    EXPECT_EQ(std::u16string(dir), std::u16string(kRoot) + c.dir);
    // The name output is the full path including the folder, not just the last part.
    EXPECT_EQ(std::u16string(name), std::u16string(kRoot) + c.dir + c.name);
    if (c.type >= 0) {
      // The rebuild derives type files from the main file's name: same result.
      char16_t mainDir[kDL_PATH_CHARS], mainName[kDL_PATH_CHARS], beside[kDL_PATH_CHARS];
      ASSERT_EQ(DL_BuildFileName(s, c.index, c.m, c.series, mainDir, mainName), RC_OK);
      ASSERT_EQ(DL_TypeFileBeside(s, mainName, static_cast<uint32_t>(c.type), beside), RC_OK);
      EXPECT_EQ(std::u16string(beside), std::u16string(name));
    }
  }
  char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
  // The builder refuses the same values as the parser, one above each limit.
  EXPECT_EQ(DL_BuildFileName(s, 16001, 1, false, dir, name), RC_ARGUMENT);
  EXPECT_EQ(DL_BuildFileName(s, 1, 0x4001, true, dir, name), RC_ARGUMENT);
  EXPECT_EQ(DL_BuildTypeFileName(s, 1, 1, false, dir, name, 4), RC_ARGUMENT);  // unused type
  // A valid main name is built again so that the unused type is the one reason for the refusal
  // below.
  ASSERT_EQ(DL_BuildFileName(s, 1, 1, false, dir, name), RC_OK);
  char16_t beside[kDL_PATH_CHARS];
  EXPECT_EQ(DL_TypeFileBeside(s, name, 4, beside), RC_ARGUMENT);  // unused type
}
