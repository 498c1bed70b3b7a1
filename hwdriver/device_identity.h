// The device identity record of the CPU-module EEPROM (318 bytes at 192).
#pragma once

#include <cstddef>
#include <cstdint>

struct sDEVICE_IDENTITY_DATE {
  uint16_t day;
  uint16_t month;
  uint16_t year;
};

struct sDEVICE_IDENTITY {
  char16_t wstrProductIdentifier[16];   // 0x000: section of the product in the variants file
  char16_t wstrProductId[16];           // 0x020
  char16_t wstrSerialNo[16];            // 0x040
  uint8_t abReserved0[34];              // 0x060: carried over unchanged
  char16_t wstrFirmwareVersion[21];     // 0x082: refreshed
  char16_t wstrDisplayName[31];         // 0x0AC: refreshed
  uint8_t abReserved1[2];               // 0x0EA
  char16_t wstrVariantName[15];         // 0x0EC: refreshed
  uint8_t abReserved2[2];               // 0x10A
  char16_t wstrVariantPrefix[15];       // 0x10C: refreshed
  uint8_t abReserved3[2];               // 0x12A
  sDEVICE_IDENTITY_DATE sFirmwareDate;  // 0x12C: refreshed
  sDEVICE_IDENTITY_DATE sCalDate;       // 0x132
  sDEVICE_IDENTITY_DATE sCalDueDate;    // 0x138
};
static_assert(offsetof(sDEVICE_IDENTITY, wstrProductId) == 0x020);
static_assert(offsetof(sDEVICE_IDENTITY, wstrSerialNo) == 0x040);
static_assert(offsetof(sDEVICE_IDENTITY, abReserved0) == 0x060);
static_assert(offsetof(sDEVICE_IDENTITY, wstrFirmwareVersion) == 0x082);
static_assert(offsetof(sDEVICE_IDENTITY, wstrDisplayName) == 0x0AC);
static_assert(offsetof(sDEVICE_IDENTITY, wstrVariantName) == 0x0EC);
static_assert(offsetof(sDEVICE_IDENTITY, wstrVariantPrefix) == 0x10C);
static_assert(offsetof(sDEVICE_IDENTITY, sFirmwareDate) == 0x12C);
static_assert(offsetof(sDEVICE_IDENTITY, sCalDate) == 0x132);
static_assert(offsetof(sDEVICE_IDENTITY, sCalDueDate) == 0x138);
static_assert(sizeof(sDEVICE_IDENTITY) == 318);
