/*
 * Judges the text of a scenario value and converts it. The Check functions, which a ValueParser
 * holds as pointers, test a value against the row's range or word list; those for flags and
 * numbers run the matching Parse function on a scratch variable first. A refusal fills *reason,
 * while success leaves it alone. The Parse functions write *out only once the whole text is valid,
 * so a caller's preset value survives a bad text.
 */
#include "sim/scenario_values.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sim {
namespace {

std::string Range(double min, double max) {
  char text[64];
  std::snprintf(text, sizeof text, "%g-%g", min, max);
  return text;
}

}  // namespace

bool IEquals(const std::string& a, const std::string& b) {
  return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool ParseFlagText(const std::string& s, bool* out) {
  for (const char* t : {"1", "true", "yes", "on"})
    if (IEquals(s, t)) return *out = true, true;
  for (const char* f : {"0", "false", "no", "off"})
    if (IEquals(s, f)) return *out = false, true;
  return false;
}

bool ParseNumberText(const std::string& s, double* out) {
  // strtod skips leading blanks and stops at the start of an empty text, so without this test " 5"
  // and "" would both pass the end check below.
  if (s.empty() || s.find_first_of(" \t") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The end check refuses "5x", errno a value out of double's range, and isfinite the words "inf"
  // and "nan", which strtod accepts.
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseWholeText(const std::string& s, uint64_t max, uint64_t* out) {
  // strtoull takes a sign and wraps "-1" to the largest value, so the first character must be a
  // digit.
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || end != s.c_str() + s.size() || v > max) return false;
  *out = v;
  return true;
}

std::vector<std::string> SplitScenarioList(const std::string& s) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, ',')) {
    const size_t b = item.find_first_not_of(" \t");
    const size_t e = item.find_last_not_of(" \t");
    out.push_back(b == std::string::npos ? std::string() : item.substr(b, e - b + 1));
  }
  // getline yields nothing after a final comma: "a,b," gives "a" and "b" in the loop and the last
  // "" here. An empty text gives an empty list.
  if (!s.empty() && s.back() == ',') out.emplace_back();
  return out;
}

bool CheckFlag(const ValueParser&, const std::string&, const std::string& value, std::string* reason) {
  bool b = false;
  if (ParseFlagText(value, &b)) return true;
  *reason = "expected 0 or 1 (or true/false, yes/no, on/off)";
  return false;
}

bool CheckNumber(const ValueParser& self, const std::string&, const std::string& value, std::string* reason) {
  double v = 0;
  if (ParseNumberText(value, &v) && v >= self.min && v <= self.max) return true;
  *reason = "expected a number " + Range(self.min, self.max);
  return false;
}

bool CheckWhole(const ValueParser& self, const std::string&, const std::string& value, std::string* reason) {
  uint64_t v = 0;
  // The parser enforces the upper limit and this line the lower one.
  if (ParseWholeText(value, static_cast<uint64_t>(self.max), &v) && static_cast<double>(v) >= self.min)
    return true;
  *reason = "expected a whole number " + Range(self.min, self.max);
  return false;
}

bool CheckOneOf(const ValueParser& self, const std::string&, const std::string& value, std::string* reason) {
  std::istringstream in(self.choices);
  std::string word;
  while (std::getline(in, word, '|'))
    if (IEquals(word, value)) return true;
  std::string list = self.choices;
  for (char& c : list)
    if (c == '|') c = '/';
  *reason = "expected " + list;
  return false;
}

}  // namespace sim
