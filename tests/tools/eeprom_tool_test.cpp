// `ulmix eeprom`: the identity and battery-type results of a factory, an
// erased and a damaged CPU-module EEPROM.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// Byte offsets in the CPU-module EEPROM image: inside the identity fields
// (product identifier) and inside the battery-type identifier.
constexpr size_t kIdentityByte = 200;
constexpr size_t kBatteryIdByte = 1348;

TEST(EepromTool, ResultsOfFactoryErasedAndCorruptedEeproms) {
  struct Case {
    const char* what;
    int flipAt;  // -1: none
    bool erase;
    const char* identity;
    const char* battery;
  } cases[] = {
      {"factory", -1, false, "0", "0"},
      {"erased", -1, true, "414", "414"},
      {"identity byte corrupted", kIdentityByte, false, "418", "0"},
      {"battery id byte corrupted", kBatteryIdByte, false, "0", "418"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string root = dir / "device";
    ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
    if (c.erase) {
      const ToolResult e = RunTool({"eeprom", "--root", root, "erase"});
      ASSERT_EQ(e.status, 0) << e.err;
      EXPECT_EQ(e.out, "");
    }
    if (c.flipAt >= 0) {
      const auto image = dir.Path() / "device" / "hw" / "eeprom_cpu.bin";
      std::string b = ReadFile(image);
      ASSERT_GT(b.size(), static_cast<size_t>(c.flipAt));
      b[static_cast<size_t>(c.flipAt)] ^= 0x5A;
      WriteFile(image, b);
    }
    const ToolResult r = RunTool({"eeprom", "--root", root, "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto v = KeyValues(r.out);
    EXPECT_EQ(v["identity.result"], c.identity) << r.out;
    EXPECT_EQ(v["battery.result"], c.battery) << r.out;
    if (std::string(c.identity) == "0") EXPECT_EQ(v["identity.product_identifier"], "KMW6");
    // An unreadable identifier falls back to the built-in default type.
    EXPECT_EQ(v["battery.id"], "5108_42_07");
    if (c.erase) {
      EXPECT_EQ(v["identity.header.valid"], "4294967295");
      // Stored: the erased bytes; as read: the defaults, marked derived.
      std::string erased;
      for (int i = 0; i < 16; ++i) erased += "\xEF\xBF\xBF";  // sixteen U+FFFF
      EXPECT_EQ(v["identity.product_identifier"], erased);
      EXPECT_EQ(v["derived.identity.product_identifier"], "");
      for (const char* s : {"datalogger", "demodwave", "screenshot"})
        EXPECT_EQ(v[std::string("store.") + s + ".valid"], "0") << s;
    }
  }
}

}  // namespace
}  // namespace tooltest
