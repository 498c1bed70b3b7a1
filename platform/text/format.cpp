// The printf-compatible formatting engine behind plat::Format. One template
// serves the wide and the 8-bit forms; arguments arrive as typed FormatArg
// values, so a conversion never reads memory the caller did not pass.
#include "platform/text/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace plat {
namespace {

// Width and precision beyond this are treated as this: no message of the
// system comes near it, and it keeps a hostile format from asking for
// gigabytes in the unbounded forms.
constexpr int kMaxFieldWidth = 4096;

// Collects output, bounded by the destination (one slot is kept for the
// terminator) or growing a string for the unbounded forms.
template <class C>
class Sink {
 public:
  Sink(C* dst, size_t cap) : dst_(dst), cap_(cap) {}
  explicit Sink(std::basic_string<C>* str) : str_(str) {}

  void Put(C c) {
    if (str_ != nullptr) {
      str_->push_back(c);
    } else if (n_ + 1 < cap_) {
      dst_[n_++] = c;
    } else {
      full_ = true;
    }
  }
  // The runs below fill what room is left in one go: every message is
  // mostly literal text and text arguments, copied a run at a time.
  void Repeat(C c, int count) {
    if (count <= 0) return;
    if (str_ != nullptr) {
      str_->append(size_t(count), c);
      return;
    }
    const size_t k = Room(size_t(count));
    std::fill_n(dst_ + n_, k, c);
    n_ += k;
  }
  template <class S>
  void PutAscii(const S* s, size_t len) {
    if (str_ != nullptr) {
      for (size_t i = 0; i < len; ++i) str_->push_back(static_cast<C>(static_cast<unsigned char>(s[i])));
      return;
    }
    const size_t k = Room(len);
    // The analyzer does not follow std::to_chars, which fills the digits' buffers.
    // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign)
    for (size_t i = 0; i < k; ++i) dst_[n_ + i] = static_cast<C>(static_cast<unsigned char>(s[i]));
    n_ += k;
  }
  // Characters already in the sink's type.
  void PutRun(const C* s, size_t len) {
    if (str_ != nullptr) {
      str_->append(s, len);
      return;
    }
    const size_t k = Room(len);
    std::copy_n(s, k, dst_ + n_);
    n_ += k;
  }
  bool Full() const { return full_; }

  size_t Finish() {
    if (str_ != nullptr) return str_->size();
    if (cap_ == 0 || dst_ == nullptr) return 0;
    // Never leave half a surrogate pair where the text was cut.
    if constexpr (sizeof(C) == 2) {
      if (full_ && n_ > 0 && dst_[n_ - 1] >= 0xD800 && dst_[n_ - 1] <= 0xDBFF) --n_;
    }
    dst_[n_] = 0;
    return n_;
  }

 private:
  // How many of len characters still fit (one slot stays for the
  // terminator); fewer than len marks the sink full, as Put would.
  size_t Room(size_t len) {
    if (full_ || len == 0) return 0;
    const size_t room = cap_ > n_ + 1 ? cap_ - n_ - 1 : 0;
    if (len <= room) return len;
    full_ = true;
    return room;
  }

  C* dst_ = nullptr;
  size_t cap_ = 0;
  size_t n_ = 0;
  bool full_ = false;
  std::basic_string<C>* str_ = nullptr;
};

enum class Size { Default, Char, Short, Long, LongLong };

struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  Size size = Size::Default;
  char conv = 0;
};

// Arguments in order; a conversion without an argument gets an empty one
// (0 or empty text) rather than reading past the list.
class ArgList {
 public:
  ArgList(const FormatArg* args, size_t n) : args_(args), n_(n) {}
  FormatArg Next() { return i_ < n_ ? args_[i_++] : FormatArg(); }

 private:
  const FormatArg* args_;
  size_t n_;
  size_t i_ = 0;
};

int64_t AsSigned(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Signed:
      return a.i;
    case FormatArg::Kind::Unsigned:
      return static_cast<int64_t>(a.u);
    case FormatArg::Kind::Double: {
      if (!std::isfinite(a.d)) return 0;
      if (a.d >= 9.2e18) return INT64_MAX;
      if (a.d <= -9.2e18) return INT64_MIN;
      return static_cast<int64_t>(a.d);
    }
    case FormatArg::Kind::Pointer:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.p));
    default:
      return 0;
  }
}

