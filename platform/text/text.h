// Text as the instrument keeps it: wide text is UTF-16 (char16_t), 8-bit text
// is the system code page Windows-1252. All conversions live here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

using WChar = char16_t;
using WString = std::u16string;
using WStringView = std::u16string_view;

// Windows-1252 -> UTF-16. Every byte maps to one wide character (the five
// undefined bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D map to the same code point).
WChar Cp1252ToWide(uint8_t byte);
WString Cp1252ToWide(std::string_view bytes);
// Converts n bytes into dst (capacity dstChars, terminator included). Returns
// the number of characters written, without the terminator.
size_t Cp1252ToWide(const char* src, size_t n, WChar* dst, size_t dstChars);

// UTF-16 -> Windows-1252. Returns false for a character with no one-byte form.
bool WideToCp1252(WChar c, uint8_t* out);
// Whole text; false (out unspecified) when any character has no one-byte form.
bool WideToCp1252(WStringView text, std::string& out);
// Lossy form for messages and host paths: unconvertible characters become '?'.
std::string WideToCp1252Lossy(WStringView text);

// UTF-8 (host side: command lines, host paths, terminals) <-> UTF-16.
WString Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(WStringView wide);

// The platform's wide-character space test: blank, tab, LF, VT, FF, CR (and
// the other Unicode spaces the instrument's run-time treats as space).
// Inline: parsers call it for every character they trim.
inline bool IsWSpace(WChar c) {
  if (c > 0x20 && c < 0x85) return false;  // printable ASCII: by far the most common
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of a zero-terminated wide text, at most maxChars.
size_t WStrLen(const WChar* s, size_t maxChars = SIZE_MAX);

// Bounded copy into a fixed field of dstChars characters (terminator
// included). Always terminates (when dstChars > 0). Returns false when src had
// to be cut.
bool CopyBounded(WChar* dst, size_t dstChars, WStringView src);
bool CopyBounded(char* dst, size_t dstChars, std::string_view src);
// Appends to a zero-terminated text in a field of dstChars characters.
bool AppendBounded(WChar* dst, size_t dstChars, WStringView src);

// A view of a zero-terminated field (stops at the terminator or the end).
WStringView FieldView(const WChar* field, size_t fieldChars);
template <size_t N>
WStringView FieldView(const WChar (&field)[N]) {
  return FieldView(field, N);
}

// ASCII-only case folding, as the instrument's file system compares names.
inline WChar ToUpperAscii(WChar c) {
  return (c >= u'a' && c <= u'z') ? static_cast<WChar>(c - 0x20) : c;
}
bool EqualsIgnoreCase(WStringView a, WStringView b);

}  // namespace plat
