// CalcChecksum32: a plain word sum, written so that the compiler vectorises it.
#include "hwdriver/checksum.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "words are summed as stored (little-endian)");

uint32_t CalcChecksum32(const void* data, uint32_t length) {
  if (!data) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const uint32_t words = length / 4;
  // Four independent sums keep the adds out of one dependency chain.
  uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  uint32_t i = 0;
  for (; i + 4 <= words; i += 4) {
    uint32_t w[4];
    std::memcpy(w, p + 4 * i, sizeof w);
    s0 += w[0];
    s1 += w[1];
    s2 += w[2];
    s3 += w[3];
  }
  for (; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, sizeof w);
    s0 += w;
  }
  return s0 + s1 + s2 + s3;
}
