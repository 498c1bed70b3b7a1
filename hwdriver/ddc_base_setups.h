// The 55 base setups of the DDC: fixed lists of register writes that put the
// chip into one of its configurations. The table is generated once by
// tools/gen/gen_ddc_base_setups and kept as ddc_base_setups_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devio/ddc_requests.h"

constexpr size_t kDDC_BASE_SETUP_RECORDS = 1337;
constexpr size_t kDDC_BASE_SETUP_COUNT = 55;

struct sDDC_BASE_SETUP {
  uint16_t usNumber;  // 1-46, 1001, 1002, 2001, 3001-3006
  const sDDC_REQUEST* psRecords;  // kDDC_BASE_SETUP_RECORDS records
};

extern const sDDC_BASE_SETUP g_asDDC_BASE_SETUPS[kDDC_BASE_SETUP_COUNT];

// The setup with that number, or nullptr.
const sDDC_BASE_SETUP* DDC_FindBaseSetup(uint16_t number);
