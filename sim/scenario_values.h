// Value parsers of scenario keys: each tells whether a text is a valid value
// and, if not, what was expected. The same parsers turn a checked text into
// the number, flag or list the models use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ValueParser {
  // False and *reason ("expected ...") when value is not a valid value of key.
  using Check = bool (*)(const ValueParser& self, const std::string& key, const std::string& value,
                         std::string* reason);
  Check check = nullptr;
  double min = 0;
  double max = 0;
  const char* choices = nullptr;   // OneOf: "auto|locked|unlocked"
  const char* expected = nullptr;  // Custom: what a valid value looks like
};

bool CheckFlag(const ValueParser&, const std::string&, const std::string& value, std::string* reason);
bool CheckNumber(const ValueParser& self, const std::string&, const std::string& value, std::string* reason);
bool CheckWhole(const ValueParser& self, const std::string&, const std::string& value, std::string* reason);
bool CheckOneOf(const ValueParser& self, const std::string&, const std::string& value, std::string* reason);

// 0/1, true/false, yes/no, on/off (any letter case).
constexpr ValueParser Flag() {
  return {CheckFlag};
}
// A decimal number within [min, max].
constexpr ValueParser Number(double min, double max) {
  return {CheckNumber, min, max};
}
// A whole number (decimal or 0x hexadecimal) within [min, max].
constexpr ValueParser Whole(double min, double max) {
  return {CheckWhole, min, max};
}
// One of the '|'-separated words (any letter case).
constexpr ValueParser OneOf(const char* choices) {
  return {CheckOneOf, 0, 0, choices};
}
// A parser of its own; `expected` describes a valid value.
constexpr ValueParser Custom(ValueParser::Check check, const char* expected) {
  return {check, 0, 0, nullptr, expected};
}

// Conversions of checked texts.
bool ParseFlagText(const std::string& s, bool* out);
bool ParseNumberText(const std::string& s, double* out);
bool ParseWholeText(const std::string& s, uint64_t max, uint64_t* out);
// Comma-separated items, blanks around each removed; an empty item is kept
// as "" so that a parser can refuse it.
std::vector<std::string> SplitScenarioList(const std::string& s);
bool IEquals(const std::string& a, const std::string& b);

}  // namespace sim
