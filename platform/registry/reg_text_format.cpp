/*
 * Renders a stored registry value as the text that follows '=' on a .reg line, in a form that
 * keeps its exact type and bytes. FormatRegValue tries quoted text, then dword, and otherwise uses
 * HexList, which can carry any type and any bytes. Data that does not suit its type's usual form
 * is therefore written as hex, not rejected.
 */
#include <cstdio>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace plat::reg::detail {
namespace {

// Text that the quoted form carries unchanged through UTF-8: no line breaks
// or NULs (a line-based format), no unpaired surrogates.
bool QuotedFormFits(const std::string& data, WString& text) {
  if (data.size() % 2 != 0) return false;
  text.clear();
  for (size_t i = 0; i < data.size(); i += 2) {
    const WChar c = WChar(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8));
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    text += c;
  }
  // An unpaired surrogate does not survive the round trip, so the comparison fails and the caller
  // falls back to hex(1):.
  return Utf8ToWide(WideToUtf8(text)) == text;
}

std::string HexList(const std::string& prefix, const std::string& data) {
  static const char* digits = "0123456789abcdef";
  std::string out = prefix;
  size_t column = prefix.size();
  for (size_t i = 0; i < data.size(); ++i) {
    const auto b = uint8_t(data[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      // Tested only after a comma, so the last line never ends in a backslash. After "hex:" the
      // first break follows byte 25, at column 4 + 25 * 3 = 79.
      if (column > 76) {  // wrapped as the conventional writer does
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

}  // namespace

std::string QuoteRegString(WStringView text) {
  std::string out = "\"";
  for (char c : WideToUtf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string FormatRegValue(uint32_t type, const std::string& data) {
  WString text;
  if (type == kTypeSz && QuotedFormFits(data, text)) return QuoteRegString(text);
  if (type == kTypeDword && data.size() == 4) {
    const uint32_t v = uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 |
                       uint32_t(uint8_t(data[2])) << 16 | uint32_t(uint8_t(data[3])) << 24;
    char buf[20];
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    return buf;
  }
  if (type == kTypeBinary) return HexList("hex:", data);
  // A dword of 3 bytes ends up here as hex(4):, which keeps both its type and its length.
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
  return HexList(prefix, data);
}

}  // namespace plat::reg::detail
