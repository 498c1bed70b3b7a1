// Requests of the rotary encoder "ROT1:".
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devio::rot {

constexpr uint32_t kIoctlConfigure = 0x224408;  // ConfigureRequest in, 88 bytes out

struct ConfigureRequest {
  uint8_t reserved[28];
  uint32_t configuration;  // 28
};
static_assert(offsetof(ConfigureRequest, configuration) == 28 && sizeof(ConfigureRequest) == 32);

constexpr uint32_t kReplySize = 88;

}  // namespace plat::devio::rot
