// DIR/hw/: mapped state files and the lock that guards them.
#include "sim/hw_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "sim/timebase.h"

namespace sim {

struct HardwareState::Mapping {
  uint8_t* data = nullptr;
  size_t size = 0;
};

// DIR/hw/hw.lock: the mutex every process of the root maps. Its bytes are
// the C library's own, so the header also records the mutex size of the
// library that initialised it; a file from another layout is initialised
// afresh (nobody can be using it then: every process initialises or checks
// it under the file lock in MapCrossProcessLock before first use).
struct HardwareState::CrossProcessLock {
  uint32_t magic;
  uint32_t mutexSize;
  pthread_mutex_t mutex;
};

struct HardwareState::Impl {
  std::map<std::string, Mapping> maps;
  HwStateData* data = nullptr;
};

namespace {

// Volatile blocks start with this header: the power cycle they belong to.
struct VolatileHeader {
  uint32_t powerCycle;
  uint32_t initialised;
};
static_assert(sizeof(VolatileHeader) == 8);

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::filesystem::path, std::weak_ptr<HardwareState>>& Registry() {
  static std::map<std::filesystem::path, std::weak_ptr<HardwareState>> r;
  return r;
}

constexpr uint32_t kCrossLockMagic = 0x4B434C48;  // "HLCK"

// The lock guards all other state, so a failure here leaves nothing safe to
// do: carrying on would let two processes write the same registers.
[[noreturn]] void CrossLockFailed(const char* what, int rc) {
  std::fprintf(stderr, "hw state lock: %s: %s\n", what, std::strerror(rc));
  std::abort();
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

}  // namespace

void HardwareState::SetDefaults(HwStateData& d) {
  std::memset(&d, 0, sizeof d);
  d.magic = kHwStateMagic;
  d.version = kHwStateVersion;
  d.batteryVolts = 8.1f;
  d.dischargeVoltsPerHour = 0.0f;
  d.chargerConnected = 0;
  d.lithiumVolts = 3.0f;
  d.mainboardTempC = 25.0f;
  d.rfboardTempC = 30.0f;
  d.compassHeadingDeg = 0.0f;
  d.compassPresent = 1;
  // The supplies the voltage test of the default configuration watches.
  d.adcVolts[5] = 1.64f;
  d.adcVolts[6] = 1.45f;
  d.adcVolts[7] = 1.46f;
  d.adcVolts[9] = 1.50f;
  d.adcVolts[10] = 1.73f;
  // Inputs idle high (pulled up): no external power, no GPS, power key released.
  d.gpioInputs[0] = 0xFFFFFFFFu;
  d.gpioInputs[1] = 0xFFFFFFFFu;
  d.gpioInputs[2] = 0xFFFFFFFFu;
  SetModuleInputDefaults(d.modules);
}

std::shared_ptr<HardwareState> HardwareState::Open(const std::filesystem::path& deviceRoot,
                                                   std::string* error) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::absolute(deviceRoot, ec);
  root = root.lexically_normal();
  std::lock_guard lock(RegistryMutex());
  if (auto existing = Registry()[root].lock()) return existing;

