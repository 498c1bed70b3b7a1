// The request and reply blocks of the FPGA channel "FPG1:" and its I/O-control
// codes, shared by the driver and the device behind the channel.
//
// The instrument's control block is 24 bytes with a 32-bit bitstream address
// at offset 12. A host address has 64 bits and cannot sit at offset 12 without
// covering the length at 16, so here it takes the 8 bytes at offset 8 (the
// reserved word at 8 and the 32-bit address slot at 12); every non-address
// field keeps its documented offset and the block its size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "blocks are little-endian");

constexpr uint32_t kIOCTL_FPGA_WRITE_REGISTER = 0x224080;
constexpr uint32_t kIOCTL_FPGA_READ_REGISTER = 0x2240C0;
constexpr uint32_t kIOCTL_FPGA_DOWNLOAD = 0x224240;

struct sFPGA_CONTROL_BLOCK {
  uint16_t usRegister;
  uint8_t abReserved0[2];
  uint32_t ulValue;
  const uint8_t* pbBitstream;  // download only (offsets 8-15, see above)
  uint32_t ulBitstreamLength;  // download only
  uint32_t ulReserved1;
};
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(offsetof(sFPGA_CONTROL_BLOCK, usRegister) == 0);
static_assert(offsetof(sFPGA_CONTROL_BLOCK, ulValue) == 4);
static_assert(offsetof(sFPGA_CONTROL_BLOCK, pbBitstream) == 8);
static_assert(offsetof(sFPGA_CONTROL_BLOCK, ulBitstreamLength) == 16);
static_assert(offsetof(sFPGA_CONTROL_BLOCK, ulReserved1) == 20);
static_assert(sizeof(sFPGA_CONTROL_BLOCK) == 24);

struct sFPGA_REPLY_BLOCK {
  uint8_t abReserved0[4];
  uint32_t ulValue;  // register value of a read
  uint8_t abReserved1[80];
  uint16_t usDownloadStatus;
  uint8_t abReserved2[2];
};
static_assert(offsetof(sFPGA_REPLY_BLOCK, ulValue) == 4);
static_assert(offsetof(sFPGA_REPLY_BLOCK, usDownloadStatus) == 88);
static_assert(sizeof(sFPGA_REPLY_BLOCK) == 92);

// Download status at reply offset 88.
enum eFPGA_DOWNLOAD_STATUS : uint16_t {
  FPGA_DL_OK = 0,
  FPGA_DL_CLEAR_TIMEOUT = 1,
  FPGA_DL_CHECKSUM = 2,
  FPGA_DL_STARTUP_TIMEOUT = 3,
  FPGA_DL_CALL_FAILED = 0xFFFF,  // the driver side of a failed I/O-control call
};

// Asks the driver whether the FPGA holds a valid program (its configuration
// "done" state): reply ulValue 1 when loaded, 0 when not. The system's own
// request behind FPGA_IsProgDownloadOK, beside the three of the instrument.
constexpr uint32_t kIOCTL_FPGA_QUERY_PROGRAM = 0x224280;
