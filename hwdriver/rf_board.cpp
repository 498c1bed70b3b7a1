/*
 * Controls the RF board by writing expander bits over I2C and PLL words over SPI, and remembers in
 * g_sRF what was set. RF_Init must come first: it reads the revision, which picks the PLL set,
 * then sets defaults, loads the PLL lists and applies the initial settings. PLL words go through
 * RF_PllRegisterWrite or RF_PllTableWrite, which select the chip, send, and record the word in a
 * shadow that RF_FrequencySet later compares against. Tuning and attenuation both depend on the
 * current band, so the band is set before them. A failed transfer ends the sequence, and writes
 * already made stay in effect.
 */
#include "hwdriver/rf_board.h"

#include <algorithm>

#include "hwdriver/dac.h"
#include "hwdriver/ds1631.h"
#include "hwdriver/io_expander.h"
#include "hwdriver/rf_pll_lists.h"
#include "hwdriver/rf_tuning.h"
#include "hwdriver/spi.h"
#include "platform/kernel/clock.h"

sRF_STATE g_sRF;
uint8_t g_ucRF_SwitchState = kRF_SWITCH_NONE;
uint8_t g_ucRF_Revision = 0;
const sRF_PARAMETERS g_sRF_INITIAL_SETTINGS = {2, 50.0f, {0, 0, 0}, 512, 1e9, 160e6};

namespace {

// Points at the revision 0/1 set until RF_Init has read the real revision.
sRF_PLL_SET* g_psPlls = &RF_PllSetForRevision(0);
uint8_t g_ucSelected = 0;  // PLL whose chip select is active, 0 = none

constexpr uint32_t kRelayPulseMs = 41;

bool IsNewBoard() {
  return g_ucRF_Revision >= 2;
}

// Band switch codes of path A and path B per band.
constexpr uint8_t kSwitchA[4] = {0, 1, 2, 2};
// Read as pairs with kSwitchA, the four bands give 0/0, 1/1, 2/1 and 2/2. RF_BandGet relies on
// these pairs being distinct.
constexpr uint8_t kSwitchB[4] = {0, 1, 1, 2};

// Leaves the calling function with the first error code; nothing is rolled back. The do-while form
// makes it one statement, so it can follow an if without braces.
#define RF_TRY(expr)                \
  do {                              \
    const eReturnCode rc_ = (expr); \
    if (rc_ != RC_OK) return rc_;   \
  } while (0)

// Writes a chip-select code. The line that goes inactive is written first,
// so two chips are never selected at once between the two expander writes.
eReturnCode WriteSelectCode(uint8_t code) {
  const uint8_t low = code & 0x0F;
  if (!IsNewBoard()) return IOEXP_OutputSet(kRF_EXP_SELECT, 0x0F, 0, low);
  const uint8_t fifth = (code >> 4) & 1;
  // Selects are low active, so a high fifth line means PLL 5 is being released and the auxiliary
  // expander goes first. For code 15 (PLL 5) the fifth line is low, so the other four are raised
  // before it drops.
  if (fifth) {
    RF_TRY(IOEXP_OutputSet(kRF_EXP_AUX, 0x01, 0, fifth));
    return IOEXP_OutputSet(kRF_EXP_SELECT, 0x0F, 0, low);
  }
  RF_TRY(IOEXP_OutputSet(kRF_EXP_SELECT, 0x0F, 0, low));
  return IOEXP_OutputSet(kRF_EXP_AUX, 0x01, 0, fifth);
}

// The chip stays selected after its transfer, so repeated writes to one PLL cost no expander
// traffic. g_ucSelected changes only once the whole code has been written.
eReturnCode Select(uint8_t pll) {
  if (pll == g_ucSelected) return RC_OK;
  RF_TRY(WriteSelectCode(g_psPlls->aucSelect[pll]));
  g_ucSelected = pll;
  return RC_OK;
}

eReturnCode SendWord(uint8_t width, uint32_t word) {
  if (width == 24) return SPI_Write24(word);
  if (width == 32) return SPI_Write32(word);
  return RC_ARGUMENT;
}

// Tells RF_BandSet whether path B switches before path A. That holds for moves to a higher band
// and for 3 to 2; other moves, such as 3 to 0, switch A first.
bool BIsFirst(uint8_t from, uint8_t to) {
  return (from == 0 && to >= 1) || (from == 1 && to >= 2) || (from == 2 && to == 3) || (from == 3 && to == 2);
}

}  // namespace

