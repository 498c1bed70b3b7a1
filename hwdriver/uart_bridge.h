// The I2C-to-UART bridge on bus 1 (register sub-address = register << 3).
// All bridge transfers are serialised by the bridge lock, which exists from
// process start (nothing needs to create it).
#pragma once

#include <cstdint>

#include "common/return_code.h"

constexpr uint8_t BRIDGE_REG_LCR = 3;         // line control
constexpr uint8_t BRIDGE_REG_IOCONTROL = 14;  // bit 3: software reset

// Writes one register. A software reset (register 14, bit 3) counts as
// success whatever the bus reports: the part resets before it acknowledges.
eReturnCode BRIDGE_RegisterWrite(uint8_t reg, uint8_t value);
eReturnCode BRIDGE_BaudDivisorSet(uint16_t divisor);
// Reset, FIFO on, 8N1, divisor 48, pins 6 and 7 outputs; first failure returns.
eReturnCode BRIDGE_Init();
