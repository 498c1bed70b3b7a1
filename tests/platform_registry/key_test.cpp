/*
 * Checks the registry's key handles: opening by path, reading values into a caller's buffer, and
 * writing through a handle whose key is gone. The registry calls name no database, so each test
 * constructs its TempRegistry before the first of them. A failing call returns false or null and
 * leaves its reason in GetLastError, which is why that code is read straight after the failure,
 * before another call can replace it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/error.h"
#include "platform/registry/registry.h"
#include "temp_registry.h"

namespace {

using namespace plat;
using namespace plat::reg;
using regtest::TempRegistry;

TEST(RegKey, OpensExistingKeysOnlyWhateverTheSeparatorsAndCase) {
  TempRegistry root;
  EXPECT_EQ(Key::Open(u"_SelfTest\\Test3"), nullptr);
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
  EXPECT_TRUE(ListSubkeys(u"").empty());  // opening never creates

  ASSERT_TRUE(CreateKey(u"_SelfTest\\Test3"));
  // Doubled, leading and trailing separators and other letter case must all lead to one key, and
  // Path() gives the spelling used at creation, not the one passed to Open.
  for (const char16_t* path : {u"_SelfTest\\\\Test3\\", u"\\_selftest\\TEST3", u"_SelfTest\\Test3"}) {
    auto key = Key::Open(path);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Path(), u"_SelfTest\\Test3");
  }
  EXPECT_EQ(ListSubkeys(u"_SELFTEST"), std::vector<WString>{u"Test3"});
  // A name that is only the beginning of an existing one, Test of Test3, is no match.
  EXPECT_EQ(Key::Open(u"_SelfTest\\Test"), nullptr);
}

TEST(RegKey, QueryReportsSizesAndNeverOverflowsTheBuffer) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_WINCE_Platform"));
  auto key = Key::Open(u"_WINCE_Platform");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetString(u"OSVersion", u"6.0 R3"));
  ASSERT_TRUE(key->SetDword(u"APPMode", 30));

  uint32_t type = 0, size = 0;
  ASSERT_TRUE(key->QueryValue(u"osversion", &type, nullptr, &size));  // size only
  EXPECT_EQ(type, kTypeSz);
  EXPECT_EQ(size, 12u);  // six characters, no terminator

  unsigned char buffer[16];
  std::memset(buffer, 0xAA, sizeof buffer);
  // One byte short of the 12 needed. The call must fail as a whole, report the needed size through
  // the same variable and leave the 0xAA fill untouched, with no partial copy.
  size = 11;
  EXPECT_FALSE(key->QueryValue(u"OSVersion", &type, buffer, &size));
  EXPECT_EQ(GetLastError(), err::kMoreData);
  EXPECT_EQ(size, 12u);
  for (unsigned char b : buffer) ASSERT_EQ(b, 0xAA);  // nothing written

  // An exact fit succeeds, and the fill byte at index 12 shows that no terminator is added after
  // the text.
  size = 12;
  ASSERT_TRUE(key->QueryValue(u"OSVersion", &type, buffer, &size));
  EXPECT_EQ(std::memcmp(buffer, u"6.0 R3", 12), 0);  // UTF-16LE on this host
  EXPECT_EQ(buffer[12], 0xAA);

  size = sizeof buffer;
  ASSERT_TRUE(key->QueryValue(u"APPMode", &type, buffer, &size));
  EXPECT_EQ(type, kTypeDword);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 30);
  // The dword is stored low byte first: 30 reads back as 1E 00 00 00.
  EXPECT_EQ(buffer[1] | buffer[2] | buffer[3], 0);

  EXPECT_FALSE(key->QueryValue(u"USBMode", &type, nullptr, &size));
  EXPECT_EQ(GetLastError(), err::kFileNotFound);

  // Rewriting under another case keeps the stored name.
  ASSERT_TRUE(key->SetDword(u"APPMODE", 2));
  const auto values = ListValues(u"_WINCE_Platform");
  // Still two values: APPMODE replaced the data of APPMode and added no third entry.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, u"APPMode");
  EXPECT_EQ(values[0].data, std::string("\x02\0\0\0", 4));
}

TEST(RegKey, AHandleToADeletedKeyWritesNowhere) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest\\Test1"));
  auto key = Key::Open(u"_SelfTest\\Test1");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(DeleteKey(u"_SelfTest"));  // with its subkeys
  EXPECT_EQ(Key::Open(u"_SelfTest\\Test1"), nullptr);
  // This key is made after the deletion, so a write through the old handle that landed on a newer
  // key would show up in its values.
  ASSERT_TRUE(CreateKey(u"Other"));
  EXPECT_FALSE(key->SetDword(u"State", 1));
  EXPECT_TRUE(ListValues(u"Other").empty());
  EXPECT_FALSE(DeleteKey(u""));  // the root stays
  EXPECT_FALSE(DeleteValue(u"Other", u"missing"));
  EXPECT_EQ(GetLastError(), err::kFileNotFound);
}

}  // namespace