double AsDouble(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Double:
      return a.d;
    case FormatArg::Kind::Signed:
      return static_cast<double>(a.i);
    case FormatArg::Kind::Unsigned:
      return static_cast<double>(a.u);
    default:
      return 0.0;
  }
}

bool IsText(const FormatArg& a) {
  return a.kind == FormatArg::Kind::WideText || a.kind == FormatArg::Kind::NarrowText;
}

// The value at the width the length modifier names: the instrument's int and
// long are both 32 bits, so only ll widens.
uint64_t Truncate(uint64_t v, Size size) {
  switch (size) {
    case Size::Char:
      return v & 0xFFu;
    case Size::Short:
      return v & 0xFFFFu;
    case Size::LongLong:
      return v;
    default:
      return v & 0xFFFFFFFFu;
  }
}
int64_t SignExtend(uint64_t v, Size size) {
  switch (size) {
    case Size::Char:
      return static_cast<int8_t>(v);
    case Size::Short:
      return static_cast<int16_t>(v);
    case Size::LongLong:
      return static_cast<int64_t>(v);
    default:
      return static_cast<int32_t>(v);
  }
}

// Lays out prefix (sign, "0x"), leading zeros and body in a field.
template <class C>
void PutField(Sink<C>& out, const Conversion& s, const char* prefix, size_t prefixLen, int zeros,
              const char* body, size_t bodyLen, bool zeroPadAllowed) {
  const int len = static_cast<int>(prefixLen + bodyLen) + zeros;
  const int pad = s.width > len ? s.width - len : 0;
  if (s.left) {
    out.PutAscii(prefix, prefixLen);
    out.Repeat(C('0'), zeros);
    out.PutAscii(body, bodyLen);
    out.Repeat(C(' '), pad);
  } else if (s.zero && zeroPadAllowed) {
    out.PutAscii(prefix, prefixLen);
    out.Repeat(C('0'), zeros + pad);
    out.PutAscii(body, bodyLen);
  } else {
    out.Repeat(C(' '), pad);
    out.PutAscii(prefix, prefixLen);
    out.Repeat(C('0'), zeros);
    out.PutAscii(body, bodyLen);
  }
}

template <class C>
void PutInteger(Sink<C>& out, const Conversion& s, const FormatArg& a) {
  const bool isSigned = s.conv == 'd' || s.conv == 'i';
  const uint64_t raw = Truncate(static_cast<uint64_t>(AsSigned(a)), s.size);
  char prefix[3];
  size_t prefixLen = 0;
  uint64_t mag = raw;
  if (isSigned) {
    const int64_t v = SignExtend(raw, s.size);
    if (v < 0) {
      prefix[prefixLen++] = '-';
      mag = 0 - static_cast<uint64_t>(v);
    } else {
      mag = static_cast<uint64_t>(v);
      if (s.plus)
        prefix[prefixLen++] = '+';
      else if (s.space)
        prefix[prefixLen++] = ' ';
    }
  }
  const int base = (s.conv == 'x' || s.conv == 'X') ? 16 : s.conv == 'o' ? 8 : 10;
  char body[24];
  size_t bodyLen = 0;
  if (!(mag == 0 && s.precision == 0)) {
    bodyLen = static_cast<size_t>(std::to_chars(body, body + sizeof body, mag, base).ptr - body);
    if (s.conv == 'X') {
      for (size_t i = 0; i < bodyLen; ++i) {
        if (body[i] >= 'a') body[i] = static_cast<char>(body[i] - 32);
      }
    }
  }
  int zeros = s.precision > static_cast<int>(bodyLen) ? s.precision - static_cast<int>(bodyLen) : 0;
  if (s.alt) {
    if (base == 16 && mag != 0) {
      prefix[prefixLen++] = '0';
      prefix[prefixLen++] = s.conv;
    } else if (base == 8 && zeros == 0 && (bodyLen == 0 || body[0] != '0')) {
      zeros = 1;  // octal alternate form: the first digit is a zero
    }
  }
  PutField(out, s, prefix, prefixLen, zeros, body, bodyLen, s.precision < 0);
}

