// The request and reply blocks of the DDC channel "DDC1:" and its
// I/O-control codes, shared by the driver and the device behind the channel.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "blocks are little-endian");

constexpr uint32_t kIOCTL_DDC_INIT = 0x224004;
constexpr uint32_t kIOCTL_DDC_WRITE_REGISTER = 0x224008;
constexpr uint32_t kIOCTL_DDC_READ_REGISTER = 0x22400C;

// Page value that addresses a register without page selection.
constexpr uint16_t kDDC_NO_PAGE = 0xFFFF;

// One register request; also the record form of the base setup lists.
struct sDDC_REQUEST {
  uint16_t usPage;
  uint16_t usRegister;
  uint16_t usValue;
};
static_assert(offsetof(sDDC_REQUEST, usPage) == 0);
static_assert(offsetof(sDDC_REQUEST, usRegister) == 2);
static_assert(offsetof(sDDC_REQUEST, usValue) == 4);
static_assert(sizeof(sDDC_REQUEST) == 6);

struct sDDC_REPLY {
  uint8_t abReserved0[4];
  uint16_t usValue;  // value of a read
  uint8_t abReserved1[82];
};
static_assert(offsetof(sDDC_REPLY, usValue) == 4);
static_assert(sizeof(sDDC_REPLY) == 88);
