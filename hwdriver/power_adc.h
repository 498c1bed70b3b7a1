// The power-management interface "PMI1:" and its 16-channel 10-bit ADC.
#pragma once

#include <cstdint>

#include "common/return_code.h"

constexpr uint16_t PMI_LASTERR_OPEN = 1;
constexpr uint16_t PMI_LASTERR_ADC = 2;

constexpr int ADC_CHANNEL_COUNT = 16;
constexpr uint16_t ADC_V_BATT = 8;
constexpr uint16_t ADC_V_MEAS6 = 11;  // lithium backup battery test
// "ADC_V_FREE1" ... "ADC_V_FREE9" by channel index.
extern const char16_t* const g_apwstrADC_CHANNEL_NAMES[ADC_CHANNEL_COUNT];

// Opens "PMI1:" (408, last error 1).
eReturnCode PMI_Open();
void PMI_Close();
uint16_t PMI_GetLastError();

// Raw value 0-1023 of channel 0-15. 404 for a channel out of range; 408 on a
// failed request (last error 2).
eReturnCode PMI_AdcDigitGet(uint16_t channel, uint16_t* raw);
// volts = raw x 2.3 x 0.0009775171 (single precision).
void PMI_ADCCalcVolt(uint16_t raw, float* volts);
