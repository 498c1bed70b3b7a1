/*
 * Sends each request through one shared device handle, opened on first use and kept until
 * CloseControl. Every call holds the same mutex from the open to the end of its transfer, so
 * requests run one at a time and the handle cannot be closed during one. A read succeeds only when
 * the device returns exactly the expected size.
 */
#include "modules/module_control.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/devio/devio.h"

namespace modules {
namespace {

std::mutex& DeviceMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<plat::devio::Device>& DeviceSlot() {
  static std::unique_ptr<plat::devio::Device> d;
  return d;
}

// Under DeviceMutex().
plat::devio::Device* OpenDevice() {
  auto& d = DeviceSlot();
  // An open that yields null leaves the slot empty, so the next call tries again.
  if (!d) d = plat::devio::Device::Open(u"MOD1:");
  return d.get();
}

}  // namespace

bool ReadControl(modreq::ControlReply* reply) {
  std::memset(reply, 0, sizeof *reply);
  std::lock_guard lock(DeviceMutex());
  plat::devio::Device* d = OpenDevice();
  uint32_t n = 0;
  if (d && d->IoControl(modreq::kIoctlReadControl, nullptr, 0, reply, sizeof *reply, &n) &&
      n == sizeof *reply)
    return true;
  // A failed or short transfer may have filled part of the reply.
  std::memset(reply, 0, sizeof *reply);
  return false;
}

bool ReadNextTimedChange(uint64_t* inMs) {
  std::lock_guard lock(DeviceMutex());
  plat::devio::Device* d = OpenDevice();
  uint32_t n = 0;
  if (d && d->IoControl(modreq::kIoctlNextTimedChange, nullptr, 0, inMs, sizeof *inMs, &n) &&
      n == sizeof *inMs)
    return true;
  *inMs = UINT64_MAX;
  return false;
}

bool ReadRecords(modreq::RecordsReply* reply) {
  std::memset(reply, 0, sizeof *reply);
  std::lock_guard lock(DeviceMutex());
  plat::devio::Device* d = OpenDevice();
  uint32_t n = 0;
  if (d && d->IoControl(modreq::kIoctlReadRecords, nullptr, 0, reply, sizeof *reply, &n) &&
      n == sizeof *reply)
    return true;
  std::memset(reply, 0, sizeof *reply);
  return false;
}

bool Acknowledge(uint32_t what) {
  std::lock_guard lock(DeviceMutex());
  plat::devio::Device* d = OpenDevice();
  return d && d->IoControl(modreq::kIoctlAcknowledge, &what, sizeof what, nullptr, 0);
}

bool AppendJournal(const std::string& line) {
  std::lock_guard lock(DeviceMutex());
  plat::devio::Device* d = OpenDevice();
  // Longer lines are cut by bytes. The minimum is taken in size_t before narrowing, so a huge size
  // cannot wrap to a small one.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(line.size(), modreq::kJournalLineMax));
  return d && d->IoControl(modreq::kIoctlJournal, line.data(), n, nullptr, 0);
}

void CloseControl() {
  std::lock_guard lock(DeviceMutex());
  DeviceSlot().reset();
}

}  // namespace modules
