// Any bytes as the image's DDC base setup table: parsed without a crash, and
// a table that parses holds every setup it promises, each with the records
// the file gave it.
//
// A table is 441,320 bytes, and the parser only ever decides on its size and
// its 55 setup numbers; mutating whole tables would spend the run copying
// and hashing record bytes. The first byte therefore picks the form of the
// rest of the input:
//   odd:  the file itself, of any size (the size check);
//   even: a table of the right size, built from the 55 setup numbers (two
//         bytes each, little-endian; missing ones are 0) followed by record
//         bytes repeated over every setup's records.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hwdriver/ddc_base_setups.h"

namespace {

constexpr size_t kNumberBytes = 2;
constexpr size_t kSetupBytes = kNumberBytes + kDDC_BASE_SETUP_RECORDS * sizeof(sDDC_REQUEST);
static_assert(kDDC_BASE_SETUP_FILE_BYTES == kDDC_BASE_SETUP_COUNT * kSetupBytes);

uint16_t Le16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

// Lays the compact form out as a table in table (which has the table's size).
// The record bytes are the same for every setup: tiled once, then copied.
void Expand(const uint8_t* data, size_t size, uint8_t* table) {
  constexpr size_t kNumbers = kDDC_BASE_SETUP_COUNT * kNumberBytes;
  constexpr size_t kRecordBytes = kSetupBytes - kNumberBytes;
  static uint8_t records[kRecordBytes];
  if (size <= kNumbers) {
    std::memset(records, 0, kRecordBytes);
  } else {
    size_t done = size - kNumbers < kRecordBytes ? size - kNumbers : kRecordBytes;
    std::memcpy(records, data + kNumbers, done);
    while (done < kRecordBytes) {
      const size_t n = kRecordBytes - done < done ? kRecordBytes - done : done;
      std::memcpy(records + done, records, n);
      done += n;
    }
  }
  for (size_t s = 0; s < kDDC_BASE_SETUP_COUNT; ++s) {
    uint8_t* setup = table + s * kSetupBytes;
    for (size_t b = 0; b < kNumberBytes; ++b) {
      const size_t at = s * kNumberBytes + b;
      setup[b] = at < size ? data[at] : 0;
    }
    std::memcpy(setup + kNumberBytes, records, kRecordBytes);
  }
}

// Every setup of the file is found by its number and holds the file's records.
void CheckHolds(const CDdcBaseSetupFile& file, const uint8_t* table) {
  for (size_t s = 0; s < kDDC_BASE_SETUP_COUNT; ++s) {
    const uint8_t* setup = table + s * kSetupBytes;
    const sDDC_BASE_SETUP* found = file.Find(Le16(setup));
    if (found == nullptr || found->usNumber != Le16(setup) || found->psRecords == nullptr) std::abort();
    // The first and the last record of each setup: a shifted or truncated
    // copy shows in either.
    for (size_t r : {size_t(0), kDDC_BASE_SETUP_RECORDS - 1}) {
      const uint8_t* p = setup + kNumberBytes + r * sizeof(sDDC_REQUEST);
      const sDDC_REQUEST& q = found->psRecords[r];
      if (q.usPage != Le16(p) || q.usRegister != Le16(p + 2) || q.usValue != Le16(p + 4)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool raw = (data[0] & 1) != 0;
  ++data;
  --size;
  CDdcBaseSetupFile file;
  if (raw) {
    if (file.Parse(data, size)) CheckHolds(file, data);
    return 0;
  }
  // Reused, so that no input pays for mapping a table's worth of memory.
  static std::vector<uint8_t> table(kDDC_BASE_SETUP_FILE_BYTES);
  Expand(data, size, table.data());
  if (file.Parse(table.data(), table.size())) CheckHolds(file, table.data());
  return 0;
}
