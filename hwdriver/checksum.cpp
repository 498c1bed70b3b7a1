// CalcChecksum32: a plain word sum, written so that the compiler vectorises it.
#include "hwdriver/checksum.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "words are summed as stored (little-endian)");

uint32_t CalcChecksum32(const void* data, uint32_t length) {
  if (!data) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const uint32_t words = length / 4;
  // Unsigned adds wrap and are associative, so the words can be summed in
  // vector lanes (GCC/Clang vector extension; plain SIMD adds on any target).
  using Lanes = uint32_t __attribute__((vector_size(16)));
  Lanes a = {0, 0, 0, 0}, b = a, c = a, d = a;
  uint32_t i = 0;
  for (; i + 16 <= words; i += 16) {
    Lanes w[4];
    std::memcpy(w, p + 4 * i, sizeof w);
    a += w[0];
    b += w[1];
    c += w[2];
    d += w[3];
  }
  const Lanes total = a + b + c + d;
  uint32_t sum = total[0] + total[1] + total[2] + total[3];
  for (; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, sizeof w);
    sum += w;
  }
  return sum;
}
