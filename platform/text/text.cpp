// Conversions between the instrument's text forms: Windows-1252 bytes,
// UTF-16 wide text and the host's UTF-8, plus bounded copies into fixed fields.
#include "platform/text/text.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

// The only block where Windows-1252 differs from Latin-1. The five bytes the
// code page leaves undefined map to the C1 control of the same value, so that
// every byte survives a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Stands in for malformed UTF-8 on the way in and for unpaired surrogates on the way out.
constexpr char16_t kReplacement = 0xFFFD;

// Writes six payload bits into each trailing byte and the rest into the lead byte: 0x20AC becomes
// E2 82 AC. It does not check cp, so WideToUtf8 replaces unpaired surrogates before calling.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Code points from 0x10000 up are split into two halves of ten bits: 0x1F600 less 0x10000 is
// 0xF600, which gives D83D DE00. Utf8ToWide has already ruled out surrogates and values above
// 0x10FFFF.
void AppendUtf16(WString& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<WChar>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<WChar>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<WChar>(0xDC00 + (cp & 0x3FF)));
  }
}

bool IsHighSurrogate(uint32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

WChar Cp1252ToWide(uint8_t byte) {
  // Just these 32 bytes need the table; elsewhere the byte value is the code point.
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

WString Cp1252ToWide(std::string_view bytes) {
  WString out;
  out.reserve(bytes.size());
  for (char b : bytes) out.push_back(Cp1252ToWide(static_cast<uint8_t>(b)));
  return out;
}

size_t Cp1252ToWide(const char* src, size_t n, WChar* dst, size_t dstChars) {
  if (dst == nullptr || dstChars == 0) return 0;
  // One place is kept for the terminator: 10 bytes into a dst of 8 convert 7. A null src counts as
  // empty, so dst still ends up terminated.
  const size_t count = src == nullptr ? 0 : std::min(n, dstChars - 1);
  for (size_t i = 0; i < count; ++i) dst[i] = Cp1252ToWide(static_cast<uint8_t>(src[i]));
  dst[count] = 0;
  return count;
}

// Direct ranges are answered at once and the rest is looked up in the table, whose index plus 0x80
// is the byte. 0x20AC sits at index 0 and gives 0x80, while the character 0x0080 is not in the
// table and fails. On failure *out is left unchanged, which StoreTextChar depends on. A null out
// turns the call into a pure test.
bool WideToCp1252(WChar c, uint8_t* out) {
  uint8_t byte = 0;
  bool ok = false;
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    byte = static_cast<uint8_t>(c);
    ok = true;
  } else {
    for (size_t i = 0; i < 32; ++i) {
      if (kCp1252High[i] == c) {
        byte = static_cast<uint8_t>(0x80 + i);
        ok = true;
        break;
      }
    }
  }
  if (ok && out != nullptr) *out = byte;
  return ok;
}

bool WideToCp1252(WStringView text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (WChar c : text) {
    uint8_t b;
    // Stops at the first character that does not convert, leaving the part before it in out.
    if (!WideToCp1252(c, &b)) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

std::string WideToCp1252Lossy(WStringView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b;
    // b has a value only when the call succeeds, so it is read in this branch alone.
    if (WideToCp1252(text[i], &b)) {
      out.push_back(static_cast<char>(b));
    } else {
      // A surrogate pair is one character and so one '?'.
      if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
      out.push_back('?');
    }
  }
  return out;
}

// Decodes without ever failing: bad bytes turn into kReplacement and decoding goes on, so i has to
// advance by at least one in every branch.
WString Utf8ToWide(std::string_view utf8) {
  WString out;
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b0 = static_cast<uint8_t>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // The smallest code point that needs this length; anything below it is an overlong form and is
    // refused later.
    uint32_t min;
    // Lead bytes C0 and C1 could only begin overlong forms, and those above F4 would exceed
    // 0x10FFFF, so both fall to the last branch along with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
      min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one
    // replacement character and decoding resumes at the offending byte.
    size_t k = 1;
    // E2 82 41 stops with k at 2: the first two bytes become one replacement and 41 is then
    // decoded as 'A'.
    while (k < len && i + k < n && (static_cast<uint8_t>(utf8[i + k]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
      ++k;
    }
    // A complete sequence can still be invalid. E0 80 80 decodes to 0, below the minimum 0x800,
    // and its three bytes together give one replacement.
    if (k < len || cp < min || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
      out.push_back(kReplacement);
      i += k;
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

std::string WideToUtf8(WStringView wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra step of i skips the low half just used.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;  // an unpaired surrogate has no UTF-8 form
    }
    AppendUtf8(out, c);
  }
  return out;
}

// A result equal to maxChars means no terminator was found within the limit, and AppendBounded
// uses this to spot an unterminated field.
size_t WStrLen(const WChar* s, size_t maxChars) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (n < maxChars && s[n] != 0) ++n;
  return n;
}

bool CopyBounded(WChar* dst, size_t dstChars, WStringView src) {
  // With no room even for a terminator nothing is written, so the copy is complete only if src is
  // empty.
  if (dst == nullptr || dstChars == 0) return src.empty();
  const size_t n = std::min(src.size(), dstChars - 1);
  // memmove: callers copy a field onto itself or an overlapping part of it.
  std::memmove(dst, src.data(), n * sizeof(WChar));
  // Written after the move, since with overlapping text this place may still hold a character of
  // src.
  dst[n] = 0;
  return n == src.size();
}

bool CopyBounded(char* dst, size_t dstChars, std::string_view src) {
  if (dst == nullptr || dstChars == 0) return src.empty();
  const size_t n = std::min(src.size(), dstChars - 1);
  // Moves instead of copying for the same reason as the wide form: src may overlap dst.
  std::memmove(dst, src.data(), n);
  dst[n] = 0;
  return n == src.size();
}

bool AppendBounded(WChar* dst, size_t dstChars, WStringView src) {
  if (dst == nullptr || dstChars == 0) return src.empty();
  const size_t used = WStrLen(dst, dstChars);
  if (used == dstChars) {
    // Not terminated within its field: terminate it, nothing fits.
    dst[dstChars - 1] = 0;
    return src.empty();
  }
  // The old terminator is overwritten and its place counts as free. In a field of 8 holding "abc",
  // 5 places remain, so "defgh" is cut to "defg" and the result is false.
  return CopyBounded(dst + used, dstChars - used, src);
}

// The view points into the field itself, so it holds only as long as the field does and shows
// later changes to it. A null field gives an empty view.
WStringView FieldView(const WChar* field, size_t fieldChars) {
  if (field == nullptr) return {};
  return WStringView(field, WStrLen(field, fieldChars));
}

bool EqualsIgnoreCase(WStringView a, WStringView b) {
  // Equal lengths are also what keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Letters outside a to z are compared exactly, so 0xE4 and 0xC4 (small and capital a with
    // diaeresis) count as different.
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace plat
