// Type-safe printf-compatible formatting and the few scans the system uses.
//
// The system's messages are printf formats used exactly as they stand
// (u"Self Test: %s  (Error %d) in Step <%s>"). Arguments are captured as typed
// FormatArg values by variadic templates (never C varargs), so a mismatched
// argument is converted sensibly instead of reading garbage:
//   %d %i %u %x %X %o %c  accept any integer (and bool, enums); 'l', 'll', 'h',
//                         'hh' modifiers are accepted; the value is taken at
//                         the width the modifier names (32 bits by default,
//                         as on the instrument where long is 32-bit).
//   %f %e %E %g %G        accept float/double (integers are converted).
//   %s %S %ls             accept wide or narrow text (char16_t*, std::u16string,
//                         char*, std::string, views); null prints "(null)".
//   %p                    any pointer.   %%  a percent sign.
// Flags - + space # 0, width and precision (also '*' taken from the arguments).
// Output is bounded by the destination and always terminated; the return value
// is the number of characters written (without terminator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text/text.h"

namespace plat {

struct FormatArg {
  enum class Kind : uint8_t { Signed, Unsigned, Double, WideText, NarrowText, Pointer };
  Kind kind;
  union {
    int64_t i;
    uint64_t u;
    double d;
    const void* p;
  };
  size_t length;  // for text: number of characters (SIZE_MAX: zero-terminated)

  FormatArg() : kind(Kind::Signed), i(0), length(0) {}

  template <class T>
  static FormatArg From(const T& v) {
    FormatArg a;
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
      a.kind = Kind::Unsigned;
      a.u = v ? 1u : 0u;
    } else if constexpr (std::is_enum_v<D>) {
      a.kind = Kind::Signed;
      a.i = static_cast<int64_t>(v);
    } else if constexpr (std::is_same_v<D, char16_t>) {
      a.kind = Kind::Unsigned;
      a.u = static_cast<uint16_t>(v);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
      a.kind = Kind::Signed;
      a.i = static_cast<int64_t>(v);
    } else if constexpr (std::is_integral_v<D>) {
      a.kind = Kind::Unsigned;
      a.u = static_cast<uint64_t>(v);
    } else if constexpr (std::is_floating_point_v<D>) {
      a.kind = Kind::Double;
      a.d = static_cast<double>(v);
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
      a.kind = Kind::WideText;
      a.p = v;
      a.length = SIZE_MAX;
    } else if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
      a.kind = Kind::WideText;
      a.p = v.data();
      a.length = v.size();
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
      a.kind = Kind::NarrowText;
      a.p = v;
      a.length = SIZE_MAX;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
      a.kind = Kind::NarrowText;
      a.p = v.data();
      a.length = v.size();
    } else if constexpr (std::is_pointer_v<D>) {
      a.kind = Kind::Pointer;
      a.p = static_cast<const void*>(v);
    } else {
      static_assert(sizeof(D) == 0, "type cannot be formatted");
    }
    return a;
  }
};

// The formatting engine: wide destination, wide format.
size_t FormatV(WChar* dst, size_t dstChars, WStringView fmt, const FormatArg* args, size_t nargs);
// Narrow (8-bit) destination and format, same rules; wide %s arguments are
// converted to Windows-1252 ('?' for characters with no one-byte form).
size_t FormatNarrowV(char* dst, size_t dstChars, std::string_view fmt, const FormatArg* args, size_t nargs);
// Unbounded forms that return a string.
WString FormatStringV(WStringView fmt, const FormatArg* args, size_t nargs);
std::string FormatNarrowStringV(std::string_view fmt, const FormatArg* args, size_t nargs);

