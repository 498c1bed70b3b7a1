// The rotary encoder's configuration and the PWM channel.
#include "hwdriver/rotary_pwm.h"

#include <memory>
#include <mutex>

#include "platform/devio/devio.h"
#include "platform/devio/rot_requests.h"

namespace {
// Guards g_pwm, so an open and a close from two threads cannot overlap.
std::mutex g_pwmMutex;
std::unique_ptr<plat::devio::Device> g_pwm;
}  // namespace

eReturnCode ROT_Configure() {
  // rot owns the device for this call alone, so both return paths close it.
  std::unique_ptr<plat::devio::Device> rot = plat::devio::Device::Open(u"ROT1:");
  if (!rot) return RC_DEVICE;
  plat::devio::rot::ConfigureRequest req{};
  req.configuration = 180;
  uint8_t reply[plat::devio::rot::kReplySize] = {};
  rot->IoControl(plat::devio::rot::kIoctlConfigure, &req, sizeof req, reply, sizeof reply);
  return RC_OK;
}

eReturnCode PWM_Open() {
  std::lock_guard lock(g_pwmMutex);
  // A repeated open keeps the device already held; nothing counts the opens, so one PWM_Close ends
  // them all.
  if (g_pwm) return RC_OK;
  g_pwm = plat::devio::Device::Open(u"PWM1:");
  return g_pwm ? RC_OK : RC_DEVICE;
}

void PWM_Close() {
  std::lock_guard lock(g_pwmMutex);
  g_pwm.reset();
}
