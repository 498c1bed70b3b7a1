// The measurement FPGA behind the channel "FPG1:": register access, the
// bitstream download, the defaults pulse and the default-value test.
// Called from one thread at a time (the shell's start-up thread, the
// firmware's initialisation); no lock.
#pragma once

#include <cstdint>

#include "common/return_code.h"

// Register numbers with a meaning of their own.
constexpr uint16_t kFPGA_REG_TR_ON = 16;
constexpr uint16_t kFPGA_REG_TR_ADDRESS = 20;  // recorder address, moves while running
constexpr uint16_t kFPGA_REG_DB_ON = 28;
constexpr uint16_t kFPGA_REG_DEFAULTS = 62;  // 1 then 0 loads the defaults

struct sFPGA_DEFAULT_ENTRY {
  char16_t wstrName[25];
  uint16_t usRegister;
  uint32_t ulMask;
  uint32_t ulDefault;
};
constexpr int kFPGA_DEFAULT_ENTRIES = 14;
extern const sFPGA_DEFAULT_ENTRY g_asFPGA_DEFAULTS[kFPGA_DEFAULT_ENTRIES];

// Set whenever a register read of the default test fails; nothing clears it.
extern bool g_bFPGA_ACCESS_ERROR;

// Opens "FPG1:" (part of HWD_Init): 408 when it cannot be opened.
eReturnCode FPGA_OpenChannel();
// Drops the channel (the handle becomes the invalid handle).
void FPGA_CloseChannel();
bool FPGA_HasChannel();

// 408 without a channel or when the request fails.
eReturnCode FPGA_WriteRegister(uint16_t reg, uint32_t value);
eReturnCode FPGA_ReadRegister(uint16_t reg, uint32_t* value);

// Loads the bitstream file path (an instrument path) into the FPGA.
eReturnCode FPGA_Download(const char16_t* path);
// The defaults pulse on register 62; with setRecorder also TR_On := 0 and
// DB_On := 1. Always 0.
eReturnCode FPGA_SetParaDefault(bool setRecorder);
// 0 when all fourteen registers hold their defaults and the FPGA runs, else 407.
eReturnCode FPGA_CheckDefaultValues();
// Asks the driver whether the FPGA holds a valid program; 408 (ok untouched)
// without a channel or when the request fails.
eReturnCode FPGA_IsProgDownloadOK(bool* ok);
