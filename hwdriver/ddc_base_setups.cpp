/*
 * Finds base setups by number, in the built-in table or in one decoded from a file. Parse has to
 * succeed before Find can return anything, and the pointers Find hands out refer to the object's
 * own vectors, so they end with the object or its next Parse.
 */
#include "hwdriver/ddc_base_setups.h"

#include <set>

#include "platform/text/little_endian.h"

const sDDC_BASE_SETUP* DDC_FindBaseSetup(uint16_t number) {
  for (const sDDC_BASE_SETUP& s : g_asDDC_BASE_SETUPS) {
    if (s.usNumber == number) return &s;
  }
  return nullptr;
}

bool CDdcBaseSetupFile::Parse(const uint8_t* data, size_t size) {
  records_.clear();
  setups_.clear();
  if (data == nullptr || size != kDDC_BASE_SETUP_FILE_BYTES) return false;
  std::vector<sDDC_REQUEST> records(kDDC_BASE_SETUP_COUNT * kDDC_BASE_SETUP_RECORDS);
  std::vector<uint16_t> numbers;
  std::set<uint16_t> seen;
  const uint8_t* p = data;
  for (size_t s = 0; s < kDDC_BASE_SETUP_COUNT; ++s) {
    const uint16_t number = plat::LoadLe16(p);
    p += 2;
    if (number == 0 || !seen.insert(number).second) return false;
    numbers.push_back(number);
    for (size_t r = 0; r < kDDC_BASE_SETUP_RECORDS; ++r, p += 6)
      records[s * kDDC_BASE_SETUP_RECORDS + r] = {plat::LoadLe16(p), plat::LoadLe16(p + 2),
                                                  plat::LoadLe16(p + 4)};
  }
  // Reached only when all numbers are valid, so a rejected table leaves both members empty. The
  // records are in place before setups_ takes addresses in them.
  records_ = std::move(records);
  for (size_t s = 0; s < kDDC_BASE_SETUP_COUNT; ++s)
    setups_.push_back({numbers[s], records_.data() + s * kDDC_BASE_SETUP_RECORDS});
  return true;
}

const sDDC_BASE_SETUP* CDdcBaseSetupFile::Find(uint16_t number) const {
  for (const sDDC_BASE_SETUP& s : setups_)
    if (s.usNumber == number) return &s;
  return nullptr;
}
