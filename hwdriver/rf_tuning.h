// The arithmetic of the RF board's tuning: the LO plan of the bands, the
// integer-N division of the revision 0/1 board, the fractional-N division of
// revision 2 and later (160 MHz reference), the reference synthesiser and the
// attenuator codes. Pure functions: the driver (rf_board.cpp) sends the words.
#pragma once

#include <cstdint>

#include "common/return_code.h"

constexpr double kRF_FIXED_LO_HZ = 5.366e9;  // bands 0 and 1
constexpr double kRF_BAND2_LO_OFFSET_HZ = 5.32e9;
constexpr double kRF_BAND3_LO_OFFSET_HZ = 2.36e9;
constexpr double kRF_FRAC_REFERENCE_HZ = 160e6;

// LO for frequency f in band 0-3 (bands outside 0-3 use the fixed LO).
double RF_LoForBand(uint8_t band, double frequencyHz);
// Tuned frequency that an LO gives in a band (inverse of the LO plan).
double RF_TunedForBand(uint8_t band, double loHz);

struct sRF_INTEGER_N_PLAN {
  uint16_t usN = 0, usA = 0, usB = 0;
  uint32_t ulWord = 0;  // PLL 1 register 3 (0-based)
};
// N = LO x 5e-7 (2 MHz steps), B = N / 32, A = N mod 32, merged into the
// template word. 404 when B < 3, A > 32 or B < A.
eReturnCode RF_PlanIntegerN(double loHz, uint32_t templateWord, sRF_INTEGER_N_PLAN* plan);

struct sRF_FRACTIONAL_N_PLAN {
  uint32_t ulNint = 0;
  uint32_t ulFrac = 0;        // 24-bit fraction (16 significant bits << 8)
  bool bNearInteger = false;  // the LO lies within 100 kHz of a multiple of 160 MHz
  double dLoHz = 0;           // the LO the words really give
  uint32_t ulWord2 = 0;       // integer part
  uint32_t ulWord3 = 0;       // fraction (not sent when near-integer)
  uint32_t ulVcoIndex = 0;
  uint32_t ulWord8 = 0;  // VCO band
};
// 404 when Nint lies outside 20-65531.
eReturnCode RF_PlanFractionalN(double loHz, sRF_FRACTIONAL_N_PLAN* plan);

// The integer-mode bit of PLL 1 word 5 (revision 2 and later).
constexpr uint32_t kRF_INTEGER_MODE_BIT = 0x2000;

// Reference synthesiser divider: N = (f + 0.5) / step, step 100 kHz
// (revision <= 1) or 3.2 MHz; 404 outside 1-8191.
eReturnCode RF_PlanRefSynth(double frequencyHz, uint8_t revision, uint16_t* n);

// Attenuator code of a path: (dB + 5e-7) x 2, negative giving 0, 6 bits.
uint8_t RF_AttenuatorCode(double dB);
// A step attenuator spans 0-31.5 dB; the driver limits a path to that span
// before coding, so asking for more never wraps into less attenuation.
constexpr double kRF_ATTENUATOR_MAX_DB = 31.5;
