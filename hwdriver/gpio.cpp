// GPIO pin table and pin operations on "GIO1:".
#include "hwdriver/gpio.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/devio/devio.h"
#include "platform/devio/gpio_requests.h"

namespace gpio = plat::devio::gpio;

// Columns follow sGPIO_PIN_DEF: port, pin, direction, mode, reserved, value, name. A direction
// above 1 is a mask: 0x1FC0 of ROT_DATA covers bits 6 to 12.
sGPIO_PIN_DEF g_asGPIO_PINS[GPIO_PIN_COUNT] = {
    {3, 2, 0, 4, 0, 0, u"PLL_1_LOCKED"}, {3, 23, 1, 4, 0, 0, u"LC_ENA"},
    {3, 28, 0, 4, 0, 0, u"GPS_DETECT"},  {1, 6, 1, 4, 0, 0, u"GPS_PWR_CTL"},
    {2, 25, 1, 4, 0, 0, u"GPS_PWR"},     {1, 1, 1, 4, 0, 0, u"PRB_MUX0"},
    {1, 2, 1, 4, 0, 0, u"PRB_MUX1"},     {1, 3, 1, 4, 0, 0, u"PRB_MUX2"},
    {2, 24, 0, 4, 0, 0, u"PRB_CTL0"},    {1, 25, 1, 4, 1, 1, u"LED_SR"},
    {1, 26, 1, 4, 0, 0, u"LED_SG"},      {3, 30, 0, 4, 0, 0, u"ROT_INT"},
    {2, 16, 1, 4, 0, 0, u"ROT_IQUIT"},   {3, 0, 0x1FC0, 6, 0, 0, u"ROT_DATA"},
    {1, 0, 0, 4, 0, 0, u"RES_GPIO0"},    {2, 21, 0, 4, 0, 0, u"RES_GPIO1"},
    {2, 26, 0, 4, 0, 0, u"RES_GPIO2"},   {3, 27, 1, 4, 0, 0, u"PWR_HOLD"},
    {2, 20, 0, 4, 0, 0, u"PWR_OFF"},     {1, 3, 0, 4, 0, 0, u"PWR_EXT"},
    {3, 31, 1, 4, 0, 0, u"LI_TEST"},     {3, 0, 0xFE000, 14, 0, 0, u"HW_BITFIELD"},
};
// Bound by position: a row inserted above index 9 or 10 would silently move these references to
// other pins.
sGPIO_PIN_DEF& sLED_SR = g_asGPIO_PINS[9];
sGPIO_PIN_DEF& sLED_SG = g_asGPIO_PINS[10];

namespace {

// The mutex guards device; lastError is atomic so that GPIO_GetLastError can read it without the
// lock.
struct GpioState {
  std::mutex mutex;
  std::shared_ptr<plat::devio::Device> device;
  std::atomic<uint16_t> lastError{0};
};

GpioState& GpioLines() {
  static GpioState s;
  return s;
}

std::shared_ptr<plat::devio::Device> Device() {
  std::lock_guard lock(GpioLines().mutex);
  return GpioLines().device;
}

// Ports count from 1 and banks from 0: LED_SR with port 1, pin 25 becomes bank 0, pin 25. The
// range test comes first because port 0 would wrap around in the subtraction. Direction and mode
// are not part of the request.
bool MakeRequest(const sGPIO_PIN_DEF* pin, gpio::PinRequest* req) {
  if (pin->port < 1 || pin->port > gpio::kBanks || pin->pin > 31) return false;
  *req = gpio::PinRequest{};
  req->bank = pin->port - 1;
  req->pin = pin->pin;
  return true;
}

}  // namespace

sGPIO_PIN_DEF* GPIODEF_Find(plat::WStringView name) {
  for (sGPIO_PIN_DEF& p : g_asGPIO_PINS)
    if (plat::FieldView(p.name) == name) return &p;
  return nullptr;
}

eReturnCode GPIO_Open() {
  GpioState& s = GpioLines();
  std::lock_guard lock(s.mutex);
  if (!s.device) {
    std::unique_ptr<plat::devio::Device> dev = plat::devio::Device::Open(u"GIO1:");
    if (!dev) {
      s.lastError = GPIO_LASTERR_OPEN;
      return RC_DEVICE;
    }
    s.device = std::move(dev);
  }
  gpio::Reply reply{};
  if (!s.device->IoControl(gpio::kIoctlInitialise, nullptr, 0, &reply, sizeof reply)) {
    s.lastError = GPIO_LASTERR_INIT;
    return RC_DEVICE;
  }
  return RC_OK;
}

void GPIO_Close() {
  std::lock_guard lock(GpioLines().mutex);
  GpioLines().device.reset();
  GpioLines().lastError = 0;
}

uint16_t GPIO_GetLastError() {
  return GpioLines().lastError.load();
}

// The caller sets pin->value first. A failure here shows only in the return code;
// GPIO_GetLastError covers just opening and initialising.
eReturnCode GPIODEF_PinSet(sGPIO_PIN_DEF* pin) {
  if (!pin) return RC_ARGUMENT;
  gpio::PinRequest req;
  if (!MakeRequest(pin, &req)) return RC_ARGUMENT;
  req.value = pin->value;
  std::shared_ptr<plat::devio::Device> dev = Device();
  if (!dev || !dev->IoControl(gpio::kIoctlSetPin, &req, sizeof req, nullptr, 0)) return RC_DEVICE;
  return RC_OK;
}

eReturnCode GPIODEF_PinGet(sGPIO_PIN_DEF* pin) {
  if (!pin) return RC_ARGUMENT;
  gpio::PinRequest req;
  if (!MakeRequest(pin, &req)) return RC_ARGUMENT;
  gpio::Reply reply{};
  std::shared_ptr<plat::devio::Device> dev = Device();
  if (!dev || !dev->IoControl(gpio::kIoctlGetPin, &req, sizeof req, &reply, sizeof reply)) return RC_DEVICE;
  pin->value = reply.level;
  return RC_OK;
}
