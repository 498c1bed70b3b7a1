// An accessory's EEPROM as the accessory slot presents it: the part itself,
// except that an accessory given a serial number (Accessory.CableSerial, ...)
// shows that number, little-endian, in bytes 0-3 of its identity block. So
// a scenario can exchange a cable for another without rewriting the image.
#pragma once

#include <memory>
#include <mutex>

#include "sim/eeprom_model.h"

namespace sim {

class AccessoryIdentityModel : public I2cDevice {
 public:
  AccessoryIdentityModel(std::shared_ptr<HardwareState> state, std::shared_ptr<EepromModel> part, int slot)
      : state_(std::move(state)), part_(std::move(part)), slot_(slot) {}
  bool Acknowledges(uint64_t atMicros) override { return part_->Acknowledges(atMicros); }
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  void Stop(uint64_t atMicros) override { part_->Stop(atMicros); }

 private:
  std::shared_ptr<HardwareState> state_;
  std::shared_ptr<EepromModel> part_;
  int slot_;
  std::mutex mutex_;
  uint16_t pointer_ = 0;  // follows the part's address pointer
};

}  // namespace sim
