// The process's device backend and the system-side device handle.
#include "platform/devio/devio.h"

#include <mutex>

#include "platform/kernel/error.h"

namespace plat::devio {
namespace {

struct BackendSlot {
  std::mutex mutex;
  std::shared_ptr<Backend> backend;
  std::function<std::shared_ptr<Backend>()> factory;
  bool factoryTried = false;
};

BackendSlot& Slot() {
  static BackendSlot slot;
  return slot;
}

}  // namespace

void SetBackend(std::shared_ptr<Backend> backend) {
  BackendSlot& s = Slot();
  std::lock_guard lock(s.mutex);
  s.backend = std::move(backend);
  // An explicit choice (also nullptr) wins over the factory from now on.
  s.factoryTried = true;
}

std::shared_ptr<Backend> CurrentBackend() {
  BackendSlot& s = Slot();
  std::lock_guard lock(s.mutex);
  if (!s.backend && !s.factoryTried && s.factory) {
    // The factory runs once; a factory that cannot build a backend (no device
    // root yet, broken hardware state) leaves every Open failing, as a missing
    // driver would, instead of retrying on every call.
    s.factoryTried = true;
    s.backend = s.factory();
  }
  return s.backend;
}

void SetBackendFactory(std::function<std::shared_ptr<Backend>()> factory) {
  BackendSlot& s = Slot();
  std::lock_guard lock(s.mutex);
  s.factory = std::move(factory);
  s.factoryTried = false;
}

std::unique_ptr<Device> Device::Open(WStringView name) {
  std::shared_ptr<Backend> backend = CurrentBackend();
  if (!backend) {
    SetLastError(err::kFileNotFound);
    return nullptr;
  }
  std::unique_ptr<Channel> channel = backend->Open(name);
  if (!channel) {
    if (GetLastError() == err::kSuccess) SetLastError(err::kFileNotFound);
    return nullptr;
  }
  return std::make_unique<Device>(std::move(channel));
}

bool Device::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                       uint32_t* bytesReturned) {
  uint32_t ignored = 0;
  if (!channel_) {
    SetLastError(err::kInvalidHandle);
    return false;
  }
  return channel_->IoControl(code, in, inSize, out, outSize, bytesReturned ? bytesReturned : &ignored);
}

bool Device::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  uint32_t ignored = 0;
  if (!channel_) {
    SetLastError(err::kInvalidHandle);
    return false;
  }
  return channel_->Read(buffer, size, bytesRead ? bytesRead : &ignored);
}

bool Device::Write(const void* buffer, uint32_t size, uint32_t* bytesWritten) {
  uint32_t ignored = 0;
  if (!channel_) {
    SetLastError(err::kInvalidHandle);
    return false;
  }
  return channel_->Write(buffer, size, bytesWritten ? bytesWritten : &ignored);
}

void KeyEvent(uint8_t virtualKey, uint32_t flags) {
  if (std::shared_ptr<Backend> backend = CurrentBackend()) backend->KeyEvent(virtualKey, flags);
}

}  // namespace plat::devio
