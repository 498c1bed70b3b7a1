// CIniFile: storing, typed queries, updates and saving.
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/support/device_root_test.h"

namespace {

// Callers pass temporaries, so the document is used after both text and source are gone. The
// buffer of 256 allows lines of up to 255 bytes.
std::unique_ptr<CIniFile> FromText(const std::string& text) {
  CIniMemorySource source(text.data(), text.size());
  return std::unique_ptr<CIniFile>(CIniFile::LoadFrom(source, 256));
}

std::string Saved(const CIniFile& doc) {
  std::string out;
  EXPECT_TRUE(doc.Serialize(out));
  return out;
}

// Keys before the first header, under "[]" and under the literal "[_$Empty$_]" all land in one
// section, which both names must find.
TEST(IniFile, UnnamedSectionIsReachableByBothNames) {
  auto doc = FromText("a=1\n[S]\nb=2\n[]\nc=3\n[_$Empty$_]\nd=4\n");
  ASSERT_TRUE(doc);
  for (const char16_t* name : {u"", u"_$Empty$_"}) {
    EXPECT_TRUE(doc->HasKey(name, u"a"));
    EXPECT_TRUE(doc->HasKey(name, u"c"));
    EXPECT_TRUE(doc->HasKey(name, u"d"));
    EXPECT_TRUE(doc->HasSection(name));
  }
  // The unnamed section and S; the three spellings of the unnamed one count once.
  EXPECT_EQ(doc->GetSectionCount(), 2);
}

// Names are compared with their letter case: "B" (0x42) sorts before "b" (0x62) and is a section
// of its own. The second [b] block continues the first, so its k=3 replaces k=1.
TEST(IniFile, SectionsSortByCodeAndRepeatedKeysKeepTheLast) {
  auto doc = FromText("[b]\nk=1\n[B]\nk=2\n[b]\nk=3\nk2=\"q\"\n");
  ASSERT_EQ(doc->GetSectionCount(), 2);
  EXPECT_EQ(doc->GetSectionName(0), u"B");
  EXPECT_EQ(doc->GetSectionName(1), u"b");
  // An index past the last section gives an empty name.
  EXPECT_EQ(doc->GetSectionName(2), u"");
  EXPECT_EQ(doc->GetInt(u"b", u"k", -1), 3);
  EXPECT_EQ(doc->GetInt(u"B", u"k", -1), 2);
  EXPECT_FALSE(doc->HasKey(u"B", u"k2"));
}

TEST(IniFile, TypedGetters) {
  auto doc = FromText(
      "on=ON\nOn=On\ntrue=true\nTRUE=TRUE\none=1\nfalse=false\n"
      "i1=12abc\ni2=\ni3=  -42\ni4=+7x\ni5=99999999999\ni6=abc\n"
      "f1=0.12\nf2=  -1.5e3xyz\nf3=abc\nf4=.5\nf5=1e\nf6=6000000000\n"
      "s=text\n");
  struct {
    const char16_t* key;
    bool expected;
  } bools[] = {{u"on", true},    {u"On", false},  {u"true", true},
               {u"TRUE", false}, {u"one", false}, {u"false", false}};
  // The default passed is the opposite of the expected result, so a getter that merely returned
  // its default would fail. Just "ON" and "true" count as true; "On", "TRUE" and "1" are present
  // but read as false.
  for (const auto& b : bools) EXPECT_EQ(doc->GetBool(u"", b.key, !b.expected), b.expected);
  EXPECT_TRUE(doc->GetBool(u"", u"missing", true));

  // The leading number counts and the rest is ignored. A key that exists without a number gives 0,
  // not the default -1, which is kept for missing keys.
  EXPECT_EQ(doc->GetInt(u"", u"i1", -1), 12);
  EXPECT_EQ(doc->GetInt(u"", u"i2", -1), 0);
  EXPECT_EQ(doc->GetInt(u"", u"i3", -1), -42);
  EXPECT_EQ(doc->GetInt(u"", u"i4", -1), 7);
  // A number too large for int is held at the largest int instead of wrapping.
  EXPECT_EQ(doc->GetInt(u"", u"i5", -1), 2147483647);
  EXPECT_EQ(doc->GetInt(u"", u"i6", -1), 0);
  EXPECT_EQ(doc->GetInt(u"", u"missing", -1), -1);

  EXPECT_FLOAT_EQ(doc->GetFloat(u"", u"f1", -1), 0.12f);
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"f1", -1), 0.12);
  // The exponent is taken and the text after it dropped: -1.5e3 is -1500.
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"f2", -1), -1500.0);
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"f3", -1), 0.0);
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"f4", -1), 0.5);
  // An exponent without digits is not part of the number, so "1e" reads as 1.
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"f5", -1), 1.0);
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"f6", -1), 6e9);
  EXPECT_DOUBLE_EQ(doc->GetDouble(u"", u"missing", 2.5), 2.5);

  // With a null default a missing key leaves the output string as it was; with a default the
  // string is replaced.
  std::u16string out = u"untouched";
  doc->GetString(u"", u"missing", out, nullptr);
  EXPECT_EQ(out, u"untouched");
  doc->GetString(u"", u"missing", out, u"dflt");
  EXPECT_EQ(out, u"dflt");
  doc->GetString(u"", u"s", out, u"dflt");
  EXPECT_EQ(out, u"text");
}

