/*
 * Tests the text form of the registry in both directions: ImportRegText and ImportRegFile apply
 * it, ExportRegText writes it back. Most tests import kSample into a fresh TempRegistry and then
 * look at values or exports; an export of the empty path gives the whole tree as one string, so
 * two states can be compared at once. Imports take \r\n or \n line ends and UTF-8 or UTF-16LE
 * files, while exports use \n.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel/error.h"
#include "platform/registry/registry.h"
#include "temp_registry.h"
#include "tests/support/utf16le.h"

namespace {

using namespace plat;
using namespace plat::reg;
using regtest::TempRegistry;

// Covers a string with escapes and é as UTF-8 bytes, the default value @, hex data continued on a
// second line, a typed hex(2) value and an empty string. Sub has no section of its own, so
// importing Sub\Deep must create it.
const char kSample[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the instrument's platform keys\r\n"
    "[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\r\n"
    "\"APPMode\"=dword:0000001e\r\n"
    "\"Path\"=\"\\\\Nand Flash\\\\a \\\"quoted\\\" \xC3\xA9t\xC3\xA9\"\r\n"
    "@=\"default\"\r\n"
    "\"Blob\"=hex:00,01,fe,\\\r\n"
    "  ff\r\n"
    "\"Expand\"=hex(2):25,00,00,00\r\n"
    "\"Empty\"=\"\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\_WINCE_Platform\\Sub\\Deep]\r\n"
    "\"n\"=dword:ffffffff\r\n";

TEST(RegText, ImportSetsTheValuesAndExportRoundTrips) {
  TempRegistry root;
  std::string error;
  ASSERT_TRUE(ImportRegText(kSample, &error)) << error;

  auto key = Key::Open(u"_WINCE_Platform");
  ASSERT_NE(key, nullptr);
  char16_t text[64] = {};
  // Sizes are in bytes: 128 go in, and the size that comes back, halved, is the text length
  // without a terminator.
  uint32_t type = 0, size = sizeof text;
  ASSERT_TRUE(key->QueryValue(u"Path", &type, text, &size));
  EXPECT_EQ(WString(text, size / 2), u"\\Nand Flash\\a \"quoted\" \u00e9t\u00e9");
  const auto values = ListValues(u"_WINCE_Platform");
  // The list is sorted by name and not in file order: @ (empty name), APPMode, Blob, Empty,
  // Expand, Path.
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[0].name, u"");  // @
  EXPECT_EQ(values[2].name, u"Blob");
  // The length 4 is needed because the data starts with a zero byte, which would end a plain
  // literal at once.
  EXPECT_EQ(values[2].data, std::string("\x00\x01\xfe\xff", 4));
  EXPECT_EQ(values[4].type, 2u);

  const std::string exported = ExportRegText(u"");
  EXPECT_NE(exported.find("\"APPMode\"=dword:0000001e\n"), std::string::npos);
  EXPECT_NE(exported.find("[HKEY_LOCAL_MACHINE\\_WINCE_Platform\\Sub\\Deep]\n"), std::string::npos);
  // Values that the quoted form cannot carry go out as hex and come back.
  ASSERT_TRUE(key->SetString(u"Lines", u"a\r\nb"));
  const std::string withLines = ExportRegText(u"");
  ASSERT_TRUE(DeleteKey(u"_WINCE_Platform"));
  EXPECT_EQ(ExportRegText(u""), "Windows Registry Editor Version 5.00\n\n");
  ASSERT_TRUE(ImportRegText(withLines, &error)) << error;
  EXPECT_EQ(ExportRegText(u""), withLines);
  // Keys are found whatever their case, but the export prints the case they were created with.
  EXPECT_EQ(ExportRegText(u"_wince_platform\\SUB"),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\_WINCE_Platform\\Sub]\n\n"
            "[HKEY_LOCAL_MACHINE\\_WINCE_Platform\\Sub\\Deep]\n\"n\"=dword:ffffffff\n\n");
}

TEST(RegText, DeletionsRemoveKeysAndValues) {
  TempRegistry root;
  std::string error;
  ASSERT_TRUE(ImportRegText(kSample, &error)) << error;
  ASSERT_TRUE(
      ImportRegText("Windows Registry Editor Version 5.00\n"
                    "[-HKEY_LOCAL_MACHINE\\_WINCE_Platform\\Sub]\n"
                    "[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n"
                    "\"appmode\"=-\n"
                    "\"Missing\"=-\n"
                    "[-HKEY_LOCAL_MACHINE\\NotThere]\n",
                    &error))
      << error;
  EXPECT_TRUE(ListSubkeys(u"_WINCE_Platform").empty());
  // Six values less APPMode, matched as appmode; deleting the absent value and key is no error.
  EXPECT_EQ(ListValues(u"_WINCE_Platform").size(), 5u);
}

TEST(RegText, ASyntaxErrorNamesItsLineAndChangesNothing) {
  TempRegistry root;
  std::string error;
  ASSERT_TRUE(ImportRegText(kSample, &error)) << error;
  const std::string before = ExportRegText(u"");
  const std::string head =
      "Windows Registry Editor Version 5.00\n"
      "[-HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n"  // would delete everything, were it applied
      "[HKEY_LOCAL_MACHINE\\New]\n"
      "\"ok\"=dword:1\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n", "line 1: expected"},
      {head + "\"bad\"=dword:123456789\n", "line 5: dword"},
      {head + "\"bad\"=dword:12g4\n", "line 5: dword"},
      {head + "\"open=\"text\n", "line 5: expected '='"},
      {head + "\"s\"=\"unterminated\n", "line 5: missing closing quote"},
      {head + "\"s\"=\"a\\n\"\n", "line 5: unknown escape"},
      {head + "\"h\"=hex:01,xyz\n", "line 5: bad hex"},
      {head + "\"h\"=hex:01,\\\n  02,\\\n  0g3\n", "line 5: bad hex"},
      {head + "\"h\"=hex:01,\\\n", "line 5: continuation"},
      {head + "\"q\"=qword:01\n", "line 5: unknown value type"},
      {head + "[HKEY_CURRENT_USER\\Software]\n", "line 5: only keys under HKEY_LOCAL_MACHINE"},
      {head + "[HKEY_LOCAL_MACHINE\\x\n", "line 5: missing ']'"},
      {head + "[-HKEY_LOCAL_MACHINE]\n", "line 5: HKEY_LOCAL_MACHINE itself"},
      {head + "[-HKEY_LOCAL_MACHINE\\New]\n\"v\"=dword:1\n", "line 6: value under a deleted key"},
      {head + "garbage\n", "line 5: syntax error"},
      {"Windows Registry Editor Version 5.00\n\"v\"=dword:1\n", "line 2: value outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    error.clear();
    EXPECT_FALSE(ImportRegText(c.text, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(ExportRegText(u""), before);
  }
}

TEST(RegText, ImportsAFile) {
  TempRegistry root;
  const auto file = root.Path() / "seed.reg";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // imported.
  std::ofstream(file)
      << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"y\"\n";
  std::string error;
  ASSERT_TRUE(ImportRegFile(file, &error)) << error;
  auto a = Key::Open(u"A");
  ASSERT_NE(a, nullptr);
  char16_t value[4] = {};
  uint32_t type = 0, size = sizeof value;
  ASSERT_TRUE(a->QueryValue(u"x", &type, value, &size));
  EXPECT_EQ(type, plat::reg::kTypeSz);
  EXPECT_EQ(std::u16string(value, size / 2), u"y");
  EXPECT_FALSE(ImportRegFile(root.Path() / "missing.reg", &error));
  EXPECT_NE(error.find("missing.reg"), std::string::npos);
}

// What the desktop's registry editor exports: UTF-16LE after its byte order
// mark (encoded here by the C library's converter). It imports as the same
// text saved as UTF-8 does.
TEST(RegText, ImportsTheRegistryEditorsUtf16Export) {
  const std::string out = ulmix_test::Utf16Le(kSample);
  ASSERT_FALSE(out.empty());

  // Kept outside the block, whose end drops the first registry so that the second import starts
  // from an empty one.
  std::string asUtf8, asUtf16, error;
  {
    TempRegistry root;
    ASSERT_TRUE(ImportRegText(kSample, &error)) << error;
    asUtf8 = ExportRegText(u"");
  }
  TempRegistry root;
  const auto file = root.Path() / "export.reg";
  std::ofstream(file, std::ios::binary) << "\xFF\xFE" << out;
  ASSERT_TRUE(ImportRegFile(file, &error)) << error;
  asUtf16 = ExportRegText(u"");
  // Equal exports alone would not show it if both imports spoiled the é in the same way.
  EXPECT_NE(asUtf16.find("\xC3\xA9t\xC3\xA9"), std::string::npos) << asUtf16;
  EXPECT_EQ(asUtf16, asUtf8);
}

}  // namespace
