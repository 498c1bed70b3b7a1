// Little-endian integers stored as bytes. The TOC, series index and data-file
// headers are byte layouts shared with files on the flash; holding them as
// byte arrays keeps every offset exact (no padding, no alignment of the
// unaligned 64-bit time stamp at offset 28) and the byte order fixed whatever
// the host, so a block in memory is the file image itself and can be written,
// read and checksummed as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

template <size_t N, class T>
class LeUint {
 public:
  constexpr LeUint() = default;
  constexpr LeUint(T v) { Set(v); }  // NOLINT: behaves like the integer it stores
  constexpr operator T() const { return Get(); }  // NOLINT
  constexpr LeUint& operator=(T v) {
    Set(v);
    return *this;
  }
  constexpr T Get() const {
    T v = 0;
    for (size_t i = 0; i < N; ++i) v |= static_cast<T>(static_cast<T>(b_[i]) << (8 * i));
    return v;
  }
  constexpr void Set(T v) {
    for (size_t i = 0; i < N; ++i) b_[i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  uint8_t b_[N] = {};
};

using LeU16 = LeUint<2, uint16_t>;
using LeU32 = LeUint<4, uint32_t>;
using LeU64 = LeUint<8, uint64_t>;
static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);
static_assert(sizeof(LeU64) == 8 && alignof(LeU64) == 1);

// Reads and writes a little-endian 32-bit word of a plain byte buffer.
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
