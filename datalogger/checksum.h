// The checksum of data files and tables of contents: the EEPROM records'
// 32-bit word sum, so that the TOC checksum kept in the EEPROM and the one
// computed here are the same function.
#pragma once

#include <cstdint>

#include "hwdriver/checksum.h"

inline uint32_t DL_Checksum(const void* data, uint32_t length) {
  return CalcChecksum32(data, length);
}
