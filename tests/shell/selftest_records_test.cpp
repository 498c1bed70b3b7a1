/*
 * Checks how SELFTEST_WriteRecords puts a self test result table into the registry. The fixture
 * prepares the _SelfTest key with six subkeys and a table of five entries; each test calls the
 * writer and reads the raw values back. The keys must exist beforehand, because the writer reports
 * a missing one with RC_DEVICE instead of creating it.
 */
#include "shell/selftest_records.h"

#include <memory>

#include "platform/text/text.h"
#include "tests/shell/shell_fixture.h"

namespace {

class SelfTestRecordsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::string body = "[HKEY_LOCAL_MACHINE\\_SelfTest]\n";
    // One key more than the table's count of 5, so that the write of the sixth entry can be seen.
    for (int i = 0; i < 6; ++i) body += "[HKEY_LOCAL_MACHINE\\_SelfTest\\Test" + std::to_string(i) + "]\n";
    Import(body);
    table_ = {};
    table_.ulCount = 5;
    for (int i = 0; i < 5; ++i) {
      sSELFTEST_ENTRY& e = table_.asEntry[i];
      plat::CopyBounded(e.Name, 30, POST_SlotName(i));
      plat::CopyBounded(e.Step, 30, u"Ready");
      plat::CopyBounded(e.State, 30, u"OK");
      // Only entry 3 has an error, so a record written under the wrong index shows up.
      e.lError = i == 3 ? 431 : 0;
      e.lBlinkCode = i + 1;
    }
  }
  // (present, type, bytes, data) of a value.
  static plat::reg::Value Read(const char16_t* key, const char16_t* name) {
    // A value that is not found comes back default-constructed, so checks for empty data also need
    // a check of the type.
    for (plat::reg::Value& v : plat::reg::ListValues(key))
      if (v.name == name) return v;
    return {};
  }
  sSELFTEST_TABLE table_;
};

TEST_F(SelfTestRecordsTest, WritesCountAndAllSixEntriesWithoutTerminators) {
  ASSERT_EQ(SELFTEST_WriteRecords(&table_), RC_OK);
  const plat::reg::Value count = Read(u"_SelfTest", u"NrOfTests");
  ASSERT_EQ(count.type, plat::reg::kTypeDword);
  // The length is given because the literal contains zero bytes, at which a plain conversion would
  // stop.
  EXPECT_EQ(count.data, std::string("\x05\0\0\0", 4));
  const plat::reg::Value name = Read(u"_SelfTest\\Test1", u"Name");
  EXPECT_EQ(name.type, plat::reg::kTypeSz);
  EXPECT_EQ(name.data.size(), 30u);  // "Hardware Check:" = 15 characters x 2
  // 431 is 0x1AF, stored with the low byte first: AF 01 00 00.
  EXPECT_EQ(Read(u"_SelfTest\\Test3", u"ErrorCode").data, std::string("\xAF\x01\0\0", 4));
  EXPECT_EQ(Read(u"_SelfTest\\Test4", u"BlinkCode").data, std::string("\x05\0\0\0", 4));
  // The entry beyond the count is written with what the table holds there.
  const plat::reg::Value unused = Read(u"_SelfTest\\Test5", u"State");
  EXPECT_EQ(unused.type, plat::reg::kTypeSz);
  EXPECT_TRUE(unused.data.empty());
  EXPECT_EQ(plat::reg::ListValues(u"_SelfTest\\Test5").size(), 6u);
}

TEST_F(SelfTestRecordsTest, MissingKeyFailsOnlyItsOwnWritesAndIsNeverCreated) {
  ASSERT_TRUE(plat::reg::DeleteKey(u"_SelfTest\\Test3"));
  EXPECT_EQ(SELFTEST_WriteRecords(&table_), RC_DEVICE);
  // Checked after the write, as a writer that created the key would have brought it back.
  EXPECT_EQ(plat::reg::Key::Open(u"_SelfTest\\Test3"), nullptr);
  for (const char16_t* k :
       {u"_SelfTest\\Test0", u"_SelfTest\\Test2", u"_SelfTest\\Test4", u"_SelfTest\\Test5"})
    EXPECT_EQ(plat::reg::ListValues(k).size(), 6u) << plat::WideToUtf8(k);

  ASSERT_TRUE(plat::reg::DeleteKey(u"_SelfTest"));
  EXPECT_EQ(SELFTEST_WriteRecords(&table_), RC_DEVICE);
  EXPECT_EQ(plat::reg::Key::Open(u"_SelfTest"), nullptr);
}

}  // namespace
