// The directional antenna handle on bus 1 at 0x60: a small controller with
// an identifier, two buttons and a tilt-compensated compass
// (platform/devio/module_requests.h has the registers). It answers only while
// DirAntenna.Plugged is set; a button press stays pending until the button
// registers are read.
#pragma once

#include <memory>
#include <mutex>

#include "sim/hw_state.h"
#include "sim/i2c_device.h"

namespace sim {

class DirAntennaModel : public I2cDevice {
 public:
  explicit DirAntennaModel(std::shared_ptr<HardwareState> state) : state_(std::move(state)) {}
  bool Acknowledges(uint64_t atMicros) override;
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;

 private:
  std::shared_ptr<HardwareState> state_;
  std::mutex mutex_;
  uint8_t pointer_ = 0;
};

}  // namespace sim