// %#g: like %g, but trailing zeros and the decimal point stay.
std::to_chars_result AltGeneral(char* first, char* last, double v, int precision) {
  const int p = precision == 0 ? 1 : precision;
  // The exponent after rounding to p digits decides the form, as in %g.
  char probe[kMaxFieldWidth + 32];
  auto r = std::to_chars(probe, probe + sizeof probe, v, std::chars_format::scientific, p - 1);
  if (r.ec != std::errc()) return r;
  const char* e = std::find(probe, r.ptr, 'e');
  if (e == r.ptr) return {first, std::errc::invalid_argument};
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exponent);
  if (exponent >= -4 && exponent < p) {
    return std::to_chars(first, last, v, std::chars_format::fixed, p - 1 - exponent);
  }
  return std::to_chars(first, last, v, std::chars_format::scientific, p - 1);
}

template <class C>
void PutFloat(Sink<C>& out, const Conversion& s, double v) {
  const bool upper = s.conv == 'E' || s.conv == 'G' || s.conv == 'F';
  char prefix[1];
  size_t prefixLen = 0;
  if (std::signbit(v)) {
    prefix[prefixLen++] = '-';
    v = -v;
  } else if (s.plus) {
    prefix[prefixLen++] = '+';
  } else if (s.space) {
    prefix[prefixLen++] = ' ';
  }
  if (!std::isfinite(v)) {
    const char* text = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    PutField(out, s, prefix, prefixLen, 0, text, 3, false);
    return;
  }
  const int precision = s.precision < 0 ? 6 : s.precision;
  // Room for the largest fixed form: 309 integer digits plus the fraction.
  char body[kMaxFieldWidth + 400];
  char* const end = body + sizeof body - 2;  // two spare slots for '.'
  std::to_chars_result r{};
  switch (s.conv) {
    case 'f':
    case 'F':
      r = std::to_chars(body, end, v, std::chars_format::fixed, precision);
      break;
    case 'e':
    case 'E':
      r = std::to_chars(body, end, v, std::chars_format::scientific, precision);
      break;
    default:
      r = s.alt ? AltGeneral(body, end, v, precision)
                : std::to_chars(body, end, v, std::chars_format::general, precision == 0 ? 1 : precision);
      break;
  }
  if (r.ec != std::errc()) return;
  size_t len = static_cast<size_t>(r.ptr - body);
  if (s.alt && std::find(body, body + len, '.') == body + len) {
    // The alternate form always shows the decimal point, before any exponent.
    char* e = std::find(body, body + len, 'e');
    std::memmove(e + 1, e, static_cast<size_t>(body + len - e));
    *e = '.';
    ++len;
  }
  if (upper) {
    for (size_t i = 0; i < len; ++i) {
      if (body[i] == 'e') body[i] = 'E';
    }
  }
  PutField(out, s, prefix, prefixLen, 0, body, len, true);
}

// One character of text from a wide or narrow argument, in the sink's type.
template <class C>
C TextChar(const FormatArg& a, size_t i) {
  if (a.kind == FormatArg::Kind::WideText) {
    const WChar w = static_cast<const WChar*>(a.p)[i];
    if constexpr (sizeof(C) == 2) {
      return w;
    } else {
      uint8_t b;
      return WideToCp1252(w, &b) ? static_cast<C>(b) : C('?');
    }
  } else {
    const uint8_t b = static_cast<const unsigned char*>(a.p)[i];
    if constexpr (sizeof(C) == 2)
      return Cp1252ToWide(b);
    else
      return static_cast<C>(b);
  }
}

size_t TextLength(const FormatArg& a, size_t maxChars) {
  if (a.length != SIZE_MAX) return std::min(a.length, maxChars);
  size_t n = 0;
  if (a.kind == FormatArg::Kind::WideText) {
    const WChar* p = static_cast<const WChar*>(a.p);
    while (n < maxChars && p[n] != 0) ++n;
  } else {
    const char* p = static_cast<const char*>(a.p);
    while (n < maxChars && p[n] != 0) ++n;
  }
  return n;
}

template <class C>
void PutText(Sink<C>& out, const Conversion& s, const FormatArg& a) {
  static constexpr char kNull[] = "(null)";
  const size_t maxChars = s.precision < 0 ? SIZE_MAX : static_cast<size_t>(s.precision);
  const bool null = a.p == nullptr;
  const size_t len = null ? std::min<size_t>(6, maxChars) : TextLength(a, maxChars);
  const int pad = len < static_cast<size_t>(s.width) ? s.width - static_cast<int>(len) : 0;
  if (!s.left) out.Repeat(C(' '), pad);
  if (null) {
    out.PutAscii(kNull, len);
  } else if (sizeof(C) == 2 && a.kind == FormatArg::Kind::WideText) {
    out.PutRun(static_cast<const C*>(a.p), len);
  } else {
    for (size_t i = 0; i < len && !out.Full(); ++i) out.Put(TextChar<C>(a, i));
  }
  if (s.left) out.Repeat(C(' '), pad);
}