// The arguments are checked before the chip is selected, so a rejected call touches no hardware.
// The shadow is updated after the word has gone out, and a failed send leaves the previous value
// there.
eReturnCode RF_PllRegisterWrite(uint8_t pll, uint8_t index, uint32_t word) {
  if (pll < 1 || pll > g_psPlls->ucPllCount) return RC_DEVICE;
  sRF_PLL_LIST& list = g_psPlls->asPll[pll - 1];
  if (index >= list.ucCount || list.pulShadow == nullptr) return RC_ARGUMENT;
  if (list.ucWidth != 24 && list.ucWidth != 32) return RC_ARGUMENT;
  RF_TRY(Select(pll));
  RF_TRY(SendWord(list.ucWidth, word));
  list.pulShadow[index] = word;
  return RC_OK;
}

eReturnCode RF_PllTableWrite(uint8_t pll) {
  if (pll < 1 || pll > g_psPlls->ucPllCount) return RC_DEVICE;
  sRF_PLL_LIST& list = g_psPlls->asPll[pll - 1];
  if (list.ucCount == 0 || list.pulTemplate == nullptr || list.pulShadow == nullptr) return RC_ARGUMENT;
  if (list.ucWidth != 24 && list.ucWidth != 32) return RC_ARGUMENT;
  RF_TRY(Select(pll));
  // Words go out in list order. If one fails, the shadow already holds the new words sent before
  // it and keeps its old values from there on.
  for (uint8_t i = 0; i < list.ucCount; ++i) {
    RF_TRY(SendWord(list.ucWidth, list.pulTemplate[i]));
    list.pulShadow[i] = list.pulTemplate[i];
  }
  return RC_OK;
}

eReturnCode RF_BandSet(uint8_t band) {
  if (band > 3) return RC_ARGUMENT;
  if (band == g_ucRF_SwitchState) {
    g_sRF.ucBand = band;
    return RC_OK;
  }
  const uint8_t from = g_ucRF_SwitchState;
  // Coming from kRF_SWITCH_NONE, the band is recorded without an expander write. During RF_Init
  // this happens for band 0, and the following change to the initial band 2 writes B = 1, then A =
  // 2.
  if (from <= 3) {
    const bool bFirst = BIsFirst(from, band);
    if (bFirst) RF_TRY(IOEXP_OutputSet(kRF_EXP_PATH_B, 0x03, 0, kSwitchB[band]));
    RF_TRY(IOEXP_OutputSet(kRF_EXP_PATH_A, 0x03, 0, kSwitchA[band]));
    if (!bFirst) RF_TRY(IOEXP_OutputSet(kRF_EXP_PATH_B, 0x03, 0, kSwitchB[band]));
  }
  g_ucRF_SwitchState = band;
  g_sRF.ucBand = band;
  return RC_OK;
}

eReturnCode RF_BandGet(uint8_t* band) {
  uint8_t a = 0, b = 0;
  RF_TRY(IOEXP_InputGet(kRF_EXP_PATH_A, 0x03, 0, &a));
  RF_TRY(IOEXP_InputGet(kRF_EXP_PATH_B, 0x03, 0, &b));
  *band = 4;
  // Compares the pin levels with the code pairs, not with the remembered band: 2 on A and 1 on B
  // is band 2. A pair that matches no band leaves the result at 4.
  for (uint8_t i = 0; i < 4; ++i) {
    if (kSwitchA[i] == a && kSwitchB[i] == b) *band = i;
  }
  return RC_OK;
}

// Splits the attenuation between the 20 dB pad and the step attenuator of the active path, with
// that band's correction added. In band 2 with zero correction, 50 dB gives the pad plus 30 dB on
// path B, code 60.
eReturnCode RF_AttenuationSet(float x) {
  uint8_t pad = x >= 20 ? 20 : 0;
  // A path the band does not use stays at full attenuation, code 63.
  double a = kRF_ATTENUATOR_MAX_DB, b = kRF_ATTENUATOR_MAX_DB;
  switch (g_sRF.ucBand) {
    case 1:
      a = x - pad + g_sRF.afCorrection[0];
      break;
    case 2:
      b = x - pad + g_sRF.afCorrection[1];
      break;
    case 3:
      b = x - pad + g_sRF.afCorrection[2];
      break;
    // Band 0 uses neither path: the request is ignored, both paths stay at 31.5 dB behind the pad,
    // and 50 dB is recorded.
    default:
      pad = 20;
      x = 50;
      break;
  }
  // A correction can push the sum below 0 or above the attenuator's span.
  a = std::clamp(a, 0.0, kRF_ATTENUATOR_MAX_DB);
  b = std::clamp(b, 0.0, kRF_ATTENUATOR_MAX_DB);
  const uint8_t relay = pad == 20 ? 1 : 2;
  const uint8_t codeA = RF_AttenuatorCode(a), codeB = RF_AttenuatorCode(b);
  if (pad != g_sRF.ucPad) {
    // The pad relay latches on a pulse of its set or reset coil.
    RF_TRY(IOEXP_OutputSet(kRF_EXP_RELAY, 0x03, 0, relay));
    plat::Sleep(kRelayPulseMs);
    RF_TRY(IOEXP_OutputSet(kRF_EXP_RELAY, 0x03, 0, 0));
  }
  RF_TRY(IOEXP_OutputSet(kRF_EXP_PATH_A, 0xFC, 2, codeA));
  RF_TRY(IOEXP_OutputSet(kRF_EXP_PATH_B, 0xFC, 2, codeB));
  // Recorded after all writes succeeded. If one failed, ucPad still holds the old pad, so the next
  // call for the new pad pulses the relay again.
  g_sRF.fAttenuation = x;
  g_sRF.ucPad = pad;
  g_sRF.fAttA = codeA * 0.5f;
  g_sRF.fAttB = codeB * 0.5f;
  return RC_OK;
}

// Uses the band in g_sRF to find the LO, so RF_BandSet has to run first. In bands 0 and 1 the LO
// is fixed, f has no influence, and the recorded frequency is the LO itself.
eReturnCode RF_FrequencySet(double f) {
  const double lo = RF_LoForBand(g_sRF.ucBand, f);
  const sRF_PLL_LIST& pll1 = g_psPlls->asPll[0];
  if (!IsNewBoard()) {
    sRF_INTEGER_N_PLAN plan;
    RF_TRY(RF_PlanIntegerN(lo, pll1.pulTemplate[3], &plan));
    RF_TRY(RF_PllRegisterWrite(1, 3, plan.ulWord));
    g_sRF.dLo = lo;
  } else {
    sRF_FRACTIONAL_N_PLAN plan;
    RF_TRY(RF_PlanFractionalN(lo, &plan));
    // Read from the shadow, so PLL 1's list must have been loaded before. With a zeroed shadow,
    // the write below would send word 5 without its template bits.
    const uint32_t mode = pll1.pulShadow[5];
    if (plan.bNearInteger && !(mode & kRF_INTEGER_MODE_BIT)) {
      RF_TRY(RF_PllRegisterWrite(1, 5, mode | kRF_INTEGER_MODE_BIT));
    } else if (!plan.bNearInteger && (mode & kRF_INTEGER_MODE_BIT)) {
      RF_TRY(RF_PllRegisterWrite(1, 5, mode & ~kRF_INTEGER_MODE_BIT));
    }
    RF_TRY(RF_PllRegisterWrite(1, 2, plan.ulWord2));
    if (!plan.bNearInteger) RF_TRY(RF_PllRegisterWrite(1, 3, plan.ulWord3));
    // Changes when the VCO index or the near-integer state does, so small frequency steps often
    // skip this word.
    if (plan.ulWord8 != pll1.pulShadow[8]) RF_TRY(RF_PllRegisterWrite(1, 8, plan.ulWord8));
    g_sRF.dLo = plan.dLoHz;
  }
  // Derived back from the recorded LO; on the newer board this includes the rounding of the
  // fraction.
  g_sRF.dFrequency = RF_TunedForBand(g_sRF.ucBand, g_sRF.dLo);
  return RC_OK;
}

