// "ROT1:", "PWM1:" and the storage device "DSK1:".
#include <cstring>

#include "platform/devio/rot_requests.h"
#include "platform/devio/storage_requests.h"
#include "platform/kernel/error.h"
#include "platform/text/text.h"
#include "sim/channels.h"
#include "sim/instrument.h"

namespace sim {
namespace {

// Accepts a single request, the configuration, and leaves the value with the instrument, where
// RotaryConfiguration returns it to others.
class RotaryChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    namespace rot = plat::devio::rot;
    *returned = 0;
    if (code != rot::kIoctlConfigure) return Fail(plat::err::kNotSupported);
    rot::ConfigureRequest req;
    if (!in || inSize < sizeof req) return Fail(plat::err::kInvalidParameter);
    std::memcpy(&req, in, sizeof req);
    // Stored before the reply is considered, so the setting holds even when the caller wants no
    // answer.
    inst_->NoteRotaryConfiguration(req.configuration);
    // The reply is optional: with no buffer or one that is too small the call still succeeds, and
    // the returned size stays 0.
    if (out && outSize >= rot::kReplySize) {
      std::memset(out, 0, rot::kReplySize);
      *returned = rot::kReplySize;
    }
    return true;
  }
};

// The PWM unit takes no requests from this system.
class PwmChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;
  bool IoControl(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) override {
    *returned = 0;
    return Fail(plat::err::kNotSupported);
  }
};

// The internal flash as a store with one partition "Part00" holding the
// "\NAND Flash" volume.
class StorageChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;
  // Both replies are built in a local structure and copied out whole, so the caller's buffer is
  // written only on success and needs no particular alignment.
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    namespace st = plat::devio::storage;
    *returned = 0;
    // 512 MiB in sectors of 512 bytes, which gives 1048576. The factor must match bytesPerSector
    // below.
    constexpr uint64_t kSectors = 512ull * 1024 * 1024 / 512;
    if (code == st::kIoctlGetStoreInfo) {
      if (!out || outSize < sizeof(st::StoreInfo)) return Fail(plat::err::kInsufficientBuffer);
      // Zeroed first, so fields not set here reach the caller as 0.
      st::StoreInfo info{};
      info.totalSectors = kSectors;
      info.bytesPerSector = 512;
      info.partitionCount = 1;
      plat::CopyBounded(info.deviceName, 32, u"DSK1:");
      std::memcpy(out, &info, sizeof info);
      *returned = sizeof info;
      return true;
    }
    if (code == st::kIoctlGetPartitionInfo) {
      // The checks run in a fixed order: a bad name buffer is reported before a short reply
      // buffer, and an unknown partition only after both.
      if (!in || inSize < sizeof(st::PartitionName)) return Fail(plat::err::kInvalidParameter);
      if (!out || outSize < sizeof(st::PartitionInfo)) return Fail(plat::err::kInsufficientBuffer);
      st::PartitionName name;
      std::memcpy(&name, in, sizeof name);
      // Case does not matter, so "PART00" is found too.
      if (!plat::EqualsIgnoreCase(plat::FieldView(name.name), u"Part00"))
        return Fail(plat::err::kFileNotFound);
      st::PartitionInfo info{};
      // The one partition covers the whole store, so its size is the store's sector count.
      info.sectors = kSectors;
      info.fileSystemType = 1;
      info.mounted = 1;
      plat::CopyBounded(info.volumeName, 32, u"\\NAND Flash");
      std::memcpy(out, &info, sizeof info);
      *returned = sizeof info;
      return true;
    }
    return Fail(plat::err::kNotSupported);
  }
};

}  // namespace

// The channel classes are local to this source, so these functions are how the instrument's
// channel table creates them. Each call makes a new channel that is given the shared instrument.
std::unique_ptr<plat::devio::Channel> MakeRotaryChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<RotaryChannel>(std::move(instrument));
}
std::unique_ptr<plat::devio::Channel> MakePwmChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<PwmChannel>(std::move(instrument));
}
std::unique_ptr<plat::devio::Channel> MakeStorageChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<StorageChannel>(std::move(instrument));
}

}  // namespace sim
