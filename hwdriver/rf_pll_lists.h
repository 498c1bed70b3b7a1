// The RF board's PLL register lists and chip-select codes, per board
// revision: revision 0 and 1 carry four PLLs of 24-bit words, revision 2 and
// later five, the first of them a fractional-N PLL with 32-bit words.
#pragma once

#include <cstdint>

constexpr int kRF_MAX_PLLS = 5;
constexpr int kRF_MAX_PLL_WORDS = 15;

struct sRF_PLL_LIST {
  uint8_t ucWidth;  // bits per SPI word: 24 or 32
  uint8_t ucCount;  // words in the list
  const uint32_t* pulTemplate;
  uint32_t* pulShadow;  // the words last written; zero after initialisation
};

struct sRF_PLL_SET {
  uint8_t ucPllCount;
  sRF_PLL_LIST asPll[kRF_MAX_PLLS];  // PLL n is asPll[n - 1]
  // Chip-select codes: [0] none, [n] PLL n. Bits 0-3 go to the select
  // expander; bit 4 (revision 2 and later) to the auxiliary expander bit 0.
  uint8_t aucSelect[kRF_MAX_PLLS + 1];
};

// The set for a board revision (its own shadows; one board per process).
sRF_PLL_SET& RF_PllSetForRevision(uint8_t revision);
// Zeroes the shadows of both sets.
void RF_ClearPllShadows();
