// Scripted key presses: the accepted forms, their order, and bad items named
// in the error.
#include "host/key_script.h"

#include <gtest/gtest.h>

#include "platform/gui/windows/keys.h"

namespace {

TEST(KeyScript, ItemsBecomeTimedInstrumentKeysInTimeOrder) {
  std::vector<host::ScriptedKey> keys;
  std::string error;
  // Spaces and a newline both part the items, and the ends may be blank. Sorted, the times run 0,
  // 100, 100, 2500, 9000, so F8, written first, ends at index 3.
  ASSERT_TRUE(host::ParseKeyScript(" 2500:F8, 100:space\n9000:f20 100:9 0:Escape ", &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].ms, 0u);
  EXPECT_EQ(keys[0].vk, plat::VK_ESCAPE);
  EXPECT_EQ(keys[1].name, "Space");  // one time keeps the written order
  EXPECT_EQ(keys[1].scan, 0x39u);
  // For the 9 key the virtual-key code is the character code, 0x39.
  EXPECT_EQ(keys[2].vk, 0x39u);
  EXPECT_EQ(keys[3].vk, 0x77u);  // F8
  EXPECT_EQ(keys[3].scan, 0x42u);
  EXPECT_EQ(keys[4].vk, plat::VK_F20);
  // The vector still holds five keys here, so a blank script must also clear the output.
  ASSERT_TRUE(host::ParseKeyScript("   ", &keys, &error));
  EXPECT_TRUE(keys.empty());
}

TEST(KeyScript, BadItemsAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"2500", "item 1 \"2500\": expected MS:KEY"},
      {"100:F1 25x0:F8", "item 2 \"25x0:F8\": bad time"},
      {":F1", "item 1 \":F1\": bad time"},
      {"-5:F1", "item 1 \"-5:F1\": bad time"},
      {"1234567890:F1", "bad time"},
      {"100:F13", "item 1 \"100:F13\": unknown key \"F13\" (keys: F1 F2"},
      {"100:", "unknown key \"\""},
  };
  for (const auto& c : cases) {
    std::vector<host::ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(host::ParseKeyScript(c.text, &keys, &error)) << c.text;
    // Searched for as a part of the message, so a case may stop short, as F13 does inside the list
    // of keys.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace
