// The serial-number overlay of the accessory EEPROMs.
#include "sim/accessory_identity_model.h"

namespace sim {

// Repeats the part's pointer arithmetic on a private copy, because Read must know which addresses
// the part is about to deliver. The bytes themselves go on to the part unchanged.
bool AccessoryIdentityModel::Write(const uint8_t* data, size_t length) {
  {
    std::lock_guard lock(mutex_);
    if (length == 1) {
      pointer_ = static_cast<uint16_t>((pointer_ & 0x00FF) | ((data[0] & 0x0F) << 8));
    } else if (length >= 2) {
      const uint16_t addr = static_cast<uint16_t>(((data[0] << 8) | data[1]) & (kEepromSize - 1));
      const size_t pageBase = addr & ~(kEepromPageSize - 1);
      // Follows the page wrap: 4 data bytes written at 0x001E end at (30 + 4) % 32, so the pointer
      // becomes 2.
      pointer_ = static_cast<uint16_t>(pageBase + ((addr - pageBase + (length - 2)) % kEepromPageSize));
    }
  }
  return part_->Write(data, length);
}

bool AccessoryIdentityModel::Read(uint8_t* data, size_t length) {
  if (!part_->Read(data, length)) return false;
  uint32_t serial = 0;
  {
    // The serial is copied out in its own scope, so this lock is released before mutex_ is taken.
    HardwareState::Lock l(*state_);
    serial = state_->Data().modules.accessorySerial[slot_];
  }
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < length; ++i) {
    const uint16_t a = static_cast<uint16_t>((pointer_ + i) & (kEepromSize - 1));
    // Serial 0 leaves the part's own bytes visible. 0x12345678 shows as 78 56 34 12 at addresses 0
    // to 3, also when a read reaches them by wrapping past the array's end.
    if (serial != 0 && a < 4) data[i] = static_cast<uint8_t>(serial >> (8 * a));
  }
  pointer_ = static_cast<uint16_t>((pointer_ + length) & (kEepromSize - 1));
  return true;
}

}  // namespace sim
