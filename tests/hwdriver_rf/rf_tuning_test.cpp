#include "hwdriver/rf_tuning.h"

#include <gtest/gtest.h>

namespace {

TEST(RfTuning, IntegerN) {
  sRF_INTEGER_N_PLAN p;
  ASSERT_EQ(RF_PlanIntegerN(RF_LoForBand(0, 123e6), 0x006261, &p), RC_OK);
  EXPECT_EQ(p.usN, 2683);
  EXPECT_EQ(p.usB, 83);
  EXPECT_EQ(p.usA, 27);
  EXPECT_EQ(p.ulWord, 0x536Du);  // the template's control bits, A 27 and B 83 in bits 2-20
  // The template word itself is the plan for 6.32 GHz (band 2, 1 GHz).
  ASSERT_EQ(RF_PlanIntegerN(RF_LoForBand(2, 1e9), 0x006261, &p), RC_OK);
  EXPECT_EQ(p.ulWord, 0x006261u);
  // B must be at least 3 and not below A.
  EXPECT_EQ(RF_PlanIntegerN(95 * 2e6, 0x006261, &p), RC_ARGUMENT);   // N 95: B 2
  EXPECT_EQ(RF_PlanIntegerN(127 * 2e6, 0x006261, &p), RC_ARGUMENT);  // N 127: B 3 < A 31
  EXPECT_EQ(RF_PlanIntegerN(-1, 0x006261, &p), RC_ARGUMENT);
}

TEST(RfTuning, FractionalN) {
  sRF_FRACTIONAL_N_PLAN p;
  // The self test's band 2 point: LO 8.36 GHz = 52.25 x 160 MHz.
  ASSERT_EQ(RF_PlanFractionalN(RF_LoForBand(2, 3.04e9), &p), RC_OK);
  EXPECT_EQ(p.ulNint, 52u);
  EXPECT_EQ(p.ulFrac, 0x400000u);  // 0.25 in 24 bits
  EXPECT_FALSE(p.bNearInteger);
  EXPECT_EQ(p.ulWord2, 0x3418u);
  EXPECT_EQ(p.ulWord3, 0x40000020u);
  EXPECT_EQ(p.ulVcoIndex, 127u);
  EXPECT_EQ(p.ulWord8, 0xBFFFFF48u);

  // Exactly 6.08 GHz (38 x 160 MHz) and 50 kHz off it are near-integer.
  for (double lo : {6.08e9, 6.08e9 + 50e3}) {
    ASSERT_EQ(RF_PlanFractionalN(lo, &p), RC_OK);
    EXPECT_TRUE(p.bNearInteger) << lo;
    EXPECT_EQ(p.ulWord8 & 0x60000000u, 0u);
  }
  ASSERT_EQ(RF_PlanFractionalN(6.08e9 + 150e3, &p), RC_OK);
  EXPECT_FALSE(p.bNearInteger);

  // The LO is quantised to 160 MHz / 65536.
  ASSERT_EQ(RF_PlanFractionalN(6.0e9 + 1234.0, &p), RC_OK);
  EXPECT_NEAR(p.dLoHz, 6.0e9 + 1234.0, 160e6 / 65536 / 2);

  // A fraction that rounds up to a whole step carries into Nint.
  ASSERT_EQ(RF_PlanFractionalN(39 * 160e6 - 100.0, &p), RC_OK);
  EXPECT_EQ(p.ulNint, 39u);
  EXPECT_EQ(p.ulFrac, 0u);

  EXPECT_EQ(RF_PlanFractionalN(19.9 * 160e6, &p), RC_ARGUMENT);
  EXPECT_EQ(RF_PlanFractionalN(65532.0 * 160e6, &p), RC_ARGUMENT);
}

TEST(RfTuning, RefSynthAndAttenuatorCodes) {
  uint16_t n = 0;
  ASSERT_EQ(RF_PlanRefSynth(160e6, 0, &n), RC_OK);
  EXPECT_EQ(n, 1600);
  ASSERT_EQ(RF_PlanRefSynth(160e6, 2, &n), RC_OK);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(RF_PlanRefSynth(50e3, 0, &n), RC_ARGUMENT);
  EXPECT_EQ(RF_PlanRefSynth(819.2e6, 0, &n), RC_ARGUMENT);  // N 8192

  struct {
    double dB;
    uint8_t code;
  } codes[] = {{0, 0}, {5, 10}, {31.5, 63}, {0.2499999, 0}, {0.25, 0}, {0.5, 1}, {-3, 0}, {32, 0}};
  for (const auto& c : codes) EXPECT_EQ(RF_AttenuatorCode(c.dB), c.code) << c.dB;
}

}  // namespace
