// The layout of the instrument clock's shared block, which every process of a
// device root maps: one slot per instrument thread, the time and the pace.
// Internal to the kernel library; the clock's sources share it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace plat {

constexpr uint32_t kSlotCount = 128;
// How often a waiting thread looks for threads that died without telling
// (their slots would hold time still), at most, while some thread runs, and
// at full speed (the deadlock check).
constexpr uint64_t kSlowPathMicros = 100000;
// At full speed: everything waiting without a deadline for this long of
// host time, with nobody waking anybody, is a deadlock.
constexpr uint64_t kDeadlockMicros = 150000;

constexpr int32_t kNotSettling = INT32_MAX;

enum SlotState : uint32_t {
  kFree = 0,
  kRunning = 1,
  kWaiting = 2,
  kExiting = 3,  // a process on its way out: counts as running until collected
  // A process that has ended and that its parent can collect now: it holds
  // no time, and a wait for its end, begun later, is over at once.
  kEnded = 4,
};

struct ClockSlot {
  std::atomic<uint32_t> state;
  std::atomic<uint32_t> wake;  // the thread sleeps on this word
  int32_t pid;
  int32_t tid;  // 0: a thread being created
  uint64_t deadline;
  uint64_t waitId;
  char program[16];
  // A thread that settles the instant: its rank (lower first; its priority,
  // then its creation), so that the settlers of one instant go on in the
  // order the instrument's scheduler would run them; kNotSettling for every
  // other wait.
  int32_t settleRank;
  char what[76];
};
static_assert(sizeof(ClockSlot) == 128);

// In host byte order: the block never leaves the host whose processes map it.
struct ClockBlock {
  union {
    pthread_mutex_t m;
    uint8_t bytes[64];
  } lock;
  // Written at power-on only, read by everybody without the lock.
  std::atomic<uint32_t> generation;  // power-ons; a thread's slot belongs to one
  std::atomic<uint32_t> asFast;
  double speed;
  std::atomic<uint64_t> now;  // instrument microseconds
  std::atomic<uint64_t> powerOnMicros;
  int64_t localAtPowerOn;  // calendar ms since 1970
  uint64_t anchorHost;     // host microseconds at which...
  uint64_t anchorInstr;    // ...instrument time was this (paced mode)
  uint64_t lastActivityHost;
  uint64_t lastReapHost;
  std::atomic<uint32_t> timeSeq;  // incremented whenever time moves
  std::atomic<uint32_t> waiting;  // slots waiting: lets Wake skip the lock
  std::atomic<uint32_t> deadlocked;
  uint32_t poweredOn;
  char report[4096];
  ClockSlot slots[kSlotCount];
  uint64_t stopAt;  // instrument microseconds time never passes
  // Observers (the power switch) sleep on observerSeq until something they
  // look for may have happened: time reached observerAt (the earliest instant
  // one of them asked for; disarmed once it passed), a process ended, a
  // deadlock was found.
  std::atomic<uint32_t> observerSeq;
  std::atomic<uint64_t> observerAt;
};
static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(offsetof(ClockBlock, generation) == 64);
static_assert(offsetof(ClockBlock, report) == 152);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace plat
