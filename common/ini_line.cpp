#include "common/ini_line.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/text/text.h"

namespace {

// The code page as a table, filled once from the platform's conversion, so
// the inner loop is one load per byte.
struct Cp1252Table {
  char16_t wide[256];
  Cp1252Table() {
    for (int b = 0; b < 256; ++b) wide[b] = plat::Cp1252ToWide(static_cast<uint8_t>(b));
  }
};
const Cp1252Table& Table() {
  static const Cp1252Table table;
  return table;
}

// Masks keep "=" and ";" inside the quoted stretch from acting as separator
// and comment; the section sign cannot come from an ordinary key.
constexpr char16_t kMaskMark = u'\u00A7';

char16_t* FindWide(char16_t* s, char16_t* e, char16_t c) {
  while (s != e && *s != c) ++s;
  return s;
}
void TrimLeft(char16_t*& s, char16_t* e) {
  while (s != e && plat::IsWSpace(*s)) ++s;
}
void TrimRight(char16_t* s, char16_t*& e) {
  while (e != s && plat::IsWSpace(e[-1])) --e;
}

// Turns the mask texts back into "=" and ";" in place; returns the new end.
char16_t* Unmask(char16_t* s, char16_t* e) {
  char16_t* out = s;
  for (char16_t* p = s; p != e;) {
    if (e - p >= 3 && p[0] == kMaskMark && p[2] == kMaskMark && (p[1] == u'e' || p[1] == u's')) {
      *out++ = p[1] == u'e' ? u'=' : u';';
      p += 3;
    } else {
      *out++ = *p++;
    }
  }
  return out;
}

}  // namespace

char16_t* CIniLineParser::Find(char16_t* s, char16_t* e, char16_t c) const {
  if (mirror_ == nullptr) return FindWide(s, e, c);
  const size_t at = static_cast<size_t>(s - wide_.get());
  const void* hit = std::memchr(mirror_ + at, static_cast<unsigned char>(c), static_cast<size_t>(e - s));
  return hit ? wide_.get() + (static_cast<const char*>(hit) - mirror_) : e;
}

bool CIniLineParser::Allocate(size_t lineBufferSize) {
  capacity_ = lineBufferSize;
  wide_.reset(new (std::nothrow) char16_t[lineBufferSize + 1]);
  masked_.reset(new (std::nothrow) char16_t[3 * lineBufferSize + 1]);
  section_.reset(new (std::nothrow) char16_t[3 * lineBufferSize + 1]);
  if (!wide_ || !masked_ || !section_) return false;
  section_[0] = 0;
  return true;
}

CIniLineParser::Kind CIniLineParser::Parse(const char* bytes, size_t n) {
  const char16_t* map = Table().wide;
  if (n >= capacity_) n = capacity_ ? capacity_ - 1 : 0;
  // Plain ASCII (nearly every line) widens as it stands, which the compiler
  // turns into vector moves; other lines go through the table. One pass
  // widens and looks for a high byte and a NUL at once: the line ends at a
  // NUL byte, as the 8-bit text is a terminated string, and such a line is
  // rare enough to be cut and looked at again.
  unsigned high = 0;
  bool nul = false;
  char16_t* w = wide_.get();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    high |= b;
    nul |= b == 0;
    w[i] = b;
  }
  if (nul) {
    n = static_cast<size_t>(static_cast<const char*>(std::memchr(bytes, 0, n)) - bytes);
    high = 0;
    for (size_t i = 0; i < n; ++i) high |= static_cast<uint8_t>(bytes[i]);
  }
  size_t len = n;
  mirror_ = bytes;
  if (high >= 0x80 && utf8_) {
    // A sequence is never shorter in UTF-16 units than in bytes, so the
    // line fits; a broken one reads as U+FFFD. Positions now differ from
    // the bytes'.
    const plat::WString text = plat::Utf8ToWide(std::string_view(bytes, n));
    len = text.size();
    std::memcpy(w, text.data(), len * sizeof(char16_t));
    mirror_ = nullptr;
  } else if (high >= 0x80) {
    for (size_t i = 0; i < len; ++i) w[i] = map[static_cast<uint8_t>(bytes[i])];
  }
  // A mask text written literally in a quoted value is read back as its
  // character too (the section sign is byte 0xA7).
  lineMasked_ = high >= 0x80 && std::memchr(bytes, 0xA7, n) != nullptr;
  char16_t* s = wide_.get();
  char16_t* e = s + len;
  TrimLeft(s, e);
  TrimRight(s, e);
  if (s == e) return Kind::Ignored;

  char16_t* q1 = Find(s, e, u'"');
  if (q1 != e && q1 + 1 != e) {
    char16_t* q2 = Find(q1 + 1, e, u'"');
    // Only a quoted stretch that holds "=" or ";" needs the masks.
    if (q2 != e && (Find(q1, q2, u'=') != q2 || Find(q1, q2, u';') != q2)) {
      lineMasked_ = true;
      char16_t* out = masked_.get();
      for (char16_t* p = s; p != q1; ++p) *out++ = *p;
      for (char16_t* p = q1; p <= q2; ++p) {
        if (*p == u'=' || *p == u';') {
          *out++ = kMaskMark;
          *out++ = *p == u'=' ? u'e' : u's';
          *out++ = kMaskMark;
        } else {
          *out++ = *p;
        }
      }
      for (char16_t* p = q2 + 1; p != e; ++p) *out++ = *p;
      s = masked_.get();
      e = out;
      mirror_ = nullptr;  // positions differ from the bytes' now
    }
  }

  if (*s == u';') return Kind::Ignored;
  if (*s == u'[') {
    char16_t* close = Find(s + 1, e, u']');
    if (close != e) {
      char16_t* out = section_.get();
      for (char16_t* p = s + 1; p != close; ++p) *out++ = *p;
      *out = 0;
      return Kind::Section;
    }
  }
  return SplitKeyLine(s, e);
}

CIniLineParser::Kind CIniLineParser::SplitKeyLine(char16_t* s, char16_t* e) {
  if (Find(s, e, u'=') == e) return Kind::Ignored;
  // Fields are the text between runs of "="; only the first two count.
  char16_t* k = s;
  while (k != e && *k == u'=') ++k;
  if (k == e) return Kind::Ignored;  // nothing but "="
  char16_t* ke = Find(k, e, u'=');
  char16_t* v = ke;
  while (v != e && *v == u'=') ++v;
  char16_t* ve = Find(v, e, u'=');

  TrimLeft(k, ke);
  TrimRight(k, ke);
  TrimLeft(v, ve);
  TrimRight(v, ve);
  char16_t* semicolon = Find(v, ve, u';');
  if (semicolon != ve) {
    ve = semicolon;
    TrimRight(v, ve);
  }
  quoted_ = false;
  if (v != ve && *v == u'"') {
    ++v;
    if (v != ve && ve[-1] == u'"') {
      --ve;
      if (lineMasked_) ve = Unmask(v, ve);
      quoted_ = true;
    }
  }
  // The key ends before the value starts, so both terminators fit in place
  // (the buffers hold one character more than the longest line).
  *ke = 0;
  *ve = 0;
  key_ = k;
  value_ = v;
  return Kind::Key;
}