TEST(IniFile, SetBoolChangesOnlyExistingKeysAndKeepsQuotes) {
  auto doc = FromText("[S]\na=ON\nq=\"x\"\n");
  EXPECT_FALSE(doc->SetBool(u"S", u"missing", true));
  EXPECT_FALSE(doc->SetBool(u"T", u"a", true));
  EXPECT_TRUE(doc->SetBool(u"S", u"a", false));
  EXPECT_TRUE(doc->SetBool(u"S", u"q", true));
  // The failed calls added neither the key "missing" nor a section T. The quoted value stays
  // quoted with its new text.
  EXPECT_EQ(Saved(*doc), "[S]\na=false\nq=\"true\"\n");
}

TEST(IniFile, SaveNormalisesAndReadsBackTheSameDocument) {
  const std::string text =
      "; comment\n[zeta]\n z = 1 ; note\n[Alpha]\nk=\"a=b;c\"\nplain = v\nlead=\"x\nTop=before?\n";
  // top=1 goes in front of the first header, so it belongs to the unnamed section, which is saved
  // first and without a header.
  auto doc = FromText("top=1\n" + text);
  const std::string saved = Saved(*doc);
  // Sections and keys come out sorted by code, so "Top" precedes "k". Comments and blanks around
  // the separator are gone, and the lone quote before x, which the reader had already removed,
  // does not return. k keeps its quotes, without which its "=" and ";" would cut the value short.
  EXPECT_EQ(saved, "top=1\n[Alpha]\nTop=before?\nk=\"a=b;c\"\nlead=x\nplain=v\n[zeta]\nz=1\n");
  auto again = FromText(saved);
  EXPECT_EQ(again->Sections().size(), doc->Sections().size());
  EXPECT_EQ(Saved(*again), saved);
}

// A code-page key whose first characters are the bytes of a byte order mark
// must not turn the saved file into UTF-8 or UTF-16 text when read again.
TEST(IniFile, KeyThatStartsWithTheBytesOfAByteOrderMarkReadsBack) {
  for (const std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE"}) {
    // The line "x" has no "=" and so gives no key; it is there to keep the mark's bytes away from
    // the start of the text, where they would select the encoding.
    auto doc = FromText("x\n" + mark + "k=\xE4\n[S]\nj=1\n");
    ASSERT_TRUE(doc);
    const std::string saved = Saved(*doc);
    // The saved text opens with an empty line for the same reason: without it the key's bytes
    // would be the first of the file.
    EXPECT_EQ(saved, "\n" + mark + "k=\xE4\n[S]\nj=1\n");
    auto again = FromText(saved);
    std::u16string value;
    again->GetString(u"", plat::Cp1252ToWide(mark + "k"), value, u"<missing>");
    EXPECT_EQ(value, u"\u00E4");
    EXPECT_EQ(Saved(*again), saved);
  }
}

TEST(IniFile, DocumentThatWouldReadBackDifferentlyIsNotWritten) {
  // Each loads, but its line written plainly would come back changed: a key
  // that reads as a comment or a header, a value that keeps a leading quote.
  // The refusal names the line and the real reason.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"= ;x=1\n", "] ;x: the key would read back as a comment"},
      {"=[a]=1\n", "] [a]: the key would read back as a comment, a section header"},
      {"k=\"\"abc\n", "[] k: the value's double quotes would be taken apart"},
      {"[S]\na=\"\"x\n", "[S] a: the value's double quotes would be taken apart"},
  };
  // The reader skips leading "=" characters, which is how "= ;x=1" yields the key ";x". Written
  // plainly as ";x=1" it would be a comment.
  for (const auto& c : cases) {
    auto doc = FromText(c.text);
    ASSERT_TRUE(doc) << c.text;
    // Shows that the line was loaded, so the refusal below concerns a real entry and not an empty
    // document.
    ASSERT_EQ(doc->GetSectionCount(), 1) << c.text;
    std::string out, reason;
    EXPECT_FALSE(doc->Serialize(out, &reason)) << c.text;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  // A line that grows past the reader's limit when a flag is changed.
  const std::string key(250, 'k');
  auto doc = FromText("[S]\n" + key + "=ON\n");
  // The line loads at 250 + 3 = 253 bytes; "=false" in place of "=ON" makes it 256.
  ASSERT_TRUE(doc->SetBool(u"S", plat::Utf8ToWide(key), false));
  std::string out, reason;
  EXPECT_FALSE(doc->Serialize(out, &reason));
  EXPECT_NE(reason.find("the line would be longer than 255 bytes"), std::string::npos) << reason;
}

