// Generates the stand-in DDC base setup table, at build time (see
// hwdriver/ddc_base_setups.h). The values are made up: they have the shape of
// the real setups (counts, pages, the pairing), not the real chip settings.
//
// Each base setup is 1337 register writes: a soft reset first, then the
// paged configuration, then four fixed writes that start the chip. The paged
// part has three blocks:
//   pages 16-31  four channels x four register pages of 64 registers: NCO
//                frequency, decimation and gain per channel, the rest fixed;
//   page 128     the FIR coefficient memory: 216 taps of a windowed-sinc low
//                pass, then 40 filter control words;
//   page 160     52 output-formatter registers.
// Setups come in pairs that share channel settings and differ only in their
// filter, so setups 1 and 2 differ in exactly the 216 coefficients.
//
//   gen_ddc_base_setups OUT.cpp          writes the table
// Deterministic: no clock, no randomness, integer rounding of exact doubles.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Record {
  uint16_t page, reg, value;
};

constexpr size_t kRecords = 1337;
constexpr int kTaps = 216;

std::vector<uint16_t> SetupNumbers() {
  std::vector<uint16_t> n;
  for (uint16_t i = 1; i <= 46; ++i) n.push_back(i);
  n.push_back(1001);
  n.push_back(1002);
  n.push_back(2001);
  for (uint16_t i = 3001; i <= 3006; ++i) n.push_back(i);
  return n;
}

// A fixed, well-mixed 16-bit value for registers without a modelled meaning.
uint16_t FixedValue(uint32_t page, uint32_t reg) {
  uint32_t x = page * 0x9E3779B1u ^ (reg + 0x7F4A7C15u) * 0x85EBCA77u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<uint16_t>(x & 0x0FFF);  // control fields use the low 12 bits
}

std::vector<int16_t> Coefficients(int filter) {
  const double cutoff = 0.05 + 0.4 * filter / 54.0;  // of the Nyquist frequency
  const double pi = 3.14159265358979323846;
  std::vector<int16_t> h(kTaps);
  for (int i = 0; i < kTaps; ++i) {
    const double t = i - (kTaps - 1) / 2.0;
    const double sinc = std::sin(pi * cutoff * t) / (pi * t);
    const double window = 0.54 - 0.46 * std::cos(2.0 * pi * i / (kTaps - 1));
    h[i] = static_cast<int16_t>(std::lround(sinc * window * 32767.0 * 0.98));
  }
  return h;
}

std::vector<Record> Setup(int index) {
  const int mode = index / 2;  // channel settings shared by a pair
  std::vector<Record> r;
  r.push_back({0xFFFF, 0, 0xFFF0});
  for (uint16_t page = 16; page < 32; ++page) {
    const int channel = (page - 16) / 4, block = (page - 16) % 4;
    for (uint16_t reg = 0; reg < 64; ++reg) {
      uint16_t v = FixedValue(page, reg);
      if (block == 0 && (reg == 0x10 || reg == 0x11)) {
        // NCO frequency word of the channel, 32 bits over two registers.
        const double fs = 80e6, f = 1.25e6 * (mode + 1) + 0.3125e6 * channel;
        const auto word = static_cast<uint32_t>(std::llround(f / fs * 4294967296.0));
        v = static_cast<uint16_t>(reg == 0x10 ? word & 0xFFFF : word >> 16);
      } else if (block == 0 && reg == 0x20) {
        v = static_cast<uint16_t>(2u << (mode % 6));  // decimation
      } else if (block == 1 && reg == 0x05) {
        v = static_cast<uint16_t>(0x0100 + mode * 3);  // channel gain
      }
      r.push_back({page, reg, v});
    }
  }
  std::vector<int16_t> h = Coefficients(index);
  if (index % 2 == 1) {
    // The partner's filter must differ in every tap.
    const std::vector<int16_t> other = Coefficients(index - 1);
    for (int i = 0; i < kTaps; ++i) {
      if (h[i] == other[i]) h[i] = static_cast<int16_t>(h[i] + (h[i] >= 0 ? 1 : -1));
    }
  }
  for (uint16_t reg = 0; reg < kTaps; ++reg) r.push_back({128, reg, static_cast<uint16_t>(h[reg])});
  for (uint16_t reg = kTaps; reg < 256; ++reg) r.push_back({128, reg, FixedValue(128, reg)});
  for (uint16_t reg = 0; reg < 52; ++reg) {
    const uint16_t v = reg == 0 ? static_cast<uint16_t>(0x0040 + mode) : FixedValue(160, reg);
    r.push_back({160, reg, v});
  }
  r.push_back({0xFFFF, 0, 0x5900});
  r.push_back({0xFFFF, 3, 0x01FF});
  r.push_back({0xFFFF, 1, 4});
  r.push_back({0xFFFF, 1, 12});
  return r;
}

std::string Generate() {
  const std::vector<uint16_t> numbers = SetupNumbers();
  std::ostringstream out;
  out << "// Generated at build time by tools/gen/gen_ddc_base_setups.cpp.\n"
         "// STAND-IN DATA: 55 made-up lists of 1337 register writes {page, register, value}\n"
         "// in the shape of the DDC base setups, not the real chip settings.\n"
         "#include \"hwdriver/ddc_base_setups.h\"\n\nnamespace {\n\n";
  char buf[64];
  std::vector<std::vector<Record>> setups;
  for (size_t i = 0; i < numbers.size(); ++i) {
    setups.push_back(Setup(static_cast<int>(i)));
    const std::vector<Record>& s = setups.back();
    if (s.size() != kRecords) {
      std::fprintf(stderr, "setup %u has %zu records\n", numbers[i], s.size());
      std::exit(1);
    }
    out << "constexpr sDDC_REQUEST kSetup" << numbers[i] << "[kDDC_BASE_SETUP_RECORDS] = {\n";
    for (size_t k = 0; k < s.size(); ++k) {
      std::snprintf(buf, sizeof buf, "{0x%X,0x%X,0x%X},", s[k].page, s[k].reg, s[k].value);
      out << buf << ((k % 8 == 7 || k + 1 == s.size()) ? "\n" : "");
    }
    out << "};\n\n";
  }
  size_t differ = 0;
  for (size_t k = 0; k < kRecords; ++k) differ += setups[0][k].value != setups[1][k].value;
  if (differ != kTaps) {
    std::fprintf(stderr, "setups 1 and 2 differ in %zu records, not %d\n", differ, kTaps);
    std::exit(1);
  }
  out << "}  // namespace\n\nconst sDDC_BASE_SETUP g_asDDC_BASE_SETUPS[kDDC_BASE_SETUP_COUNT] = {\n";
  for (uint16_t n : numbers) out << "    {" << n << ", kSetup" << n << "},\n";
  out << "};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = Generate();
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_ddc_base_setups OUT.cpp\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  return out.good() ? 0 : 1;
}
