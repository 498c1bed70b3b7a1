// Device channels: the narrow seam between the system's drivers and the
// devices behind them. The system opens a channel by name ("I2C2:", "FPG1:",
// "DDC1:", "GIO1:", "PMI1:", "SPI1:", "PWM1:", "ROT1:", "DSK1:") and drives it
// with I/O-control requests whose codes and buffer layouts the drivers fix.
// A Backend supplies the channels; the virtual instrument (sim/) implements
// it, and the system's code never sees which backend it talks to.
//
// Channels are shared: a channel opened by the shell and kept open can be
// opened by the firmware too; backends accept opens from both programs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/text/text.h"

namespace plat::devio {

// One open channel. Implementations must be safe to call from several threads.
class Channel {
 public:
  virtual ~Channel() = default;
  // Returns false (and sets the platform's last error) on failure.
  virtual bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* bytesReturned) = 0;
  virtual bool Read(void* /*buffer*/, uint32_t /*size*/, uint32_t* /*bytesRead*/) { return false; }
  virtual bool Write(const void* /*buffer*/, uint32_t /*size*/, uint32_t* /*bytesWritten*/) { return false; }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // nullptr (last error err::kFileNotFound) when no device has that name.
  virtual std::unique_ptr<Channel> Open(WStringView name) = 0;
  // A key event injected by the system (virtual key, flags as KeyEvent below).
  virtual void KeyEvent(uint8_t /*virtualKey*/, uint32_t /*flags*/) {}
};

// The backend of this process. Programs get theirs from the factory that the
// "OS image" installs at start (see SetBackendFactory); tests install one
// directly. Setting nullptr removes it (every Open then fails).
void SetBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> CurrentBackend();
// A factory consulted on first use when no backend is set.
void SetBackendFactory(std::function<std::shared_ptr<Backend>()> factory);

// The system's side: an open device handle (CreateFile on a device name).
class Device {
 public:
  static std::unique_ptr<Device> Open(WStringView name);  // nullptr: invalid handle
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* bytesReturned = nullptr);
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);
  bool Write(const void* buffer, uint32_t size, uint32_t* bytesWritten);
  explicit Device(std::unique_ptr<Channel> c) : channel_(std::move(c)) {}

 private:
  std::unique_ptr<Channel> channel_;
};

// Keyboard event injection (the instrument's keybd_event).
constexpr uint32_t kKeyEventKeyUp = 0x0002;
constexpr uint32_t kKeyEventSilent = 0x0004;
constexpr uint8_t kVirtualKeyPowerOff = 0xDF;  // switches the instrument off
void KeyEvent(uint8_t virtualKey, uint32_t flags);

}  // namespace plat::devio
