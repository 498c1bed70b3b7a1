// Header parse of an FPGA configuration file in the vendor's tagged bit-file
// layout: tags 'a' design name, 'b' part name, 'c' date, 'd' time (each a tag
// byte, a 2-byte big-endian length and the text), then 'e', a 4-byte
// big-endian bitstream length and the bitstream bytes.
//
// The scan deliberately follows the instrument's loader byte for byte: it
// looks for tag bytes anywhere, continues with the text after a tag (so tag
// letters inside a text are seen as tags) and stops at the first 'e'. Files
// that load on the instrument must therefore keep the letters a-e out of
// their header texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/return_code.h"

// More skipped (non-tag) bytes than this before the 'e' tag: not a bit file.
constexpr uint32_t kFPGA_MAX_SKIPPED_HEADER_BYTES = 102400;

struct sFPGA_BITSTREAM_INFO {
  bool abTagFound[4] = {};        // 'a', 'b', 'c', 'd'
  std::string_view astrText[4];   // the texts, inside the parsed buffer
  uint32_t ulDeclaredLength = 0;  // the length after the 'e' tag
  size_t nBitstreamOffset = 0;    // position of 'e' + 5
  // What the buffer really holds from nBitstreamOffset on, at most the
  // declared length: the driver is never handed bytes beyond the buffer.
  uint32_t ulAvailableLength = 0;
};

// 0 on success; 404 when more than kFPGA_MAX_SKIPPED_HEADER_BYTES bytes were
// skipped before 'e'; 407 when a tag is missing at 'e' or the buffer ends
// before the 'e' tag and its length field are complete. Never reads outside
// [data, data + size).
eReturnCode FPGA_ParseBitstreamHeader(const uint8_t* data, size_t size, sFPGA_BITSTREAM_INFO* info);