template <class... A>
size_t Format(WChar* dst, size_t dstChars, WStringView fmt, const A&... a) {
  const FormatArg args[sizeof...(A) + 1] = {FormatArg::From(a)...};
  return FormatV(dst, dstChars, fmt, args, sizeof...(A));
}
template <size_t N, class... A>
size_t Format(WChar (&dst)[N], WStringView fmt, const A&... a) {
  return Format(static_cast<WChar*>(dst), N, fmt, a...);
}
template <class... A>
WString FormatString(WStringView fmt, const A&... a) {
  const FormatArg args[sizeof...(A) + 1] = {FormatArg::From(a)...};
  return FormatStringV(fmt, args, sizeof...(A));
}
template <class... A>
size_t FormatNarrow(char* dst, size_t dstChars, std::string_view fmt, const A&... a) {
  const FormatArg args[sizeof...(A) + 1] = {FormatArg::From(a)...};
  return FormatNarrowV(dst, dstChars, fmt, args, sizeof...(A));
}
template <class... A>
std::string FormatNarrowString(std::string_view fmt, const A&... a) {
  const FormatArg args[sizeof...(A) + 1] = {FormatArg::From(a)...};
  return FormatNarrowStringV(fmt, args, sizeof...(A));
}

// Scanning, swscanf-compatible for the conversions the system uses:
// %d %i %u %x %X %o %hu %hd %hx %lu %ld %lx %f %lf %e %g %s %hs %ls %c, '*'
// (assignment suppressed), widths, literal characters and white space. Each
// output is a typed pointer; integer conversions store into any integer
// target (converted to its type); a target that does not fit the conversion
// (a number into text, a float into an integer, ...) makes the scan stop. Returns the number of fields
// assigned (0 when none, -1 at end of input before the first conversion, like the C library).
struct ScanArg {
  enum class Kind : uint8_t { I8, U8, I16, U16, I32, U32, I64, U64, Float, Double, WideText, NarrowText };
  Kind kind;
  void* p;
  size_t capacity;  // for WideText: characters including terminator

  template <class T>
  static ScanArg From(T* v) {
    ScanArg s{Kind::I32, v, 0};
    using D = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<D, int8_t> || std::is_same_v<D, char>)
      s.kind = Kind::I8;
    else if constexpr (std::is_same_v<D, uint8_t>)
      s.kind = Kind::U8;
    else if constexpr (std::is_same_v<D, int16_t>)
      s.kind = Kind::I16;
    else if constexpr (std::is_same_v<D, uint16_t> || std::is_same_v<D, char16_t>)
      s.kind = Kind::U16;
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D> && sizeof(D) == 4)
      s.kind = Kind::I32;
    else if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D> && sizeof(D) == 4)
      s.kind = Kind::U32;
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D> && sizeof(D) == 8)
      s.kind = Kind::I64;
    else if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D> && sizeof(D) == 8)
      s.kind = Kind::U64;
    else if constexpr (std::is_same_v<D, float>)
      s.kind = Kind::Float;
    else if constexpr (std::is_same_v<D, double>)
      s.kind = Kind::Double;
    else
      static_assert(sizeof(D) == 0, "type cannot be scanned");
    return s;
  }
};
// A wide-text target for %s / %c with its capacity.
struct ScanText {
  WChar* p;
  size_t capacity;
};
// An 8-bit text target (Windows-1252) for %s / %hs / %c with its capacity.
// Text targets are always terminated within their capacity; a longer field
// is consumed from the input and cut.
struct ScanNarrowText {
  char* p;
  size_t capacity;
};

int ScanV(WStringView input, WStringView fmt, const ScanArg* args, size_t nargs);
int ScanNarrowV(std::string_view input, std::string_view fmt, const ScanArg* args, size_t nargs);

namespace detail {
template <class T>
ScanArg ToScanArg(T* p) {
  return ScanArg::From(p);
}
inline ScanArg ToScanArg(ScanText t) {
  return ScanArg{ScanArg::Kind::WideText, t.p, t.capacity};
}
inline ScanArg ToScanArg(ScanNarrowText t) {
  return ScanArg{ScanArg::Kind::NarrowText, t.p, t.capacity};
}
}  // namespace detail

template <class... A>
int Scan(WStringView input, WStringView fmt, A... outs) {
  const ScanArg args[sizeof...(A) + 1] = {detail::ToScanArg(outs)...};
  return ScanV(input, fmt, args, sizeof...(A));
}
template <class... A>
int ScanNarrow(std::string_view input, std::string_view fmt, A... outs) {
  const ScanArg args[sizeof...(A) + 1] = {detail::ToScanArg(outs)...};
  return ScanNarrowV(input, fmt, args, sizeof...(A));
}

}  // namespace plat
