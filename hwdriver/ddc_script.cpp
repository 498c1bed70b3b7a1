#include "hwdriver/ddc_script.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One "%hx" field: blanks, an optional sign and "0x", hex digits; the value
// is kept to 16 bits as the 16-bit conversion does. False when no digit.
bool ScanHex16(std::string_view s, size_t& pos, uint16_t& out) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X') && pos + 2 < s.size() &&
      HexDigit(s[pos + 2]) >= 0) {
    pos += 2;
  }
  uint32_t value = 0;
  size_t digits = 0;
  while (pos < s.size() && HexDigit(s[pos]) >= 0) {
    value = (value << 4) | static_cast<uint32_t>(HexDigit(s[pos]));
    ++pos;
    ++digits;
  }
  if (digits == 0) return false;
  if (negative) value = 0u - value;
  out = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

sDDC_SCRIPT_LINE DDC_ParseScriptLine(std::string_view line) {
  sDDC_SCRIPT_LINE r;
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  const size_t start = pos;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  const std::string_view word = line.substr(start, pos - start);
  // A word longer than the nine-character command field cannot be one of the
  // (at most eight-character) commands, so it needs no special case.
  if (word == "dwr16") {
    if (ScanHex16(line, pos, r.usAddress) && ScanHex16(line, pos, r.usValue)) {
      r.eCommand = eDdcScriptCommand::Write;
    }
  } else if (word == "dcm16") {
    if (ScanHex16(line, pos, r.usAddress) && ScanHex16(line, pos, r.usMask) &&
        ScanHex16(line, pos, r.usExpected)) {
      r.eCommand = eDdcScriptCommand::Compare;
    }
  } else if (word == "clearcnt") {
    r.eCommand = eDdcScriptCommand::ClearCnt;
  } else if (word == "readcnt") {
    r.eCommand = eDdcScriptCommand::ReadCnt;
  }
  return r;
}
