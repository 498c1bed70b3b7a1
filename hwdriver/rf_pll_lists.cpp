/*
 * Holds the start-up words of the PLLs for both board generations, each list paired with a
 * writable shadow and each set with its chip-select codes. RF_PllSetForRevision hands out one of
 * the two static sets, and the driver sends words from the templates and records them in the
 * shadows. RF_ClearPllShadows resets that record without touching the templates.
 */
#include "hwdriver/rf_pll_lists.h"

#include <algorithm>
#include <iterator>

namespace {

// Sent as listed; the meaning of the words belongs to the PLL chips.
constexpr uint32_t kRev1Pll1[] = {0x9F8013, 0x9F8012, 0x110050, 0x006261};
constexpr uint32_t kRev1Pll2[] = {0x5F8093, 0x5F8092, 0x110008, 0x001221};
constexpr uint32_t kRev1Pll3[] = {0x1F8093, 0x1F8092, 0x110004, 0x000E11};
constexpr uint32_t kRev1Pll4[] = {0x1F8093, 0x1F8092, 0x100320, 0x064001};

constexpr uint32_t kRev2Pll1[] = {0x00000208, 0x00000110, 0x00002518, 0x80000020, 0x65432128,
                                  0x001D1E30, 0x10486538, 0x036FFF40, 0xCC14A948, 0x00000050,
                                  0x00D87158, 0x00001960, 0x00000068, 0x00000070, 0x0000C178};
constexpr uint32_t kRev2Pll2[] = {0x5F8093, 0x5F8092, 0x110020, 0x001221};
constexpr uint32_t kRev2Pll3[] = {0x1F8093, 0x1F8092, 0x11000C, 0x000A1D};
constexpr uint32_t kRev2Pll4[] = {0x1F8093, 0x1F8092, 0x100064, 0x003201};
constexpr uint32_t kRev2Pll5[] = {0x1F8093, 0x1F8092, 0x010004, 0x000801};

// One row per PLL, each as long as the longest list, so an index below ucCount stays inside its
// row.
uint32_t g_aulShadowRev1[4][kRF_MAX_PLL_WORDS];
uint32_t g_aulShadowRev2[5][kRF_MAX_PLL_WORDS];

// Takes the length from the array type, so ucCount follows when a list is edited. A list must not
// exceed kRF_MAX_PLL_WORDS, or its shadow row would overflow.
template <size_t N>
constexpr uint8_t Count(const uint32_t (&)[N]) {
  return static_cast<uint8_t>(N);
}

// The empty fifth entry is kept out of use by the PLL count of 4. In the select codes one low bit
// marks the chip: 14 is binary 1110, PLL 1.
sRF_PLL_SET g_sRev1 = {4,
                       {{24, Count(kRev1Pll1), kRev1Pll1, g_aulShadowRev1[0]},
                        {24, Count(kRev1Pll2), kRev1Pll2, g_aulShadowRev1[1]},
                        {24, Count(kRev1Pll3), kRev1Pll3, g_aulShadowRev1[2]},
                        {24, Count(kRev1Pll4), kRev1Pll4, g_aulShadowRev1[3]},
                        {}},
                       {15, 14, 13, 11, 7, 0}};
// Here the codes have five bits: 15 leaves bit 4 low and so selects PLL 5, while 31 selects none.
sRF_PLL_SET g_sRev2 = {5,
                       {{32, Count(kRev2Pll1), kRev2Pll1, g_aulShadowRev2[0]},
                        {24, Count(kRev2Pll2), kRev2Pll2, g_aulShadowRev2[1]},
                        {24, Count(kRev2Pll3), kRev2Pll3, g_aulShadowRev2[2]},
                        {24, Count(kRev2Pll4), kRev2Pll4, g_aulShadowRev2[3]},
                        {24, Count(kRev2Pll5), kRev2Pll5, g_aulShadowRev2[4]}},
                       {31, 30, 29, 27, 23, 15}};

}  // namespace

sRF_PLL_SET& RF_PllSetForRevision(uint8_t revision) {
  return revision <= 1 ? g_sRev1 : g_sRev2;
}

// Clears both sets, so RF_Init can call it before the revision is known.
void RF_ClearPllShadows() {
  for (auto& s : g_aulShadowRev1) std::fill(std::begin(s), std::end(s), 0u);
  for (auto& s : g_aulShadowRev2) std::fill(std::begin(s), std::end(s), 0u);
}
