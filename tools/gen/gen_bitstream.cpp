// Writes the FPGA configuration file of the factory image in the tagged
// bit-file layout: a 13-byte preamble, tags 'a' design name, 'b' part name,
// 'c' date, 'd' time (each with a 2-byte big-endian length and a
// NUL-terminated text), then 'e' with the 4-byte big-endian length and the
// bitstream.
//
// The bitstream is laid out as configuration packets in 32-bit big-endian
// words: dummy words, the bus-width pattern, the sync word 0xAA995566, a CRC
// reset, the frame data written to FDRI with a type-2 packet, the CRC check
// word, the start-up command and DESYNC. The frame data are a fixed
// pseudo-random sequence; the CRC word is the 32-bit sum of the frame words,
// which the simulated FPGA recomputes (sim/rf/fpga_bitstream_check.h).
//
// The header texts keep the letters a-e out, because the instrument's loader
// finds tags anywhere in the header, texts included.
//
//   gen_bitstream OUT.bit [FRAME_WORDS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim/rf/fpga_bitstream_check.h"

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x & 0xFFFF);
}
void Tag(std::vector<uint8_t>& v, char tag, const std::string& text) {
  v.push_back(static_cast<uint8_t>(tag));
  Put16(v, static_cast<uint32_t>(text.size() + 1));
  v.insert(v.end(), text.begin(), text.end());
  v.push_back(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: gen_bitstream OUT.bit [FRAME_WORDS]\n");
    return 2;
  }
  const uint32_t frameWords = argc == 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 65536;
  const std::vector<uint32_t> bitstream = sim::rf::BuildBitstreamWords(frameWords, 0x5EED1234u);

  std::vector<uint8_t> file = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
  Tag(file, 'a', "qv7k_top.ngm;UsrID=0xFFFFFFFF");
  Tag(file, 'b', "7k325tffg676");
  Tag(file, 'c', "2010/03/15");
  Tag(file, 'd', "14:07:52");
  file.push_back('e');
  Put32(file, static_cast<uint32_t>(bitstream.size() * 4));
  for (uint32_t w : bitstream) Put32(file, w);

  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out.good() ? 0 : 1;
}
