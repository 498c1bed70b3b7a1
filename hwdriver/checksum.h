// The 32-bit word sum that protects the EEPROM records and the data-logger
// tables of contents.
#pragma once

#include <cstdint>

// Wrap-around sum of the first length/4 little-endian 32-bit words of data;
// the bytes after the last whole word are not covered.
uint32_t CalcChecksum32(const void* data, uint32_t length);
