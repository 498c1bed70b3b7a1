// The swscanf-compatible scan behind plat::Scan: the few patterns the system
// reads ("%2hu.%2hu.%2hu", "%hs %hx %hx", ...). Targets are typed, so a field
// is stored at its target's own width and text never overruns its buffer.
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/text/format.h"

namespace plat {
namespace {

// Walks a format and an input in step and writes each converted field through the typed pointer of
// the matching ScanArg. ScanV and ScanNarrowV both hand over to Run, which owns the position in
// the format and the count of assigned fields, while Input holds the read position and turns 8-bit
// characters into wide ones. Run checks the target's kind first, then lets ReadInteger or
// ReadFloat consume the field, and only then stores it. Text is copied character by character
// through StoreTextChar. The first mismatch ends the scan, and fields stored before it keep their
// values.
template <class C>
class Input {
 public:
  explicit Input(std::basic_string_view<C> s) : s_(s) {}
  // Peek and Skip do no bounds check of their own, so callers test AtEnd first.
  bool AtEnd() const { return i_ >= s_.size(); }
  // The next character as a wide character (8-bit input is Windows-1252).
  WChar Peek() const {
    if constexpr (sizeof(C) == 1)
      return Cp1252ToWide(static_cast<uint8_t>(s_[i_]));
    else
      return s_[i_];
  }
  void Skip() { ++i_; }
  void SkipSpace() {
    while (!AtEnd() && IsWSpace(Peek())) ++i_;
  }

