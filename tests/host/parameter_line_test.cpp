// A scenario's [Parameters] as the power switch writes them for the shell:
// every accepted value reads back unchanged through the shell's INI reader,
// the others are refused, and the scenario reader holds [Parameters] to the
// same rules with file, line and key.
#include "host/parameter_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ini_file.h"
#include "common/ini_reader.h"
#include "platform/text/text.h"
#include "sim/scenario.h"

namespace {

// A line the shell's reader (the system's own) must give back as written.
std::u16string ReadBack(const std::string& name, const std::string& line) {
  const std::string text = "; header\n" + line + "\n";
  CIniMemorySource source(text.data(), text.size());
  std::unique_ptr<CIniFile> doc(CIniFile::LoadFrom(source, 256));
  std::u16string value = u"<missing>";
  if (doc) doc->GetString(u"", plat::Utf8ToWide(name), value, u"<missing>");
  return value;
}

TEST(ParameterLine, EveryAcceptedValueReadsBackExactlyAndTheOthersAreRefused) {
  const std::string limits = "g_wstrHWTestVoltage_Limits";
  const std::string accepted[] = {
      "1.64,0.1;1.45,0.1;1.46,0.1",  // the ';' list that used to lose all but its first entry
      "a=b",
      "  padded  ",
      "tab\tinside",
      "",
      "plain",
      "a\"b",
      "mid\"dle\"",
      "caf\xC3\xA9",
      std::string(200, 'x'),
  };
  for (const std::string& v : accepted) {
    std::string line, why;
    ASSERT_TRUE(host::ParameterOverrideLine(limits, v, &line, &why)) << v << ": " << why;
    EXPECT_EQ(ReadBack(limits, line), plat::Utf8ToWide(v)) << line;
  }
  // The longest line the reader takes, and one byte more.
  const std::string name = "g_wstrFPGA_CODE_FILE_NAME";
  std::string line, why;
  const std::string fits(255 - name.size() - 5, 'f');  // NAME="...;x"
  ASSERT_TRUE(host::ParameterOverrideLine(name, fits + ";x", &line, &why)) << why;
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(ReadBack(name, line), plat::Utf8ToWide(fits + ";x"));
  EXPECT_FALSE(host::ParameterOverrideLine(name, fits + ";xy", &line, &why));

  const struct {
    std::string value;
    const char* reason;
  } refused[] = {
      {"\"starts quoted", "double quote"},
      {"a\";b", "double quote"},
      {"x\xC2\xA7s\xC2\xA7y;z", "mask text"},
      {"line\nbreak", "control character"},
      {"\xE2\x82\xAC ok \xE4\xB8\xAD", "system code page"},
      {std::string(260, 'v'), "longer than 259 characters"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(host::ParameterOverrideLine(limits, r.value, &line, &why)) << r.value;
    EXPECT_NE(why.find(r.reason), std::string::npos) << why;
  }
  EXPECT_FALSE(host::ParameterOverrideLine("g_bNoSuchParameter", "1", &line, &why));
}

TEST(ParameterLine, TheScenarioReaderHoldsParametersToTheseRules) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"[Parameters]\ng_bstop_at_selftest_error=true\n",
       "s.ini:2: [Parameters] g_bstop_at_selftest_error: unknown key"},
      {"[Parameters]\ng_wstrHWTestVoltage_Limits=\"a\"\"b;c\"\n",
       "s.ini:2: [Parameters] g_wstrHWTestVoltage_Limits: a double quote"},
  };
  for (const auto& c : cases) {
    sim::Scenario s;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(c.text, "s.ini", &s, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
