// Requests of the GPIO controller "GIO1:".
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devio::gpio {

constexpr uint32_t kIoctlInitialise = 0x224400;  // no input, Reply output
constexpr uint32_t kIoctlSetPin = 0x224800;      // PinRequest input
constexpr uint32_t kIoctlGetPin = 0x224C00;      // PinRequest input, Reply output

constexpr uint32_t kBanks = 3;

struct PinRequest {
  uint32_t bank;  // 0: port - 1 (0-2)
  uint32_t pin;   // 4: bit number
  uint8_t reserved[16];
  uint32_t value;  // 24: level to set (set only)
};
static_assert(offsetof(PinRequest, pin) == 4 && offsetof(PinRequest, value) == 24);
static_assert(sizeof(PinRequest) == 28);

struct Reply {
  uint8_t reserved[80];
  uint32_t level;  // 80: pin level of a get
  uint32_t reserved1;
};
static_assert(offsetof(Reply, level) == 80 && sizeof(Reply) == 88);

}  // namespace plat::devio::gpio
