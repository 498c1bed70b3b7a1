#include "host/parameter_line.h"

#include "common/parameter_table.h"
#include "platform/text/text.h"
#include "sim/scenario_lines.h"
#include "sim/scenario_schema.h"

namespace host {
namespace {

const sPARAMETER_ENTRY* FindParameter(const std::string& name) {
  const plat::WString wide = plat::Utf8ToWide(name);
  for (size_t i = 0; i < g_nParameterTableSize; ++i)
    if (wide == g_asParameterTable[i].name) return &g_asParameterTable[i];
  return nullptr;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string ParameterName(const std::string& written) {
  return FindParameter(written) ? written : std::string();
}

bool ParameterOverrideLine(const std::string& name, const std::string& value, std::string* line,
                           std::string* reason) {
  const sPARAMETER_ENTRY* p = FindParameter(name);
  if (!p) return *reason = "not a global parameter", false;
  const plat::WString wide = plat::Utf8ToWide(value);
  if (plat::WideToUtf8(wide) != value) return *reason = "not valid UTF-8 text", false;
  std::string bytes;
  if (!plat::WideToCp1252(wide, bytes)) return *reason = "has characters the system code page lacks", false;
  for (const char c : bytes)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
      return *reason = "contains a control character", false;
  if (p->type == PARAM_TEXT && p->maxLength > 0 && wide.size() >= static_cast<size_t>(p->maxLength))
    return *reason = "longer than " + std::to_string(p->maxLength - 1) +
                     " characters: the shell would keep the parameter's previous value",
           false;
  // The reader cuts at ';' and '=' and trims blanks at the ends, except
  // within a quoted value; a value that begins with a quote loses it.
  const bool needsQuotes = bytes.find_first_of(";=") != std::string::npos ||
                           (!bytes.empty() && (IsBlank(bytes.front()) || IsBlank(bytes.back())));
  const bool hasQuote = bytes.find('"') != std::string::npos;
  if (needsQuotes || (!bytes.empty() && bytes.front() == '"')) {
    if (hasQuote)
      return *reason = "a double quote cannot be written together with ';', '=' or blanks at the ends", false;
    // Inside quotes the reader stands in "\xA7e\xA7" and "\xA7s\xA7" for '=' and ';',
    // so these texts would come back changed.
    if (bytes.find("\xA7"
                   "e\xA7") != std::string::npos ||
        bytes.find("\xA7s\xA7") != std::string::npos)
      return *reason =
                 "contains the reader's mask text \xC2\xA7"
                 "e\xC2\xA7 or \xC2\xA7s\xC2\xA7",
             false;
    bytes = "\"" + bytes + "\"";
  }
  std::string out = name + "=" + bytes;
  if (out.size() > sim::kScenarioLineMax)
    return *reason = "the line " + name + "=... would be longer than 255 bytes", false;
  *line = std::move(out);
  return true;
}

namespace {

bool CheckParameterValue(const std::string& key, const std::string& value, std::string* reason) {
  std::string line;
  return ParameterOverrideLine(key, value, &line, reason);
}

// Before main and the static initialisers of the default priority, so that
// every scenario this program reads is held to the rules.
[[gnu::constructor(101)]] void InstallParameterRule() {
  sim::SetParameterRule(sim::ParameterRule{ParameterName, CheckParameterValue});
}

}  // namespace

}  // namespace host
