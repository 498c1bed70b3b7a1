// The 55 base setups of the DDC: fixed lists of register writes that put the
// chip into one of its configurations.
//
// STAND-IN DATA. The real setups come from the DDC's hardware description,
// which this system does not have. tools/gen/gen_ddc_base_setups makes a
// table of the same shape at build time (55 setups of 1337 records: reset,
// the paged configuration, the start writes; pairs that differ only in their
// 216 filter coefficients), so the driver, the self test and the DDC model
// run their real paths, but no value in it is a real chip setting.
//
// A real table, when the image has one, takes its place: the file
// kDDC_BASE_SETUP_FILE holds kDDC_BASE_SETUP_COUNT setups, each its 16-bit
// number followed by kDDC_BASE_SETUP_RECORDS records {page, register, value}
// of 16 bits, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/devio/ddc_requests.h"

constexpr size_t kDDC_BASE_SETUP_RECORDS = 1337;
constexpr size_t kDDC_BASE_SETUP_COUNT = 55;

struct sDDC_BASE_SETUP {
  uint16_t usNumber;              // 1-46, 1001, 1002, 2001, 3001-3006
  const sDDC_REQUEST* psRecords;  // kDDC_BASE_SETUP_RECORDS records
};

extern const sDDC_BASE_SETUP g_asDDC_BASE_SETUPS[kDDC_BASE_SETUP_COUNT];

// The stand-in setup with that number, or nullptr.
const sDDC_BASE_SETUP* DDC_FindBaseSetup(uint16_t number);

constexpr const char16_t* kDDC_BASE_SETUP_FILE = u"\\Windows\\DdcBaseSetups.bin";
constexpr size_t kDDC_BASE_SETUP_FILE_BYTES =
    kDDC_BASE_SETUP_COUNT * (2 + kDDC_BASE_SETUP_RECORDS * sizeof(sDDC_REQUEST));

// The setups of a table file.
class CDdcBaseSetupFile {
 public:
  // False (and nothing kept) unless the bytes are exactly a table of
  // distinct, non-zero setup numbers.
  bool Parse(const uint8_t* data, size_t size);
  // The setup with that number, or nullptr.
  const sDDC_BASE_SETUP* Find(uint16_t number) const;

 private:
  std::vector<sDDC_REQUEST> records_;
  std::vector<sDDC_BASE_SETUP> setups_;
};
