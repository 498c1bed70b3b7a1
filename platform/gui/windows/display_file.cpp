// The instrument's shared display file (display_file.h).
#include "platform/gui/windows/display_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/kernel/clock.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"

namespace plat::display {
namespace {

size_t FileSize(int32_t width, int32_t height) {
  return kHeadSize + size_t(Stride24(width)) * size_t(height);
}

bool SaneGeometry(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= 8192 && height <= 8192;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Black pixels written through the file rather than the mapping: the same
// bytes in the same pages, without a page fault for each page of the frame
// in this process, which draws nothing.
bool WriteBlack(int fd, size_t at, size_t length) {
  static const uint8_t kBlack[64 * 1024] = {};
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, kBlack, std::min(length, sizeof kBlack), off_t(at));
    if (n <= 0) return false;
    at += size_t(n);
    length -= size_t(n);
  }
  return true;
}

}  // namespace

pthread_mutex_t* Mapping::Mutex() const {
  return reinterpret_cast<pthread_mutex_t*>(head_->lockSlot);
}

std::shared_ptr<Mapping> Mapping::Create(const std::filesystem::path& deviceRoot, int32_t width,
                                         int32_t height, std::string* error) {
  auto fail = [&](const std::string& what) -> std::shared_ptr<Mapping> {
    if (error) *error = FilePath(deviceRoot).string() + ": " + what;
    return nullptr;
  };
  if (!SaneGeometry(width, height)) return fail("display size out of range");
  std::error_code ec;
  std::filesystem::create_directories(deviceRoot / "hw", ec);
  Fd f;
  f.fd = ::open(FilePath(deviceRoot).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f.fd < 0) return fail(std::strerror(errno));
  // The file lock keeps two power switches from initialising it at once.
  if (::flock(f.fd, LOCK_EX) != 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(std::strerror(errno));
  const size_t size = FileSize(width, height);
  bool fresh = size_t(st.st_size) != size;
  if (fresh && (::ftruncate(f.fd, 0) != 0 || ::ftruncate(f.fd, off_t(size)) != 0))
    return fail(std::strerror(errno));
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, f.fd, 0);
  if (base == MAP_FAILED) return fail(std::strerror(errno));
  std::shared_ptr<Mapping> m(new Mapping());
  m->root_ = deviceRoot;
  m->base_ = base;
  m->size_ = size;
  m->head_ = static_cast<Head*>(base);
  Head& h = *m->head_;
  fresh = fresh || h.magic != kMagic || h.width != width || h.height != height;
  if (fresh) {
    std::memset(base, 0, size);
    h.headSize = uint32_t(kHeadSize);
    h.width = width;
    h.height = height;
    h.stride = Stride24(width);
    if (!detail::InitRobustMutex(m->Mutex(), false)) return fail("cannot initialise the display lock");
    std::atomic_thread_fence(std::memory_order_release);
    h.magic = kMagic;
  } else {
    // A new power cycle: a black screen and no windows. The lock is reused,
    // never re-initialised under a process that might still map it.
    ScopedLock lock(*m);
    if (!WriteBlack(f.fd, kHeadSize, size - kHeadSize))
      std::memset(static_cast<uint8_t*>(base) + kHeadSize, 0, size - kHeadSize);
    h.focus = 0;
    h.count = 0;
    h.statusTick = 0;
    std::fill(std::begin(h.statusText), std::end(h.statusText), u'\0');
    h.screenNotes = 0;
  }
  m->MarkChanged();
  m->WakeWaiters();
  ::flock(f.fd, LOCK_UN);
  return m;
}

std::shared_ptr<Mapping> Mapping::Open(const std::filesystem::path& deviceRoot) {
  Fd f;
  f.fd = ::open(FilePath(deviceRoot).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  // A read-only device root has no process drawing on it: a private copy of
  // its last frame is what every viewer would see.
  const bool readOnlyRoot = f.fd < 0 && errno == EROFS;
  if (readOnlyRoot) f.fd = ::open(FilePath(deviceRoot).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (f.fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) < kHeadSize) return nullptr;
  Head probe{};
  if (::pread(f.fd, &probe, offsetof(Head, changes), 0) != ssize_t(offsetof(Head, changes))) return nullptr;
  if (probe.magic != kMagic || !SaneGeometry(probe.width, probe.height) ||
      probe.stride != Stride24(probe.width) || size_t(st.st_size) != FileSize(probe.width, probe.height))
    return nullptr;
  const size_t size = size_t(st.st_size);
  void* base =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, readOnlyRoot ? MAP_PRIVATE : MAP_SHARED, f.fd, 0);
  if (base == MAP_FAILED) return nullptr;
  std::shared_ptr<Mapping> m(new Mapping());
  m->root_ = deviceRoot;
  m->base_ = base;
  m->size_ = size;
  m->head_ = static_cast<Head*>(base);
  return m;
}

Mapping::~Mapping() {
  if (base_) ::munmap(base_, size_);
}

PixelBuffer Mapping::Pixels() const {
  return PixelBuffer{static_cast<uint8_t*>(base_) + kHeadSize, head_->width, head_->height, head_->stride,
                     false};
}

bool Mapping::Lock() {
  const WaitResult r = detail::LockRobust(Mutex(), UINT32_MAX);
  if (r != WaitResult::Acquired && r != WaitResult::Abandoned) return false;
  // A holder that died mid-update may have left the count anywhere.
  if (head_->count > kMaxTopWindows) head_->count = kMaxTopWindows;
  return true;
}

