/*
 * Turns one temperature and voltage reading into the battery's low, warning and shutdown flags.
 * The state record carries the previous reading, gradient and time of crossing from call to call,
 * so the caller must hand back the same values each time. Below the critical voltage only the
 * elapsed time counts; above it the voltage and its averaged gradient decide.
 */
#include "firmware/battery_supervision.h"
#include "hwdriver/battery.h"
#include "hwdriver/ds1631.h"
#include "hwdriver/i2c.h"
#include "hwdriver/power_adc.h"
#include "modules/hwd_module.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/trace.h"

void ReadBatteryValues(float* temperature, float* voltage, float* capacity) {
  float t = 0.0f;
  const bool temperatureRead = DS1631_TempGet(sMainboardTemp.device, &t) == RC_OK;
  if (temperatureRead) *temperature = t;
  uint16_t raw = 0;
  const bool voltageRead = PMI_AdcDigitGet(BATTERY_ADC_CHANNEL, &raw) == RC_OK;
  if (voltageRead) {
    float v = 0.0f;
    PMI_ADCCalcVolt(raw, &v);
    *voltage = v * BATTERY_DIVIDER;
    plat::TraceCounter("battery voltage (V)", *voltage);
  }
  // Capacity is derived from both readings, so with either missing the old one stays.
  if (!temperatureRead || !voltageRead) return;
  uint16_t c = 0;
  if (GetBatteryState(*voltage, *temperature, &c) != RC_OK) return;
  *capacity = c;
  plat::TraceCounter("battery charge (%)", c);
}

void EvaluateBattery(const sBATTERY_LIMITS* limits, sBATTERY_STATE* state, bool reset) {
  // Saved before the new reading and the clearing below overwrite them.
  const float previousVoltage = state->rfVoltage;
  const float previousGradient = state->arfGradient[1];
  const bool previousBelow = state->bBelowCritical;
  ReadBatteryValues(&state->rfTemperature, &state->rfVoltage, &state->rfCapacity);
  const uint32_t now = plat::GetTickCount();
  state->ulEvaluationTime = now;
  state->bLowBattery = state->rfCapacity <= static_cast<float>(g_usLowBatLimit_running);

  // A reset still refreshes the readings, the time and the low flag; only the history and the
  // verdicts are cleared.
  if (reset) {
    state->bBelowCritical = false;
    state->ulSecondsBelow = 0;
    state->ulBelowSince = 0;
    state->ulGradientCount = 0;
    state->bWarning = false;
    state->bShutdownDue = false;
    for (float& g : state->arfGradient) g = 0.0f;
    return;
  }

  state->bBelowCritical = state->rfVoltage < limits->rfCriticalVoltage;
  if (state->bBelowCritical != previousBelow) {
    // Crossing the limit in either direction restarts the average, so samples from before the
    // crossing do not count.
    ResetAvgGradient(limits->ulAveraging);
    if (state->bBelowCritical) {
      state->ulBelowSince = now;
    } else {
      state->ulBelowSince = 0;
      state->ulSecondsBelow = 0;
    }
  }
  state->bWarning = false;
  state->bShutdownDue = false;
  state->ulGradientCount = 0;
  for (float& g : state->arfGradient) g = 0.0f;

  if (state->bBelowCritical) {
    // Whole seconds, rounded down: with a duration of 5, 4999 ms gives 4 and is not yet due, 5000
    // ms is.
    state->ulSecondsBelow = (now - state->ulBelowSince) / 1000;
    state->bShutdownDue = state->ulSecondsBelow >= limits->ulCriticalDuration;
    return;
  }
  const bool gradientValid = CalcAvgGradient(state->rfVoltage, &state->arfGradient[0], &state->arfGradient[1],
                                             &state->arfGradient[2], &state->ulGradientCount);
  // Two readings in a row must be low: with a limit of 14.0, 14.2 then 13.9 raises nothing, a
  // following 13.8 does.
  const bool voltageLow =
      state->rfVoltage < limits->rfWarningVoltage && previousVoltage < limits->rfWarningVoltage;
  const bool falling = gradientValid && state->arfGradient[1] < limits->rfGradientThreshold &&
                       previousGradient < limits->rfGradientThreshold;
  state->bWarning = voltageLow || falling;
}