eReturnCode RF_FrequencyGet(double* hz) {
  *hz = g_sRF.dFrequency;
  return RC_OK;
}

eReturnCode RF_RefSynthSet(double hz) {
  uint16_t n = 0;
  RF_TRY(RF_PlanRefSynth(hz, g_ucRF_Revision, &n));
  // The mask clears bits 8-20, the 13-bit divider field. At 160 MHz, N is 1600 on revision 0/1 and
  // 50 on later boards, which reproduces the template words 0x064001 and 0x003201.
  const uint32_t word = (g_psPlls->asPll[3].pulTemplate[3] & 0xFFE000FFu) | uint32_t{n} << 8;
  return RF_PllRegisterWrite(4, 3, word);
}

// Packs the lock inputs so that bit n - 1 belongs to PLL n. On the newer board they are spread
// over two expanders: select 0xE0 with auxiliary 0x06 gives 0x1F.
eReturnCode RF_PllStatesGet(uint8_t* bits) {
  uint8_t select = 0;
  if (IOEXP_InputGet(kRF_EXP_SELECT, 0xFF, 0, &select) != RC_OK) return RC_DEVICE;
  if (!IsNewBoard()) {
    *bits = select >> 4;
    return RC_OK;
  }
  uint8_t aux = 0;
  if (IOEXP_InputGet(kRF_EXP_AUX, 0xFF, 0, &aux) != RC_OK) return RC_DEVICE;
  *bits = static_cast<uint8_t>(((aux >> 2) & 1) | ((select >> 5) & 1) << 1 | ((select >> 6) & 1) << 2 |
                               ((select >> 7) & 1) << 3 | ((aux >> 1) & 1) << 4);
  return RC_OK;
}

eReturnCode RF_AuxPllPower(bool on) {
  if (!IsNewBoard()) return RC_DEVICE;
  if (on) {
    RF_TRY(IOEXP_OutputSet(kRF_EXP_AUX, 0x80, 7, 1));
    plat::Sleep(1);
    RF_TRY(RF_PllTableWrite(5));
    g_sRF.bAuxPllOn = true;
  } else {
    RF_TRY(IOEXP_OutputSet(kRF_EXP_AUX, 0x80, 7, 0));
    g_sRF.bAuxPllOn = false;
  }
  return RC_OK;
}

eReturnCode RF_PllLoadAll() {
  if (IsNewBoard()) {
    // The auxiliary PLL takes its list only while powered.
    const bool wasOn = g_sRF.bAuxPllOn;
    RF_TRY(IOEXP_OutputSet(kRF_EXP_AUX, 0x80, 7, 1));
    plat::Sleep(1);
    RF_TRY(RF_PllTableWrite(5));
    g_sRF.bAuxPllOn = true;
    plat::Sleep(1);
    // Loading needed the power on; a PLL that was off before is switched off again.
    if (!wasOn) {
      RF_TRY(RF_AuxPllPower(false));
      plat::Sleep(1);
    }
  }
  for (uint8_t pll = 1; pll <= 4; ++pll) RF_TRY(RF_PllTableWrite(pll));
  return RC_OK;
}

