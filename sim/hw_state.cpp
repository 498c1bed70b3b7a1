// DIR/hw/: mapped state files and the lock that guards them.
#include "sim/hw_state.h"

#include <pthread.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/kernel/instrument_clock.h"
#include "platform/kernel/robust_lock.h"
#include "platform/kernel/shared_block.h"
#include "sim/timebase.h"

namespace sim {

namespace {

// DIR/hw/hw.lock: the mutex every process of the root maps. Its bytes are
// the C library's own, so the header also records the mutex size of the
// library that initialised it; a file from another layout is initialised
// afresh (nobody can be using it then: every process initialises or checks
// it under the file lock of SharedFile::Map before first use).
struct CrossProcessLock {
  uint32_t magic;
  uint32_t mutexSize;
  pthread_mutex_t mutex;
};
static_assert(offsetof(CrossProcessLock, magic) == 0);
static_assert(offsetof(CrossProcessLock, mutexSize) == 4);
static_assert(offsetof(CrossProcessLock, mutex) == 8);
static_assert(sizeof(CrossProcessLock) == 8 + sizeof(pthread_mutex_t));

}  // namespace

struct HardwareState::Impl {
  std::unique_ptr<plat::detail::SharedFile> lockFile;
  CrossProcessLock* crossLock = nullptr;
  std::map<std::string, std::unique_ptr<plat::detail::SharedFile>> maps;
  HwStateData* data = nullptr;

  bool MapCrossProcessLock(const std::filesystem::path& dir, std::string* error);
  // The mapping of DIR/hw/<name>.bin, made on first use; nullptr when the
  // name is not a plain file name, the size differs from an earlier call, or
  // the file cannot be mapped.
  plat::detail::SharedFile* Map(const std::filesystem::path& dir, const std::string& name, size_t size,
                                uint8_t fill, bool* created);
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
[[noreturn]] void CrossLockFailed(const char* what) {
  std::fprintf(stderr, "hw state lock: %s\n", what);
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
  if (!s->impl_->MapCrossProcessLock(s->dir_, error)) return nullptr;
  {
    Lock l(*s);
    bool created = false;
    plat::detail::SharedFile* m = s->impl_->Map(s->dir_, "state", sizeof(HwStateData), 0, &created);
    if (!m) {
      if (error) *error = (s->dir_ / "state.bin").string() + ": cannot be mapped";
      return nullptr;
    }
    s->impl_->data = static_cast<HwStateData*>(m->Data());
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

// The mutex itself stays in its file: other processes may be using it.
HardwareState::~HardwareState() = default;

bool HardwareState::Impl::MapCrossProcessLock(const std::filesystem::path& dir, std::string* error) {
  const std::filesystem::path file = dir / "hw.lock";
  int err = 0;
  lockFile = plat::detail::SharedFile::Map(
      file, sizeof(CrossProcessLock), 0,
      [](void* data, bool fresh) {
        auto* lock = static_cast<CrossProcessLock*>(data);
        if (!fresh && lock->magic == kCrossLockMagic && lock->mutexSize == sizeof(pthread_mutex_t))
          return true;
        if (!plat::detail::InitRobustMutex(&lock->mutex, false)) return false;
        lock->mutexSize = sizeof(pthread_mutex_t);
        lock->magic = kCrossLockMagic;
        return true;
      },
      &err);
  if (!lockFile) {
    if (error)
      *error = file.string() + ": " + (err == EINVAL ? "the lock cannot be initialised" : std::strerror(err));
    return false;
  }
  crossLock = static_cast<CrossProcessLock*>(lockFile->Data());
  return true;
}

HardwareState::Lock::Lock(HardwareState& s) : s_(s) {
  s_.mutex_.lock();
  // A holder that died mid-update (Abandoned) leaves the state as it was
  // then; the mutex is ours and usable again, so that counts as taken.
  if (s_.lockDepth_++ == 0 &&
      plat::detail::LockRobust(&s_.impl_->crossLock->mutex, UINT32_MAX) == plat::WaitResult::Failed)
    CrossLockFailed("cannot be taken");
}

HardwareState::Lock::~Lock() {
  if (--s_.lockDepth_ == 0)
    if (pthread_mutex_unlock(&s_.impl_->crossLock->mutex) != 0) CrossLockFailed("cannot be released");
  s_.mutex_.unlock();
}

HwStateData& HardwareState::Data() {
  return *impl_->data;
}

plat::detail::SharedFile* HardwareState::Impl::Map(const std::filesystem::path& dir, const std::string& name,
                                                   size_t size, uint8_t fill, bool* created) {
  *created = false;
  auto it = maps.find(name);
  if (it != maps.end()) return it->second->Size() == size ? it->second.get() : nullptr;
  if (!ValidName(name) || size == 0) return nullptr;
  int err = 0;
  auto file = plat::detail::SharedFile::Map(
      dir / (name + ".bin"), size, fill,
      [created](void*, bool fresh) {
        *created = fresh;
        return true;
      },
      &err);
  if (!file) return nullptr;
  return (maps[name] = std::move(file)).get();
}

SharedBlock HardwareState::Persistent(const std::string& name, size_t size, uint8_t fill) {
  Lock l(*this);
  bool created = false;
  plat::detail::SharedFile* m = impl_->Map(dir_, name, size, fill, &created);
  if (!m) return {};
  return {static_cast<uint8_t*>(m->Data()), m->Size()};
}

SharedBlock HardwareState::Volatile(const std::string& name, size_t size,
                                    void (*init)(uint8_t* data, size_t size)) {
  Lock l(*this);
  bool created = false;
  plat::detail::SharedFile* m = impl_->Map(dir_, name, size + sizeof(VolatileHeader), 0, &created);
  if (!m) return {};
  uint8_t* const bytes = static_cast<uint8_t*>(m->Data());
  VolatileHeader h;
  std::memcpy(&h, bytes, sizeof h);
  const uint32_t cycle = Data().powerCycles;
  if (created || !h.initialised || h.powerCycle != cycle) {
    std::memset(bytes + sizeof h, 0, size);
    if (init) init(bytes + sizeof h, size);
    h = {cycle, 1};
    std::memcpy(bytes, &h, sizeof h);
  }
  return {bytes + sizeof(VolatileHeader), size};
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
  {
    Lock l(*this);
    Data().powered = 0;
    Data().powerOffMicros = NowMicros();
  }
  // The power switch sleeps until something it looks for happens; this is
  // the end it waits for most.
  if (auto clock = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer))
    clock->NudgeObservers();
}

}  // namespace sim