void Mapping::Unlock() {
  pthread_mutex_unlock(Mutex());
}

void Mapping::MarkChanged() {
  head_->changes.fetch_add(1, std::memory_order_release);
}

WaitSite Mapping::Site() const {
  // One identity in every process: the instrument clock sees waiters and
  // wakers of the same display as one site.
  static const uint64_t id = detail::SharedBlock::Identity("display", u"frame");
  return WaitSite{&head_->changes, id, "the display to change"};
}

void Mapping::WakeWaiters() {
  if (head_->waiters.load(std::memory_order_acquire) == 0) return;
  CurrentClock().Wake(Site());
}

uint32_t Mapping::WaitForChange(uint32_t seen, uint32_t hostTimeoutMs) {
  if (hostTimeoutMs == 0) return head_->changes.load(std::memory_order_acquire);
  // Host time: whoever waits here outside the instrument's account would
  // otherwise have the instrument clock look again every millisecond.
  static RealClock host;
  return WaitForChangeOn(host, seen, DeadlineAfterMs(host, hostTimeoutMs));
}

uint32_t Mapping::WaitForChangeOn(Clock& clock, uint32_t seen, uint64_t deadline) {
  uint32_t now = head_->changes.load(std::memory_order_acquire);
  if (now != seen) return now;
  head_->waiters.fetch_add(1, std::memory_order_acq_rel);
  // Announced before the counter is read again: a change in between is not
  // slept over (the wait also returns at once when the word moved on).
  for (;;) {
    now = head_->changes.load(std::memory_order_acquire);
    if (now != seen || (deadline != kNoDeadline && clock.NowMicros() >= deadline)) break;
    clock.WaitOn(Site(), seen, deadline);
  }
  head_->waiters.fetch_sub(1, std::memory_order_acq_rel);
  return now;
}

int32_t FindEntry(const Head& h, uint32_t hwnd) {
  // The count is only ever written under the lock by this code; a damaged
  // file is read as far as the table goes.
  for (uint32_t i = 0; i < h.count && i < kMaxTopWindows; ++i)
    if (h.windows[i].hwnd == hwnd) return int32_t(i);
  return -1;
}

bool AddEntry(Head& h, const TopWindow& entry) {
  if (entry.hwnd == 0 || FindEntry(h, entry.hwnd) >= 0) return entry.hwnd != 0;
  if (h.count >= kMaxTopWindows) return false;
  h.windows[h.count++] = entry;
  return true;
}

void SetName(char16_t (&field)[kNameChars], std::u16string_view name) {
  const size_t n = std::min(name.size(), kNameChars - 1);
  std::memcpy(field, name.data(), n * sizeof(char16_t));
  std::fill(field + n, field + kNameChars, u'\0');
}

void RemoveEntry(Head& h, uint32_t hwnd) {
  const int32_t i = FindEntry(h, hwnd);
  if (i < 0) return;
  std::memmove(&h.windows[i], &h.windows[i + 1], sizeof(TopWindow) * (h.count - uint32_t(i) - 1));
  --h.count;
  if (h.focus == hwnd) h.focus = 0;
}

void Restack(Head& h, uint32_t hwnd, uint32_t insertAfter) {
  const int32_t i = FindEntry(h, hwnd);
  if (i < 0 || insertAfter == hwnd) return;
  const TopWindow e = h.windows[i];
  std::memmove(&h.windows[i], &h.windows[i + 1], sizeof(TopWindow) * (h.count - uint32_t(i) - 1));
  --h.count;
  uint32_t at = h.count;  // top
  if (insertAfter == 1) {
    at = 0;
  } else if (insertAfter != 0) {
    const int32_t a = FindEntry(h, insertAfter);
    if (a >= 0) at = uint32_t(a);  // just below insertAfter
  }
  std::memmove(&h.windows[at + 1], &h.windows[at], sizeof(TopWindow) * (h.count - at));
  h.windows[at] = e;
  ++h.count;
}

uint32_t Foreground(const Head& h) {
  if (h.focus) {
    const int32_t i = FindEntry(h, h.focus);
    if (i >= 0 && h.windows[i].visible) return h.focus;
  }
  for (uint32_t i = std::min(h.count, kMaxTopWindows); i-- > 0;)
    if (h.windows[i].visible) return h.windows[i].hwnd;
  return 0;
}

uint32_t TopWindowAt(const Head& h, POINT p) {
  for (uint32_t i = std::min(h.count, kMaxTopWindows); i-- > 0;) {
    const TopWindow& w = h.windows[i];
    if (w.visible && p.x >= w.left && p.x < w.right && p.y >= w.top && p.y < w.bottom) return w.hwnd;
  }
  return 0;
}

std::vector<RECT> PruneDeadOwners(Head& h) {
  std::vector<RECT> uncovered;
  for (uint32_t i = 0; i < h.count;) {
    const TopWindow& w = h.windows[i];
    if (w.pid > 0 && ::kill(w.pid, 0) != 0 && errno == ESRCH) {
      if (w.visible) uncovered.push_back(RECT{w.left, w.top, w.right, w.bottom});
      RemoveEntry(h, w.hwnd);
      continue;
    }
    ++i;
  }
  return uncovered;
}

}  // namespace plat::display
