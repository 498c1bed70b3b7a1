// Registers of the directional antenna handle.
#include "sim/dir_antenna_model.h"

#include <cmath>

#include "platform/devio/module_requests.h"

namespace sim {
namespace {

uint16_t Tenths(float deg, bool wrap) {
  if (wrap) {
    deg = std::fmod(deg, 360.0f);
    if (deg < 0) deg += 360.0f;
    // The modulo catches rounding up to a full circle: 359.97 becomes 3600 and then 0. A heading
    // of -10 was shifted to 350 above and gives 3500.
    return static_cast<uint16_t>(std::lround(deg * 10.0f) % 3600);
  }
  // Negative angles keep their two's complement bits: -12.5 becomes -125, sent as 0xFF83.
  return static_cast<uint16_t>(static_cast<int16_t>(std::lround(deg * 10.0f)));
}

}  // namespace

bool DirAntennaModel::Acknowledges(uint64_t) {
  HardwareState::Lock l(*state_);
  return state_->Data().modules.dirAntenna.plugged != 0;
}

bool DirAntennaModel::Write(const uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  // Only the first byte counts, as the register where the next Read starts. An empty write keeps
  // the pointer.
  if (length > 0) pointer_ = data[0];
  return true;  // the registers are read-only
}

bool DirAntennaModel::Read(uint8_t* data, size_t length) {
  using namespace modreq;
  std::lock_guard lock(mutex_);
  // Held to the end, after mutex_, so that the presses cleared below are those reported and no
  // press set in between is lost.
  HardwareState::Lock l(*state_);
  DirAntennaInputs& a = state_->Data().modules.dirAntenna;
  // The registers are built anew for each read from one locked view of the inputs, so the high and
  // low byte of an angle match within a read.
  uint8_t regs[kRegCount];
  const uint16_t heading = Tenths(a.headingDeg, true);
  const uint16_t pitch = Tenths(a.pitchDeg, false);
  const uint16_t roll = Tenths(a.rollDeg, false);
  regs[kRegId] = a.id[0];
  regs[kRegId + 1] = a.id[1];
  regs[kRegButtonCount] = 2;
  // Bit 0 of the pending presses goes to the first button register, bit 1 to the second.
  regs[kRegButtons] = a.pendingButtons & 1;
  regs[kRegButtons + 1] = (a.pendingButtons >> 1) & 1;
  regs[kRegHeading] = static_cast<uint8_t>(heading >> 8);
  regs[kRegHeading + 1] = static_cast<uint8_t>(heading);
  regs[kRegPitch] = static_cast<uint8_t>(pitch >> 8);
  regs[kRegPitch + 1] = static_cast<uint8_t>(pitch);
  regs[kRegRoll] = static_cast<uint8_t>(roll >> 8);
  regs[kRegRoll + 1] = static_cast<uint8_t>(roll);
  // Touching either button register is enough to clear both presses after the loop. Reads that
  // miss them leave the presses pending.
  bool buttonsRead = false;
  for (size_t i = 0; i < length; ++i) {
    // The register number wraps at 8 bits, so 0xFF is followed by 0. Numbers from kRegCount on
    // read as 0.
    const uint8_t r = static_cast<uint8_t>(pointer_ + i);
    if (r == kRegButtons || r == kRegButtons + 1) buttonsRead = true;
    data[i] = r < kRegCount ? regs[r] : 0;
  }
  pointer_ = static_cast<uint8_t>(pointer_ + length);
  // Reading the button registers reports the presses once.
  if (buttonsRead) a.pendingButtons = 0;
  return true;
}

}  // namespace sim
