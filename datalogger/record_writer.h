// The record writer: creates records in a store the way the firmware's
// writer does (single and series records, with and without compression,
// series index and additional type files) and marks records for deletion,
// keeping the TOC consistent: counts, bytes in use, slots, gap flags and
// time stamps follow the same rules as the rebuild, so a store written here
// and then rebuilt from its files has the same records and counts.
//
// Before the first file of a record is written the store withdraws its
// EEPROM checksum; the caller saves the TOC (CStoreData::SaveToc) when done.
#pragma once

#include <cstdint>
#include <vector>

#include "common/return_code.h"
#include "datalogger/store_data.h"

// The type of measurement data files (the TOC uses 4, series indexes 1).
constexpr uint32_t kDL_FILE_TYPE_MEASUREMENT = 2;

struct sDL_RECORD_PLAN {
  bool series = false;
  uint32_t measurements = 1;      // highest measurement number of a series
  std::vector<uint32_t> missing;  // series measurements left out (ascending)
  uint32_t bytesPerFile = 256;    // data bytes of each measurement file
  bool compressed = false;
  std::vector<uint32_t> typeFiles;  // additional types (0-3) written per measurement
  uint32_t seed = 0;                // varies the file contents
};

// Writes one record into the first free slot under an unused record index.
// On a failure (a full flash: 408) every file of the record is removed again
// and the TOC is as before; the slot is returned in *slot on success.
eReturnCode DL_WriteRecord(CStoreData& store, const sDL_RECORD_PLAN& plan, uint32_t* slot = nullptr);
// Marks the valid record in slot for deletion (404 when there is none).
eReturnCode DL_MarkRecord(CStoreData& store, uint32_t slot);
// The deletions the purge will make for the record in slot: one per
// measurement, plus its index for a series.
uint32_t DL_DeletionsOfRecord(const sTOC_ENTRY& entry);
