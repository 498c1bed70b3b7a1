// The two status LEDs as the firmware drives them at start and end. Nothing
// is written unless g_bNEW_LED_STATUS is set.
#pragma once

#include <cstdint>

// Sets sLED_SR and then sLED_SG.
void SetStatusLeds(uint32_t red, uint32_t green);
// repeats x (count pulses of on/on for halfPeriodMs then off/on for
// halfPeriodMs, then a pause of pauseMs).
void BlinkStatusLeds(uint32_t count, uint32_t repeats, uint32_t pauseMs, uint32_t halfPeriodMs);
