// The conventional .reg text, parsed into the changes it asks for (no
// database involved, so the parser can be checked and fuzzed on its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::reg::detail {

constexpr char kRegHeader[] = "Windows Registry Editor Version 5.00";

struct RegChange {
  enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
  Kind kind = Kind::CreateKey;
  WString key;   // below HKEY_LOCAL_MACHINE
  WString name;  // value name ("" for the default value @)
  uint32_t type = 0;
  std::string data;
};

// False with "line N: message" in error on the first fault.
bool ParseRegText(const std::string& text, std::vector<RegChange>& changes, std::string* error);

// Value text as it appears right of '=' ("text", dword:0000001e, hex:..).
std::string FormatRegValue(uint32_t type, const std::string& data);
std::string QuoteRegString(WStringView text);

}  // namespace plat::reg::detail