class IniFileOnDevice : public ulmix_test::DeviceRootTest {};

TEST_F(IniFileOnDevice, LoadAndSaveThroughTheFileSystem) {
  WriteFile(u"\\Windows\\Opt.ini", "; comment\n[info]\nbMaps=true\n");
  std::unique_ptr<CIniFile> doc(CIniFile::Load(u"\\Windows\\Opt.ini"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(CIniFile::Load(u"\\Windows\\Missing.ini"), nullptr);
  WriteFile(u"\\Windows\\Empty.ini", "");
  // An empty file is a valid document without sections, while a missing file gives null.
  std::unique_ptr<CIniFile> empty(CIniFile::Load(u"\\Windows\\Empty.ini"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetSectionCount(), 0);

  EXPECT_FALSE(doc->SetBool(u"info", u"bModeLTE", true));
  // The folder has to exist first: Save() does not create it, as the failing save to "No Such
  // Folder" in the next test shows.
  ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\"));
  ASSERT_TRUE(doc->Save(u"\\NAND Flash\\Opt.ini"));
  EXPECT_EQ(ReadFile(u"\\NAND Flash\\Opt.ini"), "[info]\nbMaps=true\n");
}

TEST_F(IniFileOnDevice, SaveThatCannotReadBackFailsAndKeepsTheOldFile) {
  // "ON" read from a 253-byte line becomes "false": the line would grow to
  // 256 bytes, which the reader (255 at most) would stop at.
  const std::string key(250, 'k');
  WriteFile(u"\\Windows\\Long.ini", key + "=ON\n");
  std::unique_ptr<CIniFile> doc(CIniFile::Load(u"\\Windows\\Long.ini"));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->SetBool(u"", plat::Utf8ToWide(key), false));
  WriteFile(u"\\Windows\\Old.ini", "old=1\n");
  EXPECT_FALSE(doc->Save(u"\\Windows\\Old.ini")) << "a 256-byte line must not be written";
  // The refusal has to come before the target is touched, or the old contents would be lost.
  EXPECT_EQ(ReadFile(u"\\Windows\\Old.ini"), "old=1\n");

  // A document within the limit saves; an unwritable path fails.
  std::unique_ptr<CIniFile> small(CIniFile::Load(u"\\Windows\\Old.ini"));
  EXPECT_TRUE(small->Save(u"\\Windows\\Old.ini"));
  EXPECT_FALSE(small->Save(u"\\No Such Folder\\x.ini"));
}

TEST_F(IniFileOnDevice, PowerCutDuringSaveLeavesTheOldOrTheNewFile) {
  WriteFile(u"\\Windows\\A.ini", "a=1\n");
  std::unique_ptr<CIniFile> doc(CIniFile::Load(u"\\Windows\\A.ini"));
  // Makes the document differ from A.ini, so that old and new contents can be told apart after a
  // cut.
  doc->SetBool(u"", u"a", true);
  int writes = 0;
  // Counts the write operations of one whole save, on another file so that A.ini keeps its old
  // contents. The count sets how many cuts are tried.
  plat::fs::SetWriteHook([&](uint64_t, plat::WStringView) { ++writes; });
  ASSERT_TRUE(doc->Save(u"\\Windows\\B.ini"));
  plat::fs::SetWriteHook(nullptr);
  // With a count of 0 the loop below would test nothing.
  ASSERT_GT(writes, 0);

  // A forked child cuts the power in this test's own device root; a
  // re-executed one ("threadsafe") would set up a root of its own and leave
  // this one untouched.
  ::testing::FLAGS_gtest_death_test_style = "fast";
  for (int cut = 1; cut <= writes; ++cut) {
    // The power goes at the cut-th write-type operation of the save.
    EXPECT_EXIT(
        {
          int n = 0;
          plat::fs::SetWriteHook([&](uint64_t, plat::WStringView) {
            // _Exit ends the child without destructors or flushing, so nothing is tidied up after
            // the cut. If a save needed fewer operations than cut, the child would reach _Exit(0)
            // and fail the expected code 137.
            if (++n == cut) std::_Exit(137);
          });
          doc->Save(u"\\Windows\\A.ini");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(137), "");
    // Each cut starts from the file the previous one left, so both contents are allowed from then
    // on; an empty, partial or missing file is not.
    const std::string now = ReadFile(u"\\Windows\\A.ini");
    EXPECT_TRUE(now == "a=1\n" || now == "a=true\n") << "cut at write " << cut << ": '" << now << "'";
  }
  // A full save must still work after whatever the interrupted ones left behind.
  ASSERT_TRUE(doc->Save(u"\\Windows\\A.ini"));
  EXPECT_EQ(ReadFile(u"\\Windows\\A.ini"), "a=true\n");
}

}  // namespace
