// 16-byte identifiers of formats, encoders and encoder parameters, laid out
// as the instrument's component stores them (a 32-bit, two 16-bit and eight
// byte fields).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::imaging {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);
static_assert(offsetof(Guid, data2) == 4 && offsetof(Guid, data3) == 6 && offsetof(Guid, data4) == 8);

constexpr Guid kGuidNull{};

// Raw data formats (ImageInfo::rawDataFormat, ImageCodecInfo::formatId).
constexpr Guid kFormatBmp{0xA93D9726, 0xBB70, 0x4B43, {0xAD, 0xD2, 0x31, 0x2F, 0x68, 0x64, 0xFE, 0xF8}};
constexpr Guid kFormatJpeg{0x42E39B49, 0x8F95, 0x4B20, {0x8F, 0x92, 0xB3, 0x83, 0x88, 0x64, 0xE7, 0x28}};
constexpr Guid kFormatPng{0xB66B4398, 0x472C, 0x44DE, {0xA1, 0x15, 0xBB, 0xF6, 0x93, 0xE6, 0xE3, 0x80}};
// A format for pixels that came from memory rather than from a file.
constexpr Guid kFormatMemoryBitmap{
    0x4783A007, 0x6BB7, 0x49AF, {0x99, 0x6A, 0x88, 0x45, 0x9A, 0xD7, 0x56, 0x95}};

// Encoder parameters.
// Quality of the JPEG encoder: one long value 0-100.
constexpr Guid kEncoderQuality{0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
// Bits per pixel of the BMP encoder: one long value, 24 (default) or 16
// (5-6-5 bit fields).
constexpr Guid kEncoderColorDepth{
    0xE1566AB0, 0xE7FE, 0x4A26, {0x8C, 0x51, 0xE7, 0xB0, 0xC3, 0xB3, 0x30, 0x56}};

// The installed encoders' class identifiers (what GetInstalledEncoders
// lists; looked up by MIME type, never compiled into callers).
constexpr Guid kEncoderBmpClsid{0xDFA1C3FA, 0x9B44, 0x4362, {0xA9, 0xBD, 0x4E, 0x3F, 0xF3, 0x65, 0x2D, 0xA3}};
constexpr Guid kEncoderJpegClsid{
    0x9623C787, 0xA643, 0x4573, {0xBB, 0x78, 0x8F, 0x30, 0xF9, 0x86, 0xFE, 0xC0}};
constexpr Guid kEncoderPngClsid{0x0B7E3C51, 0x52C4, 0x4E0F, {0x9D, 0x2A, 0x6E, 0x11, 0xC4, 0x87, 0x3B, 0x90}};

}  // namespace plat::imaging
