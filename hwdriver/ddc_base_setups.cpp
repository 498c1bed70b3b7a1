#include "hwdriver/ddc_base_setups.h"

const sDDC_BASE_SETUP* DDC_FindBaseSetup(uint16_t number) {
  for (const sDDC_BASE_SETUP& s : g_asDDC_BASE_SETUPS) {
    if (s.usNumber == number) return &s;
  }
  return nullptr;
}
