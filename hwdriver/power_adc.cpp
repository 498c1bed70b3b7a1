// The PMI channel and its ADC.
#include "hwdriver/power_adc.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/devio/devio.h"
#include "platform/devio/pmi_requests.h"

const char16_t* const g_apwstrADC_CHANNEL_NAMES[ADC_CHANNEL_COUNT] = {
    u"ADC_V_FREE1", u"ADC_V_FREE2", u"ADC_V_FREE3", u"ADC_V_FREE4", u"ADC_V_FREE5", u"ADC_V_MEAS1",
    u"ADC_V_MEAS2", u"ADC_V_MEAS3", u"ADC_V_BATT",  u"ADC_V_MEAS4", u"ADC_V_MEAS5", u"ADC_V_MEAS6",
    u"ADC_V_FREE6", u"ADC_V_FREE7", u"ADC_V_FREE8", u"ADC_V_FREE9"};

namespace {

struct PmiState {
  std::mutex mutex;
  std::shared_ptr<plat::devio::Device> device;
  // Atomic because PMI_GetLastError and the failure path of PMI_AdcDigitGet use it without holding
  // the mutex.
  std::atomic<uint16_t> lastError{0};
};

PmiState& PmiAdc() {
  static PmiState s;
  return s;
}

}  // namespace

eReturnCode PMI_Open() {
  PmiState& s = PmiAdc();
  std::lock_guard lock(s.mutex);
  if (s.device) return RC_OK;
  s.device = plat::devio::Device::Open(u"PMI1:");
  if (!s.device) {
    s.lastError = PMI_LASTERR_OPEN;
    return RC_DEVICE;
  }
  return RC_OK;
}

void PMI_Close() {
  std::lock_guard lock(PmiAdc().mutex);
  PmiAdc().device.reset();
  PmiAdc().lastError = 0;
}

uint16_t PMI_GetLastError() {
  return PmiAdc().lastError.load();
}

eReturnCode PMI_AdcDigitGet(uint16_t channel, uint16_t* raw) {
  if (channel >= ADC_CHANNEL_COUNT || !raw) return RC_ARGUMENT;
  std::shared_ptr<plat::devio::Device> dev;
  {
    std::lock_guard lock(PmiAdc().mutex);
    dev = PmiAdc().device;
  }
  const uint16_t select = static_cast<uint16_t>(1u << channel);
  uint16_t value = 0;
  if (!dev ||
      !dev->IoControl(plat::devio::pmi::kIoctlAdcRead, &select, sizeof select, &value, sizeof value)) {
    PmiAdc().lastError = PMI_LASTERR_ADC;
    return RC_DEVICE;
  }
  *raw = value;
  return RC_OK;
}

void PMI_ADCCalcVolt(uint16_t raw, float* volts) {
  // Full scale, raw 1023, comes out as 2.3 V.
  if (volts) *volts = static_cast<float>(raw) * 2.3f * 0.0009775171f;
}
