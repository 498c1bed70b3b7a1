// The RF board on I2C bus 3: revision detection, PLL register lists over SPI
// with the chip selects of the select expander, band switch, step
// attenuators with the 20-dB pad, tuning, lock status and initialisation.
// Used by the start-up thread only; no lock.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/i2c.h"

// The board's devices (bus 3).
constexpr tsI2C_DEVICES kRF_TEMP_SENSOR = {3, 0x48};
constexpr tsI2C_DEVICES kRF_DAC = {3, 0x10};
constexpr tsI2C_DEVICES kRF_EXP_PATH_A = {3, 0x20};  // bits 0-1 band switch A, 2-7 attenuator A
constexpr tsI2C_DEVICES kRF_EXP_PATH_B = {3, 0x21};  // bits 0-1 band switch B, 2-7 attenuator B
constexpr tsI2C_DEVICES kRF_EXP_RELAY = {3, 0x22};   // bits 0-1 pad relay coil, 4-7 revision
constexpr tsI2C_DEVICES kRF_EXP_SELECT = {3, 0x23};  // bits 0-3 chip selects (low active), 4-7 locks
constexpr tsI2C_DEVICES kRF_EXP_AUX = {3, 0x24};     // rev >= 2: bit 0 fifth select, 1-2 locks, 7 aux power

constexpr uint8_t kRF_SWITCH_NONE = 4;  // no band switch position set yet

struct sRF_PARAMETERS {
  uint8_t ucBand;
  float fAttenuation;     // dB
  float afCorrection[3];  // bands 1, 2, 3 (dB)
  uint16_t usDac;
  double dFrequency;  // Hz
  double dReference;  // reference synthesiser, Hz
};

struct sRF_STATE {
  uint8_t ucBand = 0;
  float fAttenuation = 0;
  uint8_t ucPad = 0;  // 0 or 20 dB
  float fAttA = 0, fAttB = 0;
  float afCorrection[3] = {};
  uint16_t usDac = 0;
  double dFrequency = 0;  // tuned
  double dLo = 0;
  bool bAuxPllOn = false;
};

extern sRF_STATE g_sRF;
extern uint8_t g_ucRF_SwitchState;  // band switch position actually set
extern uint8_t g_ucRF_Revision;     // read at initialisation
extern const sRF_PARAMETERS g_sRF_INITIAL_SETTINGS;

eReturnCode RF_Init();
eReturnCode RF_BandSet(uint8_t band);
eReturnCode RF_BandGet(uint8_t* band);
eReturnCode RF_AttenuationSet(float dB);
eReturnCode RF_FrequencySet(double hz);
eReturnCode RF_FrequencyGet(double* hz);
eReturnCode RF_PllStatesGet(uint8_t* bits);
eReturnCode RF_PllTableWrite(uint8_t pll);
eReturnCode RF_PllRegisterWrite(uint8_t pll, uint8_t index, uint32_t word);
eReturnCode RF_RefSynthSet(double hz);
eReturnCode RF_AuxPllPower(bool on);
eReturnCode RF_PllLoadAll();
eReturnCode RF_SetDefaults();
eReturnCode RF_SetParameters(const sRF_PARAMETERS& block);
