// Internal to the kernel layer: waiting on a 32-bit word, in private or
// shared memory alike (the shared form of the futex, so a word in a mapped
// block wakes waiters of every process that maps it).
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::detail {

// Sleeps while *word == expected, at most hostMicros of host time
// (UINT64_MAX: no limit). May return early or spuriously: callers re-check.
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t hostMicros);
// Wakes every thread sleeping on word.
void FutexWakeAll(std::atomic<uint32_t>* word);

// The host's monotonic clock in microseconds: for the platform's own clock
// implementations only; everything else reads time through plat::Clock.
uint64_t HostMonotonicMicros();

}  // namespace plat::detail
