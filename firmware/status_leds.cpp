/*
 * Drives the LEDs by storing a level in each pin's descriptor and handing it to GPIODEF_PinSet;
 * blinking sleeps in the calling thread.
 */
#include "firmware/status_leds.h"

#include "common/global_parameters.h"
#include "hwdriver/gpio.h"
#include "platform/kernel/clock.h"

void SetStatusLeds(uint32_t red, uint32_t green) {
  if (!g_bNEW_LED_STATUS) return;
  sLED_SR.value = red;
  GPIODEF_PinSet(&sLED_SR);
  sLED_SG.value = green;
  GPIODEF_PinSet(&sLED_SG);
}

void BlinkStatusLeds(uint32_t count, uint32_t repeats, uint32_t pauseMs, uint32_t halfPeriodMs) {
  if (!g_bNEW_LED_STATUS) return;
  for (uint32_t r = 0; r < repeats; ++r) {
    // A count of 0 gives no pulse, yet each repeat still sleeps pauseMs.
    for (uint32_t p = 0; p < count; ++p) {
      SetStatusLeds(1, 1);
      plat::Sleep(halfPeriodMs);
      SetStatusLeds(0, 1);
      plat::Sleep(halfPeriodMs);
    }
    plat::Sleep(pauseMs);
  }
}
