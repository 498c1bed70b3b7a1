// CalcChecksum32: a plain word sum, written so that the compiler vectorises it
// and built for the widest vector unit the CPU has (picked once, at the first
// call), so that it reads as fast as memchr does.
#include "hwdriver/checksum.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "words are summed as stored (little-endian)");

namespace {

// Unsigned adds wrap and are associative, so the words can be summed in
// vector lanes (GCC/Clang vector extension; plain SIMD adds on any target).
// Four accumulators of 64 bytes keep several loads in flight.
using Lanes = uint32_t __attribute__((vector_size(64)));

// Adds one vector from the buffer at any alignment (an unaligned vector
// load); by reference, so no vector crosses a call boundary by value.
__attribute__((always_inline)) inline void AddFrom(Lanes& sum, const unsigned char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  sum += v;
}

// Inlined into each variant below and compiled for that variant's target.
__attribute__((always_inline)) inline uint32_t SumWords(const unsigned char* p, uint32_t length) {
  const uint32_t words = length / 4;
  constexpr uint32_t kWordsPerLanes = sizeof(Lanes) / 4;
  Lanes a = {}, b = {}, c = {}, d = {};
  uint32_t i = 0;
  for (; i + 4 * kWordsPerLanes <= words; i += 4 * kWordsPerLanes) {
    const unsigned char* q = p + 4 * i;
    AddFrom(a, q);
    AddFrom(b, q + sizeof(Lanes));
    AddFrom(c, q + 2 * sizeof(Lanes));
    AddFrom(d, q + 3 * sizeof(Lanes));
  }
  const Lanes total = a + b + c + d;
  uint32_t sum = 0;
  for (uint32_t k = 0; k < kWordsPerLanes; ++k) sum += total[k];
  for (; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, sizeof w);
    sum += w;
  }
  return sum;
}

using SumFunction = uint32_t (*)(const unsigned char*, uint32_t);

uint32_t SumPortable(const unsigned char* p, uint32_t length) {
  return SumWords(p, length);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) uint32_t SumAvx2(const unsigned char* p, uint32_t length) {
  return SumWords(p, length);
}
__attribute__((target("avx512f"))) uint32_t SumAvx512(const unsigned char* p, uint32_t length) {
  return SumWords(p, length);
}
#endif

SumFunction Pick() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return &SumAvx512;
  if (__builtin_cpu_supports("avx2")) return &SumAvx2;
#endif
  return &SumPortable;
}

}  // namespace

uint32_t CalcChecksum32(const void* data, uint32_t length) {
  if (!data) return 0;
  static const SumFunction sum = Pick();
  return sum(static_cast<const unsigned char*>(data), length);
}
