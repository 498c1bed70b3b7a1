/*
 * Turns .reg text into a list of RegChange entries in file order, without applying them to the
 * store. ParseRegText settles the encoding, splits the lines and tracks the open [key] section,
 * which each value line depends on. The text after '=' goes to ParseData, which fills in kind,
 * type and data with the help of ReadQuoted and ReadHexBytes. These helpers give the reason for a
 * failure in why; the fail lambda adds the line number and empties the list, so a caller never
 * receives half a file.
 */
#include <string_view>

#include "platform/registry/key_path.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace plat::reg::detail {
namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

// The carriage return is dropped only at the end, which is where CRLF text leaves it after the
// split at '\n'.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only; bytes of multi-byte UTF-8 characters must match exactly.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char a = s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 32) : s[i];
    const char b = prefix[i] >= 'a' && prefix[i] <= 'z' ? char(prefix[i] - 32) : prefix[i];
    if (a != b) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text starting at s[0] == '"'; consumes through the closing quote.
bool ReadQuoted(std::string_view& s, std::string& out, std::string& why) {
  // On success s is left at the text after the closing quote; on failure it is not advanced.
  out.clear();
  size_t i = 1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
        why = "unknown escape in quoted text (only \\\\ and \\\")";
        return false;
      }
      // Stepping over the escaped character here keeps an escaped quote from ending the text at
      // the next pass.
      out += s[++i];
    } else {
      out += c;
    }
  }
  if (i >= s.size()) {
    why = "missing closing quote";
    return false;
  }
  s.remove_prefix(i + 1);
  return true;
}

bool ReadHexBytes(std::string_view s, std::string& out, std::string& why) {
  out.clear();
  s = Trim(s);
  // An empty list is valid and gives a value of zero bytes.
  if (s.empty()) return true;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t digits = 0;
    int value = 0;
    // Up to three digits are taken so that "123" is seen as too long instead of being split; a
    // single digit is accepted, so "a" gives 0x0a.
    while (i < s.size() && HexDigit(s[i]) >= 0 && digits < 3) {
      value = value * 16 + HexDigit(s[i++]);
      ++digits;
    }
    if (digits == 0 || digits > 2) {
      why = "bad hex byte";
      return false;
    }
    out += static_cast<char>(value);
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) return true;
    if (s[i] != ',') {
      why = "bad hex byte list";
      return false;
    }
    ++i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // "01,02," gives two bytes, while "01,,02" fails above because no digit follows the second
    // comma.
    if (i == s.size()) return true;  // a trailing comma, as some writers leave
  }
}

bool ParseData(std::string_view s, RegChange& change, std::string& why) {
  if (s == "-") {
    change.kind = RegChange::Kind::DeleteValue;
    return true;
  }
  change.kind = RegChange::Kind::SetValue;
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!ReadQuoted(s, text, why)) return false;
    // ReadQuoted has moved s past the quote, so only blanks may remain; a ';' comment after a
    // value is an error.
    if (!Trim(s).empty()) {
      why = "text after the closing quote";
      return false;
    }
    const WString wide = Utf8ToWide(text);
    change.type = kTypeSz;
    change.data.clear();
    // Stored as UTF-16 with the low byte first and no terminator: "A" becomes 41 00.
    for (WChar c : wide) {
      change.data += static_cast<char>(c & 0xFF);
      change.data += static_cast<char>(c >> 8);
    }
    return true;
  }
  if (StartsWithNoCase(s, "dword:")) {
    const std::string_view digits = Trim(s.substr(6));
    // Eight digits are the most that fit 32 bits, so the loop below cannot overflow v.
    if (digits.empty() || digits.size() > 8) {
      why = "dword needs 1 to 8 hex digits";
      return false;
    }
    uint32_t v = 0;
    for (char c : digits) {
      if (HexDigit(c) < 0) {
        why = "dword needs 1 to 8 hex digits";
        return false;
      }
      v = v * 16 + uint32_t(HexDigit(c));
    }
    change.type = kTypeDword;
    // Little-endian whatever the host's byte order: dword:1 becomes 01 00 00 00.
    change.data = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return true;
  }
  if (StartsWithNoCase(s, "hex:")) {
    change.type = kTypeBinary;
    return ReadHexBytes(s.substr(4), change.data, why);
  }
  if (StartsWithNoCase(s, "hex(")) {
    const size_t close = s.find("):");
    // The type's digits start at index 4, so close == 4 means none and close > 12 means more than
    // eight. For "hex(2):" close is 5.
    if (close == std::string_view::npos || close == 4 || close > 12) {
      why = "bad hex(type): prefix";
      return false;
    }
    uint64_t type = 0;
    for (char c : s.substr(4, close - 4)) {
      if (HexDigit(c) < 0) {
        why = "bad hex(type): prefix";
        return false;
      }
      type = type * 16 + uint64_t(HexDigit(c));
    }
    if (type > UINT32_MAX) {
      why = "value type out of range";
      return false;
    }
    change.type = uint32_t(type);
    // The byte count is not checked against the type, so odd-sized values written by
    // FormatRegValue read back unchanged.
    return ReadHexBytes(s.substr(close + 2), change.data, why);
  }
  why = "unknown value type";
  return false;
}

}  // namespace

