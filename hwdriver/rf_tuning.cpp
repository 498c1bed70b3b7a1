#include "hwdriver/rf_tuning.h"

#include <cmath>

namespace {

constexpr double kNearIntegerHz = 100e3;
constexpr uint32_t kNintMin = 20, kNintMax = 65531;
constexpr double kVcoBaseHz = 5.36e9;
constexpr double kVcoStepPerHz = 4.2333333e-8;  // 1 / 23.6220 MHz
constexpr uint32_t kVcoWordBase = 0xBFC00048, kVcoWordStep = 0x8100;
constexpr uint32_t kVcoNearIntegerClear = 0x60000000;

}  // namespace

double RF_LoForBand(uint8_t band, double f) {
  switch (band) {
    case 2:
      return f + kRF_BAND2_LO_OFFSET_HZ;
    case 3:
      return f + kRF_BAND3_LO_OFFSET_HZ;
    default:
      return kRF_FIXED_LO_HZ;
  }
}

double RF_TunedForBand(uint8_t band, double lo) {
  switch (band) {
    case 2:
      return lo - kRF_BAND2_LO_OFFSET_HZ;
    case 3:
      return lo - kRF_BAND3_LO_OFFSET_HZ;
    default:
      return lo;
  }
}

eReturnCode RF_PlanIntegerN(double lo, uint32_t templateWord, sRF_INTEGER_N_PLAN* plan) {
  const double steps = lo * 5e-7;
  // The negated comparison also rejects NaN, which must not reach the integer cast.
  if (!(steps >= 0) || steps >= 65536.0) return RC_ARGUMENT;  // does not fit the 16-bit divider
  const auto n = static_cast<uint16_t>(steps);
  const uint16_t b = n / 32, a = n % 32;
  if (b < 3 || a > 32 || b < a) return RC_ARGUMENT;
  plan->usN = n;
  plan->usA = a;
  plan->usB = b;
  // B sits above the six bits of A, and both are shifted past the two low template bits. An LO of
  // 5.366 GHz gives N = 2683, B = 83, A = 27; with template 0x006261 the word is 0x00536D.
  plan->ulWord = (templateWord & 0xFFE00003u) | ((uint32_t{a} | uint32_t{b} << 6) << 2);
  return RC_OK;
}

eReturnCode RF_PlanFractionalN(double lo, sRF_FRACTIONAL_N_PLAN* plan) {
  const double ratio = lo / kRF_FRAC_REFERENCE_HZ;
  if (!(ratio >= kNintMin) || ratio >= kNintMax + 1.0) return RC_ARGUMENT;
  uint32_t nint = static_cast<uint32_t>(ratio);
  // ratio >= nint: the fraction is never negative, so + 0.5 rounds it.
  uint32_t frac16 =
      static_cast<uint32_t>((ratio - nint) * 65536.0 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  // Rounding up to a whole step carries into the integer part, instead of a
  // fraction that no longer fits 16 bits.
  if (frac16 > 0xFFFF) {
    frac16 = 0;
    ++nint;
  }
  if (nint < kNintMin || nint > kNintMax) return RC_ARGUMENT;
  plan->ulNint = nint;
  plan->ulFrac = frac16 << 8;
  plan->dLoHz = (plan->ulFrac / 16777216.0 + nint) * kRF_FRAC_REFERENCE_HZ;
  const double nearest = std::round(plan->dLoHz / kRF_FRAC_REFERENCE_HZ) * kRF_FRAC_REFERENCE_HZ;
  plan->bNearInteger = std::fabs(plan->dLoHz - nearest) < kNearIntegerHz;
  plan->ulWord2 = nint << 8 | 0x18;
  plan->ulWord3 = plan->ulFrac << 8 | 0x20;
  const double vco = std::floor((plan->dLoHz - kVcoBaseHz) * kVcoStepPerHz + 0.5);
  plan->ulVcoIndex = vco < 0 ? 0 : vco > 127 ? 127 : static_cast<uint32_t>(vco);
  plan->ulWord8 = kVcoWordBase + kVcoWordStep * plan->ulVcoIndex;
  if (plan->bNearInteger) plan->ulWord8 &= ~kVcoNearIntegerClear;
  return RC_OK;
}

eReturnCode RF_PlanRefSynth(double f, uint8_t revision, uint16_t* n) {
  const double step = revision <= 1 ? 100e3 : 3.2e6;
  // The half hertz keeps an exact multiple from falling just below its whole number and losing a
  // step when truncated.
  const double q = (f + 0.5) / step;
  if (!(q >= 1.0) || q >= 8192.0) return RC_ARGUMENT;
  *n = static_cast<uint16_t>(q);
  return RC_OK;
}

uint8_t RF_AttenuatorCode(double dB) {
  // Truncates to half-dB steps, so 12.3 dB gives code 24, or 12 dB. The small addition keeps a
  // value such as 11.9999999 from dropping to code 23.
  const double twice = std::floor((dB + 5e-7) * 2);
  if (!(twice > 0)) return 0;
  return static_cast<uint8_t>(std::fmod(twice, 64.0));  // the low 6 bits of the integer part
}
