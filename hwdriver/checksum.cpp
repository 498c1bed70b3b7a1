// CalcChecksum32: a plain word sum, written so that the compiler vectorises it
// and built for the widest vector unit the CPU has (the loader picks the
// variant once), so that it reads as fast as memchr does.
#include "hwdriver/checksum.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "words are summed as stored (little-endian)");

namespace {

// Unsigned adds wrap and are associative, so the words can be summed in
// vector lanes (GCC/Clang vector extension; plain SIMD adds on any target).
// Four accumulators of 64 bytes keep several loads in flight.
using Lanes = uint32_t __attribute__((vector_size(64)));

}  // namespace

// GCC only: clang 14 emits no default symbol for a cloned C++ function, so
// clang builds (the fuzz and CI trees) take the baseline vector code.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
uint32_t CalcChecksum32(const void* data, uint32_t length) {
  if (!data) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const uint32_t words = length / 4;
  constexpr uint32_t kWordsPerLanes = sizeof(Lanes) / 4;
  Lanes a = {}, b = {}, c = {}, d = {};
  uint32_t i = 0;
  for (; i + 4 * kWordsPerLanes <= words; i += 4 * kWordsPerLanes) {
    // memcpy is how to read lanes at any alignment; it compiles to
    // unaligned vector loads.
    Lanes w[4];
    std::memcpy(w, p + 4 * i, sizeof w);
    a += w[0];
    b += w[1];
    c += w[2];
    d += w[3];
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
