// The configuration bitstream as the simulated FPGA understands it, shared
// by the factory-image generator (which builds one) and the FPGA model
// (which checks what it is sent). Header-only so the generator needs no
// library.
//
// 32-bit big-endian words: dummy words, the bus-width pattern, the sync word,
// then packets. Type 1 header: bits 31-29 = 001, 28-27 opcode (2 = write,
// 0 = no-op), 26-13 register, 10-0 word count. Type 2 header (010, count in
// bits 26-0) continues the register of the type-1 packet before it.
// Registers: 0 CRC, 2 FDRI (frame data), 4 CMD (7 reset CRC, 5 start-up,
// 13 DESYNC). The CRC register write must equal the 32-bit sum of the frame
// words written since the last CRC reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::rf {

constexpr uint32_t kSyncWord = 0xAA995566;
constexpr uint32_t kNoop = 0x20000000;
constexpr uint32_t kRegCrc = 0, kRegFdri = 2, kRegCmd = 4;
constexpr uint32_t kCmdRcrc = 7, kCmdStart = 5, kCmdDesync = 13;
constexpr size_t kSyncSearchWords = 64;

constexpr uint32_t Type1Write(uint32_t reg, uint32_t count) {
  return 0x30000000u | (reg & 0x3FFF) << 13 | (count & 0x7FF);
}
constexpr uint32_t Type2Write(uint32_t count) {
  return 0x50000000u | (count & 0x07FFFFFF);
}

// A loadable bitstream with frameWords words of frame data from seed.
inline std::vector<uint32_t> BuildBitstreamWords(uint32_t frameWords, uint32_t seed) {
  std::vector<uint32_t> w(8, 0xFFFFFFFF);
  w.insert(w.end(), {0x000000BB, 0x11220044, 0xFFFFFFFF, 0xFFFFFFFF, kSyncWord, kNoop});
  w.insert(w.end(), {Type1Write(kRegCmd, 1), kCmdRcrc, kNoop, kNoop});
  w.insert(w.end(), {Type1Write(kRegFdri, 0), Type2Write(frameWords)});
  uint32_t x = seed, crc = 0;
  for (uint32_t i = 0; i < frameWords; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    w.push_back(x);
    crc += x;
  }
  w.insert(w.end(), {Type1Write(kRegCrc, 1), crc});
  w.insert(w.end(), {Type1Write(kRegCmd, 1), kCmdStart, Type1Write(kRegCmd, 1), kCmdDesync});
  w.insert(w.end(), {kNoop, kNoop, kNoop, kNoop});
  return w;
}

// The download status the FPGA reports for these bytes: 0 loaded, 2 a
// length, sync, packet or CRC error, 3 no start-up command before DESYNC.
inline uint16_t CheckBitstream(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0 || length % 4 != 0) return 2;
  const size_t n = length / 4;
  auto word = [bytes](size_t i) {
    const uint8_t* p = bytes + i * 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  size_t i = 0;
  while (i < n && i < kSyncSearchWords && word(i) != kSyncWord) ++i;
  if (i >= n || word(i) != kSyncWord) return 2;
  ++i;
  uint32_t crc = 0, lastReg = 0;
  bool started = false;
  while (i < n) {
    const uint32_t h = word(i++);
    const uint32_t type = h >> 29;
    uint32_t reg = 0, count = 0;
    if (type == 1) {
      const uint32_t op = (h >> 27) & 3;
      reg = (h >> 13) & 0x3FFF;
      count = h & 0x7FF;
      if (op == 0) continue;  // no-op
      if (op != 2) return 2;
      lastReg = reg;
    } else if (type == 2) {
      reg = lastReg;
      count = h & 0x07FFFFFF;
    } else {
      return 2;
    }
    if (count > n - i) return 2;  // a packet beyond the bytes sent
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t v = word(i++);
      if (reg == kRegFdri) {
        crc += v;
      } else if (reg == kRegCrc) {
        if (v != crc) return 2;
      } else if (reg == kRegCmd) {
        if (v == kCmdRcrc) crc = 0;
        if (v == kCmdStart) started = true;
        if (v == kCmdDesync) return started ? 0 : 3;
      }
    }
  }
  return 2;  // no DESYNC: the configuration never completed
}

}  // namespace sim::rf
