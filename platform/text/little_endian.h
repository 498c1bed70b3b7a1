// Little-endian integers as bytes, for every byte layout the instrument
// shares with files and devices (TOC and data-file headers, BMP and EXIF
// headers, EEPROM images): the byte order is fixed whatever the host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace plat {

inline uint16_t LoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// An N-byte little-endian field of a byte layout: holding it as bytes keeps
// every offset exact (no padding, no alignment of an unaligned field) so a
// block in memory is the file image itself.
template <size_t N, class T>
class LeUint {
 public:
  constexpr LeUint() = default;
  constexpr LeUint(T v) { Set(v); }               // NOLINT: behaves like the integer it stores
  constexpr operator T() const { return Get(); }  // NOLINT
  constexpr LeUint& operator=(T v) {
    Set(v);
    return *this;
  }
  constexpr T Get() const {
    // On a little-endian host a full-width field is one load: the byte loop
    // is not always merged into one (a TOC sort reads millions of them).
    if constexpr (std::endian::native == std::endian::little && N == sizeof(T)) {
      if (!std::is_constant_evaluated()) {
        T v;
        std::memcpy(&v, b_, N);
        return v;
      }
    }
    T v = 0;
    for (size_t i = 0; i < N; ++i) v |= static_cast<T>(static_cast<T>(b_[i]) << (8 * i));
    return v;
  }
  constexpr void Set(T v) {
    if constexpr (std::endian::native == std::endian::little && N == sizeof(T)) {
      if (!std::is_constant_evaluated()) {
        std::memcpy(b_, &v, N);
        return;
      }
    }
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

}  // namespace plat
