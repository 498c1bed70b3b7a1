// Factory EEPROM contents, written the way manufacturing writes them:
// explicit offsets of the EEPROM map, little-endian, word-sum checksums.
#include "sim/factory_hw.h"

#include <cstring>

#include "platform/text/little_endian.h"
#include "sim/hw_state.h"
#include "sim/instrument.h"

namespace sim {
namespace {

// Byte offsets into the image. Each 32-byte header sits directly before its data: 160 + 32 = 192
// and 1312 + 32 = 1344.
constexpr size_t kIdentityHeader = 160, kIdentity = 192, kIdentityLength = 318;
constexpr size_t kBatteryHeader = 1312, kBatteryId = 1344, kBatteryIdLength = 62;

void PutU16(std::string& img, size_t at, uint16_t v) {
  plat::StoreLe16(reinterpret_cast<uint8_t*>(&img[at]), v);
}
void PutU32(std::string& img, size_t at, uint32_t v) {
  plat::StoreLe32(reinterpret_cast<uint8_t*>(&img[at]), v);
}
// UTF-16 text, zero-filled to the field width (in code units).
void PutText(std::string& img, size_t at, const std::u16string& text, size_t units) {
  // The last unit is zero whatever the text, so a text that fills or exceeds the field is cut to
  // units - 1 characters.
  for (size_t i = 0; i < units; ++i) PutU16(img, at + 2 * i, i < text.size() && i + 1 < units ? text[i] : 0);
}
// Adds little-endian 32-bit words modulo 2^32. A tail shorter than a word stays out: 318 bytes
// make 79 words and leave 2 bytes, 62 make 15 and leave 2.
uint32_t WordSum(const std::string& img, size_t at, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= length; i += 4) {
    uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= static_cast<uint32_t>(static_cast<uint8_t>(img[at + i + b])) << (8 * b);
    sum += w;
  }
  return sum;
}
void PutHeader(std::string& img, size_t at, uint32_t checksum, uint32_t length) {
  // Clears the whole header first, since only its first 12 bytes are set below and the image was
  // prefilled with 0xFF.
  std::memset(img.data() + at, 0, 32);
  PutU32(img, at, 1);
  PutU32(img, at + 4, checksum);
  PutU32(img, at + 8, length);
}

}  // namespace

// Builds the image in memory only. Within each record the data comes first and the header last,
// because the header holds the checksum of the finished data.
std::string FactoryCpuEepromImage() {
  std::string img(4096, static_cast<char>(0xFF));
  // Store checksum records 0, 16, 32: cleared (no store vouched for yet).
  for (size_t at : {0u, 16u, 32u}) std::memset(img.data() + at, 0, 8);

  // Gaps between the fields become 0 instead of 0xFF and enter the checksum that way.
  std::memset(img.data() + kIdentity, 0, kIdentityLength);
  PutText(img, kIdentity + 0x000, u"KMW6", 16);
  PutText(img, kIdentity + 0x020, u"1310.0005.06", 16);
  PutText(img, kIdentity + 0x040, u"101234", 16);
  PutText(img, kIdentity + 0x082, u"V0.0.1", 21);
  PutText(img, kIdentity + 0x0AC, u"KMW6", 31);
  // 14 characters are the most a field of 15 units can hold.
  PutText(img, kIdentity + 0x0EC, u"KMW-6 Analyser", 15);
  PutText(img, kIdentity + 0x10C, u"KMW", 15);
  const uint16_t dates[9] = {1, 3, 2024, 14, 3, 2024, 14, 3, 2026};  // firmware, calibration, due
  // Nine 16-bit values from 0x12C, which is 300, end at 318, exactly the identity length.
  for (int i = 0; i < 9; ++i) PutU16(img, kIdentity + 0x12C + 2 * i, dates[i]);
  PutHeader(img, kIdentityHeader, WordSum(img, kIdentity, kIdentityLength), kIdentityLength);

  std::memset(img.data() + kBatteryId, 0, kBatteryIdLength);
  PutText(img, kBatteryId, u"5108_42_07", 31);
  PutHeader(img, kBatteryHeader, WordSum(img, kBatteryId, kBatteryIdLength), kBatteryIdLength);
  return img;
}

bool LayOutFactoryHardware(const std::filesystem::path& deviceRoot, bool force, std::string* error) {
  std::error_code ec;
  // A failed check counts as not existing. Without force, a state.bin already there ends the call
  // before any image is touched.
  const bool existed = std::filesystem::exists(deviceRoot / "hw" / "state.bin", ec);
  if (existed && !force) return true;
  std::shared_ptr<HardwareState> state = HardwareState::Open(deviceRoot, error);
  if (!state) return false;
  // Held until the return, so others that take the lock see the images and the reset state as one
  // step.
  HardwareState::Lock l(*state);
  const std::string cpu = FactoryCpuEepromImage();
  for (int i = 0; i < kEepromCount; ++i) {
    const EepromId id = static_cast<EepromId>(i);
    SharedBlock b = state->Persistent(EepromImageName(id), 4096, 0xFF);
    if (!b.data) {
      if (error)
        *error = (state->Directory() / (std::string(EepromImageName(id)) + ".bin")).string() +
                 ": cannot be written";
      return false;
    }
    // Only the CPU module gets an identity. The others are blanked explicitly, because with force
    // their images may hold older contents.
    if (id == EepromId::CpuModule)
      std::memcpy(b.data, cpu.data(), 4096);
    else
      std::memset(b.data, 0xFF, 4096);
  }
  if (force) {
    HwStateData& d = state->Data();
    // Carried across SetDefaults, so a forced layout resets the inputs but the power cycle count
    // goes on.
    const uint32_t cycles = d.powerCycles;
    HardwareState::SetDefaults(d);
    d.powerCycles = cycles;
  }
  return true;
}

}  // namespace sim
