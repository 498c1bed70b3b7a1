// Numbers of the program's image resources (raw data, PNG). The images are
// embedded by the library ulmix_program_resources (resources/), which the
// program links so that LoadImageFromResource finds them.
#pragma once

#include <cstdint>

constexpr uint32_t IDR_ICON_ERROR = 105;   // 18 x 18, red cross
constexpr uint32_t IDR_LOGO_WIDE = 106;    // 250 x 77
constexpr uint32_t IDR_ICON_OK = 107;      // 18 x 18, green tick
constexpr uint32_t IDR_ICON_POWER = 108;   // 22 x 22, power symbol
constexpr uint32_t IDR_LOGO_NARROW = 109;  // 194 x 77