bool ParseRegText(const std::string& input, std::vector<RegChange>& changes, std::string* error) {
  changes.clear();
  std::string_view text = input;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // UTF-8 byte order mark
  // The desktop's registry editor exports UTF-16LE after its byte order
  // mark; read as the UTF-8 of the same text (an odd last byte is dropped,
  // an unpaired surrogate reads as U+FFFD).
  std::string fromUtf16;
  if (text.starts_with("\xFF\xFE")) {
    WString wide;
    wide.reserve(text.size() / 2);
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      wide.push_back(
          static_cast<WChar>(static_cast<uint8_t>(text[i]) | static_cast<uint8_t>(text[i + 1]) << 8));
    fromUtf16 = WideToUtf8(wide);
    // From here text and the line views point into fromUtf16, which must stay alive and unmodified
    // until parsing ends.
    text = fromUtf16;
  }

  std::vector<std::string_view> lines;
  // The <= yields a last line even when no newline ends it, and one empty line for empty text. At
  // the end pos becomes size + 1, which stops the loop.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }

  bool headerSeen = false;
  bool inKey = false;       // a [key] section is open
  bool keyDeleted = false;  // the open section was [-key]
  WString currentKey;
  std::string why;
  size_t lineNo = 0;
  // Returns false so that each error path can report and leave in one statement.
  auto fail = [&](size_t n, const std::string& message) {
    if (error) *error = "line " + std::to_string(n) + ": " + message;
    changes.clear();
    return false;
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    lineNo = i + 1;
    std::string_view line = Trim(lines[i]);
    if (line.empty() || line.front() == ';') continue;
    if (!headerSeen) {
      // Compared exactly, case included; only blank lines and ';' comments may come before it.
      if (line != kRegHeader) return fail(lineNo, std::string("expected \"") + kRegHeader + "\"");
      headerSeen = true;
      continue;
    }
    if (line.front() == '[') {
      // This also rejects a lone "[", so size() - 2 below cannot wrap around.
      if (line.back() != ']') return fail(lineNo, "missing ']' after the key");
      std::string_view path = line.substr(1, line.size() - 2);
      const bool remove = !path.empty() && path.front() == '-';
      if (remove) path.remove_prefix(1);
      // The character after the root must be a backslash, or a name such as HKEY_LOCAL_MACHINE2
      // would pass as the root with "2" below it.
      if (!StartsWithNoCase(path, kRoot) || (path.size() > kRoot.size() && path[kRoot.size()] != '\\')) {
        return fail(lineNo, "only keys under HKEY_LOCAL_MACHINE are supported");
      }
      const WString below = Utf8ToWide(path.substr(kRoot.size()));
      const auto parts = SplitKeyPath(below);
      if (remove && parts.empty()) return fail(lineNo, "HKEY_LOCAL_MACHINE itself cannot be deleted");
      currentKey = JoinKeyPath(parts);
      inKey = true;
      keyDeleted = remove;
      RegChange c;
      c.kind = remove ? RegChange::Kind::DeleteKey : RegChange::Kind::CreateKey;
      c.key = currentKey;
      // Recorded at once, so a section without values still creates or deletes its key, and a
      // key's creation comes before its values.
      changes.push_back(std::move(c));
      continue;
    }
    if (line.front() != '"' && line.front() != '@') return fail(lineNo, "syntax error");
    const size_t startLine = lineNo;
    if (!inKey) return fail(startLine, "value outside of a [key] section");
    if (keyDeleted) return fail(startLine, "value under a deleted key");
    // An empty path means the section named the root alone; that section is accepted, but values
    // in it are not.
    if (currentKey.empty()) return fail(startLine, "values cannot be set on HKEY_LOCAL_MACHINE itself");

    RegChange c;
    c.key = currentKey;
    std::string_view rest = line;
    // '@' leaves c.name empty, which stands for the key's default value.
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else {
      std::string name;
      if (!ReadQuoted(rest, name, why)) return fail(startLine, why);
      c.name = Utf8ToWide(name);
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return fail(startLine, "expected '=' after the value name");
    rest = Trim(rest.substr(1));
    // Hex data may go on over several lines, each but the last ending in '\'.
    std::string joined;
    // Matches both "hex:" and "hex(type):"; other forms must fit on one line.
    if (StartsWithNoCase(rest, "hex")) {
      joined = std::string(rest);
      // Trimming each piece makes the backslash its last character. "hex:01,\" followed by "  02"
      // joins to "hex:01,02".
      while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        if (i + 1 >= lines.size() || Trim(lines[i + 1]).empty()) {
          return fail(startLine, "continuation without a following line");
        }
        // Advancing i here keeps the outer loop from reading the continuation as a line of its
        // own; errors still name startLine.
        joined += std::string(Trim(lines[++i]));
      }
      rest = joined;
    }
    if (!ParseData(rest, c, why)) return fail(startLine, why);
    changes.push_back(std::move(c));
  }
  // Reached without a header when the text holds only blank lines and comments. A header alone
  // succeeds with no changes.
  if (!headerSeen) return fail(lineNo == 0 ? 1 : lineNo, std::string("expected \"") + kRegHeader + "\"");
  return true;
}

}  // namespace plat::reg::detail