  std::shared_ptr<HardwareState> s(new HardwareState());
  s->impl_ = std::make_unique<Impl>();
  s->dir_ = root / "hw";
  std::filesystem::create_directories(s->dir_, ec);
  if (ec) {
    if (error) *error = s->dir_.string() + ": " + ec.message();
    return nullptr;
  }
  if (!s->MapCrossProcessLock(error)) return nullptr;
  {
    Lock l(*s);
    bool created = false;
    Mapping* m = s->Map("state", sizeof(HwStateData), 0, &created);
    if (!m) {
      if (error) *error = (s->dir_ / "state.bin").string() + ": cannot be mapped";
      return nullptr;
    }
    s->impl_->data = reinterpret_cast<HwStateData*>(m->data);
    if (created || s->impl_->data->magic != kHwStateMagic || s->impl_->data->version != kHwStateVersion) {
      SetDefaults(*s->impl_->data);
      s->impl_->data->powered = 1;
      s->impl_->data->powerCycles = 1;
      s->impl_->data->powerOnMicros = NowMicros();
      s->impl_->data->batterySetMicros = s->impl_->data->powerOnMicros;
    }
  }
  Registry()[root] = s;
  return s;
}

HardwareState::~HardwareState() {
  if (impl_)
    for (auto& [name, m] : impl_->maps) ::munmap(m.data, m.size);
  // The mutex itself stays: other processes may be using it.
  if (crossLock_) ::munmap(crossLock_, sizeof *crossLock_);
}

bool HardwareState::MapCrossProcessLock(std::string* error) {
  static_assert(offsetof(CrossProcessLock, magic) == 0);
  static_assert(offsetof(CrossProcessLock, mutexSize) == 4);
  static_assert(offsetof(CrossProcessLock, mutex) == 8);
  static_assert(sizeof(CrossProcessLock) == 8 + sizeof(pthread_mutex_t));
  const std::filesystem::path file = dir_ / "hw.lock";
  auto fail = [&](const char* what, int err) {
    if (error) *error = file.string() + ": " + what + ": " + std::strerror(err);
    return false;
  };
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail("cannot be opened", errno);
  // The file lock only orders the one-time set-up between processes opening
  // the root together; the kernel drops it if one dies half-way.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      return fail("cannot be locked", err);
    }
  }
  bool ok = false;
  int err = 0;
  const char* what = "";
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno, what = "cannot be examined";
  } else if (static_cast<size_t>(st.st_size) != sizeof(CrossProcessLock) &&
             (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, sizeof(CrossProcessLock)) != 0)) {
    err = errno, what = "cannot be sized";
  } else {
    void* p = ::mmap(nullptr, sizeof(CrossProcessLock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      err = errno, what = "cannot be mapped";
    } else {
      crossLock_ = static_cast<CrossProcessLock*>(p);
      ok = true;
      if (crossLock_->magic != kCrossLockMagic || crossLock_->mutexSize != sizeof(pthread_mutex_t)) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        err = pthread_mutex_init(&crossLock_->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        if (err != 0) {
          what = "cannot be initialised", ok = false;
          ::munmap(p, sizeof(CrossProcessLock));
          crossLock_ = nullptr;
        } else {
          crossLock_->mutexSize = sizeof(pthread_mutex_t);
          crossLock_->magic = kCrossLockMagic;
        }
      }
    }
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok || fail(what, err);
}

HardwareState::Lock::Lock(HardwareState& s) : s_(s) {
  s_.mutex_.lock();
  if (s_.lockDepth_++ == 0) {
    const int rc = pthread_mutex_lock(&s_.crossLock_->mutex);
    // A holder died mid-update: the state is as it left it, which is what
    // the file lock gave before; the mutex is ours and usable again.
    if (rc == EOWNERDEAD) {
      if (const int c = pthread_mutex_consistent(&s_.crossLock_->mutex); c != 0)
        CrossLockFailed("cannot be recovered", c);
    } else if (rc != 0) {
      CrossLockFailed("cannot be taken", rc);
    }
  }
}

HardwareState::Lock::~Lock() {
  if (--s_.lockDepth_ == 0)
    if (const int rc = pthread_mutex_unlock(&s_.crossLock_->mutex); rc != 0)
      CrossLockFailed("cannot be released", rc);
  s_.mutex_.unlock();
}

HwStateData& HardwareState::Data() { return *impl_->data; }

HardwareState::Mapping* HardwareState::Map(const std::string& name, size_t size, uint8_t fill,
                                           bool* created) {
  *created = false;
  auto it = impl_->maps.find(name);
  if (it != impl_->maps.end()) return it->second.size == size ? &it->second : nullptr;
  if (!ValidName(name) || size == 0) return nullptr;
  const std::filesystem::path file = dir_ / (name + ".bin");
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (static_cast<size_t>(st.st_size) != size) {
    // New, or left by another layout: start it afresh with its fill byte.
    std::string bytes(size, static_cast<char>(fill));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size)) {
      ::close(fd);
      return nullptr;
    }
    *created = true;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  Mapping& m = impl_->maps[name];
  m.data = static_cast<uint8_t*>(p);
  m.size = size;
  return &m;
}

SharedBlock HardwareState::Persistent(const std::string& name, size_t size, uint8_t fill) {
  Lock l(*this);
  bool created = false;
  Mapping* m = Map(name, size, fill, &created);
  if (!m) return {};
  return {m->data, m->size};
}

SharedBlock HardwareState::Volatile(const std::string& name, size_t size,
                                    void (*init)(uint8_t* data, size_t size)) {
  Lock l(*this);
  bool created = false;
  Mapping* m = Map(name, size + sizeof(VolatileHeader), 0, &created);
  if (!m) return {};
  VolatileHeader h;
  std::memcpy(&h, m->data, sizeof h);
  const uint32_t cycle = Data().powerCycles;
  if (created || !h.initialised || h.powerCycle != cycle) {
    std::memset(m->data + sizeof h, 0, size);
    if (init) init(m->data + sizeof h, size);
    h = {cycle, 1};
    std::memcpy(m->data, &h, sizeof h);
  }
  return {m->data + sizeof(VolatileHeader), size};
}

void HardwareState::PowerOn() {
  Lock l(*this);
  HwStateData& d = Data();
  d.powered = 1;
  d.powerCycles++;
  d.powerOnMicros = NowMicros();
  std::memset(d.scenarioApplied, 0, sizeof d.scenarioApplied);
}

void HardwareState::PowerOff() {
  Lock l(*this);
  Data().powered = 0;
  Data().powerOffMicros = NowMicros();
}

}  // namespace sim
