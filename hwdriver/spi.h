// SPI word transfers on "SPI1:" (the RF board's PLLs). The chip of a transfer
// is chosen outside SPI, by the RF board's select expander.
#pragma once

#include <cstdint>

#include "common/return_code.h"

constexpr uint16_t SPI_LASTERR_OPEN = 1;
constexpr uint16_t SPI_LASTERR_EXCHANGE = 2;

// Sets up the three bus configurations and opens "SPI1:"; 408 (last error 1).
eReturnCode SPI_Open();
void SPI_Close();
// One 24-bit (second configuration) / 32-bit (third) word; 408 (last error 2).
eReturnCode SPI_Write24(uint32_t word);
eReturnCode SPI_Write32(uint32_t word);
uint16_t SPI_GetLastError();
