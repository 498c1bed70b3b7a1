// Requests of the SPI controller "SPI1:" (address fields: see i2c_requests.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devio::spi {

// Input: the host address of an Exchange record (sizeof(Exchange*) bytes).
constexpr uint32_t kIoctlExchange = 0x10;

// One bus configuration: {byte chip select; u32 clock; byte bit count field
// (bits per word - 1); u32 1; u32 1; u32 0; u32 0; byte 0}, naturally aligned.
struct BusConfig {
  uint8_t chipSelect;  // 0
  uint8_t reserved0[3];
  uint32_t clockHz;  // 4
  uint8_t bitCount;  // 8: bits per word minus one (23: 24-bit words, 31: 32-bit words)
  uint8_t reserved1[3];
  uint32_t param1;  // 12
  uint32_t param2;  // 16
  uint32_t param3;  // 20
  uint32_t param4;  // 24
  uint8_t last;     // 28
  uint8_t reserved2[3];
};
static_assert(offsetof(BusConfig, clockHz) == 4 && offsetof(BusConfig, bitCount) == 8);
static_assert(offsetof(BusConfig, param1) == 12 && offsetof(BusConfig, last) == 28);
static_assert(sizeof(BusConfig) == 32);

// The exchange record {u32 0; transmit word address; receive word address;
// u32 word count; u32 0}, followed by the host addresses (the configuration
// the exchange runs with, transmit word, receive word).
struct Exchange {
  uint32_t reserved0;  // 0
  uint32_t txSlot;     // 4 (unused)
  uint32_t rxSlot;     // 8 (unused)
  uint32_t wordCount;  // 12
  uint32_t reserved1;  // 16
  uint32_t reserved2;  // 20: pads the host addresses to pointer alignment
  const BusConfig* config;
  const uint32_t* tx;
  uint32_t* rx;  // may be nullptr
};
static_assert(offsetof(Exchange, wordCount) == 12 && offsetof(Exchange, config) == 24);
static_assert(sizeof(Exchange) == 24 + 3 * sizeof(void*));

}  // namespace plat::devio::spi
