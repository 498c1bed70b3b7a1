/*
 * Turns scenario text into a flat list of header and key lines in one pass. Each line is cut out,
 * checked for length and NUL bytes, trimmed, and then taken as a comment, a header or a key line;
 * the section last opened is copied into the key lines after it. The first bad line ends the pass,
 * and the lines before it stay in the output, so a caller must look at the result before using the
 * list.
 */
#include "sim/scenario_lines.h"

namespace sim {
namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\f\v");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\f\v");
  return s.substr(b, e - b + 1);
}

}  // namespace

bool ReadScenarioLines(const std::string& text, std::vector<ScenarioLine>* out, int* errorLine,
                       std::string* error) {
  out->clear();
  std::string section;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *errorLine = number;
    *error = why;
    return false;
  };
  // A file an editor saved as UTF-8 may start with the byte order mark.
  const size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (size_t pos = bom; pos < text.size();) {
    ++number;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    // For a last line without LF this goes past the end of the text and ends the loop; a final LF
    // does not add an empty line.
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.size() > kScenarioLineMax) return fail("line longer than 255 bytes");
    if (raw.find('\0') != std::string::npos) return fail("NUL byte in the line");
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) return fail("section header without ']'");
      const std::string rest = Trim(line.substr(close + 1));
      if (!rest.empty() && rest[0] != ';') return fail("text after the section header: " + rest);
      section = Trim(line.substr(1, close - 1));
      if (section.empty()) return fail("empty section name");
      ScenarioLine h;
      h.number = number;
      h.section = section;
      h.header = true;
      out->push_back(h);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected Key = Value, [Section] or a ';' comment");
    ScenarioLine l;
    l.number = number;
    l.section = section;
    l.key = Trim(line.substr(0, eq));
    l.value = Trim(line.substr(eq + 1));
    if (l.key.empty()) return fail("no key before '='");
    if (section.empty()) return fail(l.key + ": key before the first section header");
    // The length test keeps a value of one lone quote as it is. Trimming came first, so blanks
    // inside the quotes survive.
    if (l.value.size() >= 2 && l.value.front() == '"' && l.value.back() == '"')
      l.value = l.value.substr(1, l.value.size() - 2);
    out->push_back(l);
  }
  return true;
}

}  // namespace sim