 private:
  // Borrowed, not copied: the caller's text must stay alive for the whole scan.
  std::basic_string_view<C> s_;
  size_t i_ = 0;
};

bool IsIntegerKind(ScanArg::Kind k) {
  // Relies on the order of ScanArg::Kind, where the integer kinds I8 to U64 come before Float. A
  // new kind has to be placed with that in mind.
  return k <= ScanArg::Kind::U64;
}
bool IsFloatKind(ScanArg::Kind k) {
  return k == ScanArg::Kind::Float || k == ScanArg::Kind::Double;
}
bool IsTextKind(ScanArg::Kind k) {
  return k == ScanArg::Kind::WideText || k == ScanArg::Kind::NarrowText;
}

// Narrows the 64-bit value to the target's own width by keeping the low bits. The input "-1"
// arrives as 2^64-1 and becomes -1 in an I16 target and 65535 in a U16 target.
void StoreInteger(const ScanArg& a, uint64_t v) {
  switch (a.kind) {
    case ScanArg::Kind::I8:
      *static_cast<int8_t*>(a.p) = static_cast<int8_t>(v);
      break;
    case ScanArg::Kind::U8:
      *static_cast<uint8_t*>(a.p) = static_cast<uint8_t>(v);
      break;
    case ScanArg::Kind::I16:
      *static_cast<int16_t*>(a.p) = static_cast<int16_t>(v);
      break;
    case ScanArg::Kind::U16:
      *static_cast<uint16_t*>(a.p) = static_cast<uint16_t>(v);
      break;
    case ScanArg::Kind::I32:
      *static_cast<int32_t*>(a.p) = static_cast<int32_t>(v);
      break;
    case ScanArg::Kind::U32:
      *static_cast<uint32_t*>(a.p) = static_cast<uint32_t>(v);
      break;
    case ScanArg::Kind::I64:
      *static_cast<int64_t*>(a.p) = static_cast<int64_t>(v);
      break;
    case ScanArg::Kind::U64:
      *static_cast<uint64_t*>(a.p) = v;
      break;
    default:
      break;
  }
}

int DigitValue(WChar c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  // Larger than the highest base in use (16), so the digit loop in ReadInteger stops at such a
  // character.
  return 99;
}

// Reads an integer of at most width characters; base 0 detects 0x / 0.
// Wraps modulo 2^64 like the host library's unsigned conversions.
template <class C>
bool ReadInteger(Input<C>& in, size_t width, int base, uint64_t& out) {
  size_t used = 0;
  bool negative = false;
  if (used < width && !in.AtEnd() && (in.Peek() == u'+' || in.Peek() == u'-')) {
    negative = in.Peek() == u'-';
    in.Skip();
    ++used;
  }
  bool any = false;
  // The prefix is tested one character at a time because each one counts against the width. With
  // base 0, "0x1F" gives 31, "010" gives 8 and "10" gives 10. With a width of 2, "0x1F" ends after
  // the "0x" and gives 0.
  if ((base == 0 || base == 16) && used < width && !in.AtEnd() && in.Peek() == u'0') {
    in.Skip();
    ++used;
    any = true;  // a lone "0" is a number
    if (used < width && !in.AtEnd() && (in.Peek() == u'x' || in.Peek() == u'X')) {
      in.Skip();
      ++used;
      base = 16;
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  uint64_t v = 0;
  while (used < width && !in.AtEnd() && DigitValue(in.Peek()) < base) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(in.Peek()));
    in.Skip();
    ++used;
    any = true;
  }
  // Unsigned negation is well defined and yields the two's complement pattern that StoreInteger
  // then cuts to size.
  out = negative ? 0 - v : v;
  return any;
}

// Collects a floating-point field (sign, digits, point, exponent, inf/nan)
// of at most width characters and converts it.
template <class C>
bool ReadFloat(Input<C>& in, size_t width, double& out) {
  char buf[512];
  size_t n = 0;     // characters kept for the conversion
  size_t used = 0;  // characters of the field consumed
  // Counts every consumed character in used, even when the buffer is full, so that the width limit
  // and the input position stay right.
  auto take = [&](void) {
    // Digits beyond what a double can tell apart are consumed but not kept.
    if (n + 1 < sizeof buf) buf[n++] = static_cast<char>(in.Peek());
    in.Skip();
    ++used;
  };
  // Combines the width limit, the end of input and the character test, so Peek is not reached past
  // the end. A width of 4 on "3.14159" therefore reads 3.14 and leaves "159".
  auto at = [&](auto pred) { return used < width && !in.AtEnd() && pred(in.Peek()); };
  auto isDigit = [](WChar c) { return c >= u'0' && c <= u'9'; };
  bool negative = false;
  // The sign is kept out of the buffer because from_chars accepts no leading plus. The minus is
  // applied to the result at the end.
  if (at([](WChar c) { return c == u'+' || c == u'-'; })) {
    negative = in.Peek() == u'-';
    in.Skip();
    ++used;
  }
  // Takes the whole run of letters and leaves it to from_chars to decide whether it starts with a
  // valid inf or nan. A word such as "nil" is refused there.
  if (at([](WChar c) { return c == u'i' || c == u'I' || c == u'n' || c == u'N'; })) {
    while (at([](WChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); })) take();
  } else {
    size_t digits = 0;
    while (at(isDigit)) {
      take();
      ++digits;
    }
    if (at([](WChar c) { return c == u'.'; })) {
      take();
      while (at(isDigit)) {
        take();
        ++digits;
      }
    }
    // At least one digit is needed on either side of the point: ".5" and "5." are numbers, a lone
    // "." is not.
    if (digits == 0) return false;
    if (at([](WChar c) { return c == u'e' || c == u'E'; })) {
      take();
      if (at([](WChar c) { return c == u'+' || c == u'-'; })) take();
      while (at(isDigit)) take();
    }
  }
  double v = 0;
  // from_chars ignores the locale, so the decimal separator is a point whatever the host's
  // settings.
  const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    v = std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc() || r.ptr == buf) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

template <class C>
void StoreTextChar(const ScanArg& a, size_t pos, WChar c) {
  if (a.kind == ScanArg::Kind::WideText) {
    static_cast<WChar*>(a.p)[pos] = c;
  } else {
    // WideToCp1252 leaves b untouched when the character has no one-byte form, so the '?' set here
    // is what gets stored.
    uint8_t b = '?';
    WideToCp1252(c, &b);
    static_cast<char*>(a.p)[pos] = static_cast<char>(b);
  }
}

template <class C>
int Run(std::basic_string_view<C> input, std::basic_string_view<C> fmt, const ScanArg* args, size_t nargs) {
  Input<C> in(input);
  size_t next = 0;
  int assigned = 0;
  bool converted = false;  // a conversion (also a suppressed one) succeeded
  // Running out of input gives -1 only while nothing has been converted. With "%*d %d" on "5" the
  // suppressed field already counts as converted, so the result is 0.
  auto inputFailure = [&] { return converted ? assigned : -1; };
  auto fmtChar = [&](size_t k) -> WChar {
    if constexpr (sizeof(C) == 1)
      return static_cast<uint8_t>(fmt[k]);
    else
      return fmt[k];
  };
  size_t i = 0;
  while (i < fmt.size()) {
    const WChar f = fmtChar(i);
    // White space in the format matches any amount of input space, including none, so it cannot
    // fail.
    if (IsWSpace(f)) {
      in.SkipSpace();
      ++i;
      continue;
    }
    if (f != u'%' || (i + 1 < fmt.size() && fmtChar(i + 1) == u'%')) {
      if (f == u'%') {
        ++i;
        in.SkipSpace();
      }
      if (in.AtEnd()) return inputFailure();
      // Peek returns 8-bit input as wide characters, so a narrow format byte needs the same
      // mapping before the two can be compared. Byte 0x80 becomes 0x20AC on both sides.
      if (in.Peek() != (sizeof(C) == 1 ? Cp1252ToWide(static_cast<uint8_t>(f)) : f)) return assigned;
      in.Skip();
      ++i;
      continue;
    }
    ++i;
    bool suppress = false;
    if (i < fmt.size() && fmtChar(i) == u'*') {
      suppress = true;
      ++i;
    }
    size_t width = 0;
    while (i < fmt.size() && fmtChar(i) >= u'0' && fmtChar(i) <= u'9') {
      // The cap keeps a long run of digits from overflowing width. A width of 0 is later treated
      // as no width given.
      width = std::min<size_t>(width * 10 + (fmtChar(i) - u'0'), 1u << 20);
      ++i;
    }
    // Size modifiers are skipped without effect, because the target's kind decides the stored
    // width.
    while (i < fmt.size() &&
           (fmtChar(i) == u'h' || fmtChar(i) == u'l' || fmtChar(i) == u'L' || fmtChar(i) == u'w')) {
      ++i;
    }
    if (i >= fmt.size()) return assigned;
    const WChar conv = fmtChar(i++);
    const ScanArg* target = nullptr;
    if (!suppress) {
      // More conversions than targets ends the scan here rather than reading past args.
      if (next >= nargs) return assigned;
      target = &args[next];
    }
    // %c takes the next character as it is, blanks included.
    if (conv != u'c') in.SkipSpace();
    if (in.AtEnd()) return inputFailure();
    switch (conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        // Checked before any store, so a target of the wrong kind is left unwritten and the scan
        // stops.
        if (target != nullptr && !IsIntegerKind(target->kind)) return assigned;
        const int base = conv == u'i' ? 0 : (conv == u'x' || conv == u'X') ? 16 : conv == u'o' ? 8 : 10;
        uint64_t v = 0;
        if (!ReadInteger(in, width == 0 ? SIZE_MAX : width, base, v)) return assigned;
        if (target != nullptr) StoreInteger(*target, v);
        break;
      }
      case u'f':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a': {
        if (target != nullptr && !IsFloatKind(target->kind)) return assigned;
        double v = 0;
        if (!ReadFloat(in, width == 0 ? SIZE_MAX : width, v)) return assigned;
        if (target != nullptr) {
          if (target->kind == ScanArg::Kind::Float)
            *static_cast<float*>(target->p) = static_cast<float>(v);
          else
            *static_cast<double*>(target->p) = v;
        }
        break;
      }
      case u's':
      case u'S':
      case u'c':
      case u'C': {
        if (target != nullptr && (!IsTextKind(target->kind) || target->capacity == 0)) {
          // A %c into a 16-bit integer takes the character code.
          if (target->kind == ScanArg::Kind::U16 && (conv == u'c' || conv == u'C')) {
            *static_cast<uint16_t*>(target->p) = in.Peek();
            in.Skip();
            break;
          }
          return assigned;
        }
        const bool isChar = conv == u'c' || conv == u'C';
        // Without a width %c takes one character, while %s runs to the next white space or the end
        // of input.
        const size_t limit = width == 0 ? (isChar ? 1 : SIZE_MAX) : width;
        size_t taken = 0;
        size_t stored = 0;
        // Consuming and storing are limited separately. With a capacity of 4, "abcdef" is stored
        // as "abc" but all six characters are consumed, so the next conversion starts after the
        // field.
        while (taken < limit && !in.AtEnd() && (isChar || !IsWSpace(in.Peek()))) {
          if (target != nullptr && stored + 1 < target->capacity) {
            StoreTextChar<C>(*target, stored++, in.Peek());
          }
          in.Skip();
          ++taken;
        }
        // There is room for this terminator because capacity is at least 1 here and the loop keeps
        // one place free. It is written for %c too, so a single character needs a capacity of 2 to
        // be kept.
        if (target != nullptr) StoreTextChar<C>(*target, stored, 0);
        break;
      }
      default:
        return assigned;
    }
    // Reached only after a successful conversion. A suppressed one is noted here but uses up no
    // target and is not counted.
    converted = true;
    if (target != nullptr) {
      ++assigned;
      ++next;
    }
  }
  // The format is used up; input left over is ignored.
  return assigned;
}

}  // namespace

int ScanV(WStringView input, WStringView fmt, const ScanArg* args, size_t nargs) {
  return Run<WChar>(input, fmt, args, nargs);
}

int ScanNarrowV(std::string_view input, std::string_view fmt, const ScanArg* args, size_t nargs) {
  return Run<char>(input, fmt, args, nargs);
}

}  // namespace plat
