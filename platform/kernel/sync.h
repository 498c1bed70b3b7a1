// Synchronisation: critical sections, named mutexes shared by all processes
// of one device root with a time-out (a holder that crashed releases them:
// the next waiter gets Abandoned and owns the mutex), named and unnamed events.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/text/text.h"

namespace plat {

enum class WaitResult { Acquired, Abandoned, Timeout, Failed };

// A recursive lock for the threads of one process.
class CriticalSection {
 public:
  void Enter() { m_.lock(); }
  bool TryEnter() { return m_.try_lock(); }
  void Leave() { m_.unlock(); }
  // BasicLockable, for std::lock_guard / std::unique_lock.
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

// A mutex named across processes (scoped to the device root, so two virtual
// instruments on one host never share one). Recursive for its owning thread,
// like the instrument's mutexes.
class NamedMutex {
 public:
  // Creates the mutex or opens the existing one of that name; an empty name
  // makes a mutex private to the process. nullptr on failure (last error set).
  static std::unique_ptr<NamedMutex> Create(WStringView name, bool initiallyOwned = false);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits at most timeoutMs (UINT32_MAX: forever). Acquired or Abandoned
  // means the caller owns the mutex and must Release() it.
  WaitResult Wait(uint32_t timeoutMs);
  bool Release();  // false when the caller does not own it

 private:
  NamedMutex();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An event, manual- or auto-reset; named events are shared across processes
// of one device root like named mutexes.
class Event {
 public:
  static std::unique_ptr<Event> Create(WStringView name, bool manualReset, bool initialState);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Acquired when signalled within timeoutMs (auto-reset events reset then).
  WaitResult Wait(uint32_t timeoutMs);

 private:
  Event();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
