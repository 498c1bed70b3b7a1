/*
 * Presents a little-endian UTF-16 byte stream as UTF-8, so the line reader can go on searching
 * bytes. Read decodes units from raw_ and encodes them into the caller's buffer; Fill tops raw_ up
 * from the underlying source, and rawPos_ marks what is already decoded.
 */
#include "common/ini_utf16_source.h"

#include <cstring>

namespace {

constexpr uint32_t kChunk = 64 * 1024;

// Writes up to 4 bytes, so the caller must have that much room; 0x20AC becomes E2 82 AC.
size_t PutUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

// The head bytes are copied because the reader then reuses the block they lie in.
CIniUtf16Source::CIniUtf16Source(CIniByteSource& file, const char* head, size_t headSize)
    : file_(file), raw_(head, head + headSize) {}

bool CIniUtf16Source::Fill(size_t want) {
  while (!end_ && raw_.size() - rawPos_ < want) {
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(rawPos_));
    rawPos_ = 0;
    const size_t had = raw_.size();
    raw_.resize(had + kChunk);
    uint32_t got = 0;
    const bool ok = file_.Read(raw_.data() + had, kChunk, &got);
    raw_.resize(had + (ok ? got : 0));
    if (!ok) return false;
    // Once set, the source is not read again, and fewer than want bytes may remain.
    if (got == 0) end_ = true;
  }
  return true;
}

bool CIniUtf16Source::Read(char* buffer, uint32_t size, uint32_t* got) {
  size_t n = 0;
  auto unit = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(raw_[at]) | static_cast<uint8_t>(raw_[at + 1]) << 8);
  };
  // A size below 4 gives *got = 0, which looks like the end.
  while (size - n >= 4) {
    // Two units, so that a surrogate pair is decoded whole.
    if (!Fill(4)) return false;
    const size_t left = raw_.size() - rawPos_;
    if (left < 2) break;  // the end (an odd last byte is no character)
    uint32_t cp = unit(rawPos_);
    rawPos_ += 2;
    if (cp >= 0xD800 && cp <= 0xDBFF && left >= 4 && unit(rawPos_) >= 0xDC00 && unit(rawPos_) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(rawPos_) - 0xDC00);
      rawPos_ += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Only the unpaired surrogate is consumed; the unit after it is decoded on its own.
      cp = 0xFFFD;
    }
    n += PutUtf8(buffer + n, cp);
  }
  *got = static_cast<uint32_t>(n);
  return true;
}
