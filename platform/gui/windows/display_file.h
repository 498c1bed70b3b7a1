// Internal: the instrument's display file DIR/hw/display.bin, shared by every
// process of one device root. The power switch creates it at power-on with
// the display's size; the instrument's processes map it and draw into its
// frame; a presenter maps it to show or record the frame.
//
// Layout (host byte order: the file never leaves the host whose processes
// share it): a 16 KiB head, then the frame (top-down 24-bit BGR rows of
// Stride24(width) bytes).
//   - the change counter, bumped after every drawing operation; waiters
//     sleep on it with a futex, so a presenter never polls;
//   - a robust process-shared mutex guarding the frame and the window table:
//     a process that dies holding it leaves it to the next locker;
//   - the window table: the top-level windows of all the instrument's
//     processes, bottom of the z-order first, with their owner process and
//     the foreground (focus) window. z-order and focus are the instrument's,
//     not one process's.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/drawing/gdi.h"
#include "platform/kernel/clock.h"

namespace plat::display {

constexpr uint32_t kMagic = 0x31444C55;  // "ULD1"
constexpr uint32_t kMaxTopWindows = 64;
constexpr size_t kHeadSize = 16384;
constexpr size_t kNameChars = 40;  // class and title, cut to fit, zero-terminated

struct TopWindow {
  uint32_t hwnd;
  int32_t pid;                       // owner process (host pid)
  int32_t left, top, right, bottom;  // display coordinates
  uint32_t visible;
  uint32_t reserved;
  char16_t className[kNameChars];
  char16_t title[kNameChars];
};
static_assert(sizeof(TopWindow) == 32 + 4 * kNameChars);

constexpr size_t kStatusChars = 96;
constexpr size_t kScreenNameChars = 24;
constexpr uint32_t kMaxScreenNotes = 32;

// A screen a program said it showed, at its tick.
struct ScreenNote {
  uint32_t tick;
  char16_t name[kScreenNameChars];
};
static_assert(sizeof(ScreenNote) == 4 + 2 * kScreenNameChars);

struct Head {
  uint32_t magic;  // written last when the file is created
  uint32_t headSize;
  int32_t width, height, stride;
  uint32_t reserved0;
  std::atomic<uint32_t> changes;
  std::atomic<uint32_t> waiters;
  uint8_t lockSlot[64];  // the pthread_mutex_t, placed here
  // Under the lock:
  uint32_t focus;  // 0: the topmost visible window
  uint32_t count;
  TopWindow windows[kMaxTopWindows];
  // What the programs tell about their screens (for the boot report):
  uint32_t statusTick;
  char16_t statusText[kStatusChars];
  uint32_t screenNotes;  // how many were noted (the first kMaxScreenNotes kept)
  ScreenNote screens[kMaxScreenNotes];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the counter is shared between processes");
static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(offsetof(Head, changes) == 24);
static_assert(offsetof(Head, lockSlot) == 32);
static_assert(offsetof(Head, focus) == 96);
static_assert(offsetof(Head, windows) == 104);
static_assert(offsetof(Head, statusTick) == 104 + kMaxTopWindows * sizeof(TopWindow));
static_assert(sizeof(Head) <= kHeadSize);

inline std::filesystem::path FilePath(const std::filesystem::path& deviceRoot) {
  return deviceRoot / "hw" / "display.bin";
}

// One mapping of the display file.
class Mapping {
 public:
  // Creates (or resets to black, with an empty window table) the file of
  // deviceRoot for a width x height display.
  static std::shared_ptr<Mapping> Create(const std::filesystem::path& deviceRoot, int32_t width,
                                         int32_t height, std::string* error);
  // Maps an existing file; nullptr when there is none or it is not valid.
  // Never creates anything.
  static std::shared_ptr<Mapping> Open(const std::filesystem::path& deviceRoot);
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  Head& head() const { return *head_; }
  PixelBuffer Pixels() const;
  const std::filesystem::path& Root() const { return root_; }

  // The cross-process lock. Lock() returns false only when the mutex is
  // unusable; a dead holder's lock is taken over (the frame may then be half
  // drawn, which the next paint mends).
  bool Lock();
  void Unlock();

  // Bumps the change counter (no system call).
  void MarkChanged();
  // Wakes presenters waiting for a change (a system call only when one waits).
  void WakeWaiters();
  // Sleeps until the counter differs from seen or hostTimeoutMs of host
  // time passed; returns the counter. A futex wait: no polling.
  uint32_t WaitForChange(uint32_t seen, uint32_t hostTimeoutMs);
  // The same on a clock's timeline (deadline in its NowMicros, kNoDeadline
  // for none): a thread in the instrument clock's account waits so that
  // instrument time can jump to its deadline.
  uint32_t WaitForChangeOn(Clock& clock, uint32_t seen, uint64_t deadline);

 private:
  WaitSite Site() const;
  Mapping() = default;
  pthread_mutex_t* Mutex() const;
  std::filesystem::path root_;
  void* base_ = nullptr;
  size_t size_ = 0;
  Head* head_ = nullptr;
};

// Holds a mapping's lock for a scope.
class ScopedLock {
 public:
  explicit ScopedLock(Mapping& m) : m_(m), ok_(m.Lock()) {}
  ~ScopedLock() {
    if (ok_) m_.Unlock();
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  bool Ok() const { return ok_; }

 private:
  Mapping& m_;
  bool ok_;
};

// Window-table operations (the caller holds the lock).
int32_t FindEntry(const Head& h, uint32_t hwnd);  // index or -1
// Adds hwnd at the top of the z-order; false when the table is full.
bool AddEntry(Head& h, const TopWindow& entry);
// Stores a name into an entry's field, cut to fit.
void SetName(char16_t (&field)[kNameChars], std::u16string_view name);
void RemoveEntry(Head& h, uint32_t hwnd);
// Moves the entry to the top (insertAfter 0), the bottom (1) or just below
// insertAfter.
void Restack(Head& h, uint32_t hwnd, uint32_t insertAfter);
// The foreground window: the focus one when it is listed and visible, else
// the topmost visible one (0 when none).
uint32_t Foreground(const Head& h);
// The topmost visible window at a display point (0 when none).
uint32_t TopWindowAt(const Head& h, POINT p);
// Removes the entries of processes that no longer run; returns the
// rectangles they covered.
std::vector<RECT> PruneDeadOwners(Head& h);

}  // namespace plat::display