template <class C>
void PutChar(Sink<C>& out, const Conversion& s, const FormatArg& a) {
  // A text argument gives its first character.
  const uint64_t v = IsText(a) ? (a.p != nullptr && TextLength(a, 1) == 1 ? TextChar<WChar>(a, 0) : u'?')
                               : static_cast<uint64_t>(AsSigned(a));
  C c;
  if constexpr (sizeof(C) == 2) {
    c = static_cast<C>(v);
  } else {
    // An 8-bit code is taken as it stands, a wide character is converted.
    uint8_t b = '?';
    if (v <= 0xFF)
      b = static_cast<uint8_t>(v);
    else if (v <= 0xFFFF)
      WideToCp1252(static_cast<WChar>(v), &b);
    c = static_cast<C>(b);
  }
  const int pad = s.width > 1 ? s.width - 1 : 0;
  if (!s.left) out.Repeat(C(' '), pad);
  out.Put(c);
  if (s.left) out.Repeat(C(' '), pad);
}

template <class C>
void PutPointer(Sink<C>& out, const Conversion& s, const FormatArg& a) {
  // The instrument's form: the address in upper-case hex, padded to the
  // pointer's digits.
  const uint64_t v = a.kind == FormatArg::Kind::Pointer || IsText(a) ? reinterpret_cast<uintptr_t>(a.p)
                                                                     : static_cast<uint64_t>(AsSigned(a));
  char body[24];
  char* e = std::to_chars(body, body + sizeof body, v, 16).ptr;
  const int digits = static_cast<int>(sizeof(void*) * 2);
  const int zeros = std::max(0, digits - static_cast<int>(e - body));
  for (char* p = body; p < e; ++p) {
    // std::to_chars wrote body up to e (the analyzer does not follow it).
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
    if (*p >= 'a') *p = static_cast<char>(*p - 32);
  }
  Conversion plain = s;
  plain.zero = false;
  PutField(out, plain, "", 0, zeros, body, static_cast<size_t>(e - body), false);
}

int ClampField(int64_t v) {
  return static_cast<int>(std::min<int64_t>(v, kMaxFieldWidth));
}

// One conversion, parsed into s; fmt[start, end) is its text (shown as
// written when the conversion is unknown).
template <class C>
void Convert(Sink<C>& out, Conversion& s, ArgList& args, std::basic_string_view<C> fmt, size_t start,
             size_t end) {
  switch (s.conv) {
    case '%':
      out.Put(C('%'));
      break;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      const FormatArg a = args.Next();
      if (IsText(a))
        PutText(out, s, a);
      else
        PutInteger(out, s, a);
      break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      const FormatArg a = args.Next();
      if (IsText(a))
        PutText(out, s, a);
      else
        PutFloat(out, s, AsDouble(a));
      break;
    }
    case 's':
    case 'S': {
      const FormatArg a = args.Next();
      if (IsText(a)) {
        PutText(out, s, a);
      } else if (a.kind == FormatArg::Kind::Double) {
        s.conv = 'g';
        PutFloat(out, s, a.d);
      } else if (a.kind == FormatArg::Kind::Pointer) {
        PutPointer(out, s, a);
      } else {
        s.conv = a.kind == FormatArg::Kind::Unsigned ? 'u' : 'd';
        s.size = Size::LongLong;
        PutInteger(out, s, a);
      }
      break;
    }
    case 'c':
    case 'C':
      PutChar(out, s, args.Next());
      break;
    case 'p':
      PutPointer(out, s, args.Next());
      break;
    case 'n':
      // Writing through an argument is never done; the conversion prints nothing.
      args.Next();
      break;
    default:
      // Unknown conversion: shown as written, so the mistake is visible.
      out.PutRun(fmt.data() + start, end - start);
      break;
  }
}