eReturnCode RF_SetDefaults() {
  RF_TRY(RF_BandSet(g_sRF.ucBand));
  RF_TRY(RF_AttenuationSet(g_sRF.fAttenuation));
  // With nothing selected, the select lines need no write. Otherwise all of them go high, the same
  // levels as the "none" code.
  if (g_ucSelected != 0) {
    if (IsNewBoard()) {
      RF_TRY(IOEXP_OutputSet(kRF_EXP_SELECT, 0x0F, 0, 15));
      RF_TRY(IOEXP_OutputSet(kRF_EXP_AUX, 0x01, 0, 1));
    } else {
      RF_TRY(IOEXP_OutputSet(kRF_EXP_SELECT, 0x0F, 0, 15));
    }
    g_ucSelected = 0;
  }
  // The path expanders get their attenuator codes before their pins become outputs, so the pins
  // start driving with the intended levels.
  RF_TRY(IOEXP_DirectionSet(kRF_EXP_PATH_A, 0xFF, 0, 0xFF));
  RF_TRY(IOEXP_DirectionSet(kRF_EXP_PATH_B, 0xFF, 0, 0xFF));
  RF_TRY(IOEXP_DirectionSet(kRF_EXP_RELAY, 0x03, 0, 0x03));
  RF_TRY(IOEXP_DirectionSet(kRF_EXP_SELECT, 0x0F, 0, 0x0F));
  if (IsNewBoard()) RF_TRY(IOEXP_DirectionSet(kRF_EXP_AUX, 0x81, 0, 0x81));
  return RC_OK;
}

// The order matters: RF_FrequencySet and RF_AttenuationSet read the band set first, and the
// corrections must be in g_sRF before the attenuation is computed.
eReturnCode RF_SetParameters(const sRF_PARAMETERS& block) {
  RF_TRY(RF_BandSet(block.ucBand));
  RF_TRY(RF_FrequencySet(block.dFrequency));
  RF_TRY(RF_RefSynthSet(block.dReference));
  RF_TRY(DAC_ValueSet(kRF_DAC, block.usDac));
  g_sRF.usDac = block.usDac;
  std::copy(std::begin(block.afCorrection), std::end(block.afCorrection), g_sRF.afCorrection);
  return RF_AttenuationSet(block.fAttenuation);
}

eReturnCode RF_Init() {
  // Initialisation is the board's power-on: everything remembered about it
  // starts afresh (the same as at process start).
  RF_ClearPllShadows();
  g_sRF = sRF_STATE{};
  g_ucRF_SwitchState = kRF_SWITCH_NONE;
  g_ucSelected = 0;

  // Makes the revision pins 4-7 inputs before they are read; bits 0-1 keep their direction.
  RF_TRY(IOEXP_DirectionSet(kRF_EXP_RELAY, 0xF0, 0, 3));
  uint8_t relayInputs = 0;
  RF_TRY(IOEXP_InputGet(kRF_EXP_RELAY, 0xFF, 0, &relayInputs));
  // The upper four pins hold the revision: 0x23 reads as revision 2.
  g_ucRF_Revision = relayInputs >> 4;
  g_psPlls = &RF_PllSetForRevision(g_ucRF_Revision);

  RF_TRY(DS1631_ConfigSet(kRF_TEMP_SENSOR, 0x0D, 0x0C));
  RF_TRY(DS1631_Command(kRF_TEMP_SENSOR, DS1631_CMD_START_CONVERT));
  RF_TRY(DAC_ValueSet(kRF_DAC, g_sRF.usDac));
  RF_TRY(DAC_ModeSet(kRF_DAC, 0));

  // The defaults make the select lines outputs, which the PLL load needs to address its chips. The
  // load in turn fills the shadows that the initial tuning reads.
  RF_TRY(RF_SetDefaults());
  RF_TRY(RF_PllLoadAll());
  return RF_SetParameters(g_sRF_INITIAL_SETTINGS);
}