template <class C>
size_t Run(Sink<C>& out, std::basic_string_view<C> fmt, ArgList args) {
  size_t i = 0;
  const size_t n = fmt.size();
  while (i < n && !out.Full()) {
    if (fmt[i] != C('%')) {
      size_t end = i + 1;
      while (end < n && fmt[end] != C('%')) ++end;
      out.PutRun(fmt.data() + i, end - i);
      i = end;
      continue;
    }
    const size_t start = i++;
    Conversion s;
    // A conversion with no flags, width, precision or size (%s, %d, %u) is
    // what nearly every field is: straight to its output.
    if (i < n && (fmt[i] == C('s') || fmt[i] == C('d') || fmt[i] == C('u') || fmt[i] == C('i'))) {
      s.conv = static_cast<char>(fmt[i++]);
      Convert(out, s, args, fmt, start, i);
      continue;
    }
    for (; i < n; ++i) {
      const C f = fmt[i];
      if (f == C('-'))
        s.left = true;
      else if (f == C('+'))
        s.plus = true;
      else if (f == C(' '))
        s.space = true;
      else if (f == C('#'))
        s.alt = true;
      else if (f == C('0'))
        s.zero = true;
      else
        break;
    }
    if (i < n && fmt[i] == C('*')) {
      const int64_t w = AsSigned(args.Next());
      ++i;
      if (w < 0) {
        s.left = true;
        s.width = ClampField(w == INT64_MIN ? INT64_MAX : -w);
      } else {
        s.width = ClampField(w);
      }
    } else {
      int64_t w = 0;
      for (; i < n && fmt[i] >= C('0') && fmt[i] <= C('9'); ++i)
        w = std::min<int64_t>(w * 10 + (fmt[i] - C('0')), kMaxFieldWidth);
      s.width = static_cast<int>(w);
    }
    if (i < n && fmt[i] == C('.')) {
      ++i;
      if (i < n && fmt[i] == C('*')) {
        const int64_t p = AsSigned(args.Next());
        ++i;
        s.precision = p < 0 ? -1 : ClampField(p);
      } else {
        int64_t p = 0;
        for (; i < n && fmt[i] >= C('0') && fmt[i] <= C('9'); ++i)
          p = std::min<int64_t>(p * 10 + (fmt[i] - C('0')), kMaxFieldWidth);
        s.precision = static_cast<int>(p);
      }
    }
    // Length modifiers, including the instrument compiler's I32 / I64 / I.
    for (bool more = true; more && i < n;) {
      const C m = fmt[i];
      if (m == C('h')) {
        s.size = s.size == Size::Short ? Size::Char : Size::Short;
        ++i;
      } else if (m == C('l')) {
        s.size = s.size == Size::Long ? Size::LongLong : Size::Long;
        ++i;
      } else if (m == C('L') || m == C('q') || m == C('j')) {
        s.size = Size::LongLong;
        ++i;
      } else if (m == C('z') || m == C('t') || m == C('w')) {
        s.size = Size::Long;
        ++i;
      } else if (m == C('I')) {
        if (i + 2 < n && fmt[i + 1] == C('6') && fmt[i + 2] == C('4')) {
          s.size = Size::LongLong;
          i += 3;
        } else if (i + 2 < n && fmt[i + 1] == C('3') && fmt[i + 2] == C('2')) {
          s.size = Size::Long;
          i += 3;
        } else {
          s.size = Size::Long;
          ++i;
        }
      } else {
        more = false;
      }
    }
    if (i >= n) {
      // A format that ends inside a conversion prints what it has.
      for (size_t k = start; k < n; ++k) out.Put(fmt[k]);
      break;
    }
    const auto conv = static_cast<std::make_unsigned_t<C>>(fmt[i++]);
    s.conv = conv < 0x80 ? static_cast<char>(conv) : 0;
    Convert(out, s, args, fmt, start, i);
  }
  return out.Finish();
}

}  // namespace

size_t FormatV(WChar* dst, size_t dstChars, WStringView fmt, const FormatArg* args, size_t nargs) {
  Sink<WChar> out(dst, dstChars);
  return Run<WChar>(out, fmt, ArgList(args, nargs));
}

size_t FormatNarrowV(char* dst, size_t dstChars, std::string_view fmt, const FormatArg* args, size_t nargs) {
  Sink<char> out(dst, dstChars);
  return Run<char>(out, fmt, ArgList(args, nargs));
}

WString FormatStringV(WStringView fmt, const FormatArg* args, size_t nargs) {
  WString s;
  Sink<WChar> out(&s);
  Run<WChar>(out, fmt, ArgList(args, nargs));
  return s;
}

std::string FormatNarrowStringV(std::string_view fmt, const FormatArg* args, size_t nargs) {
  std::string s;
  Sink<char> out(&s);
  Run<char>(out, fmt, ArgList(args, nargs));
  return s;
}

}  // namespace plat
