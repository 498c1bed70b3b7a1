// Operations on a store's TOC object (sDL_STORE). Callers hold the store's
// lock (CStoreData); none of these lock by themselves.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "datalogger/store_layout.h"

// Limits, paths ("TOC.dat", "TOC1.dat" under root), type extensions, the
// volume's block size; then the TOC as clearing it and loading the TOC files
// leaves it (tocFilesValid as for DL_LoadToc).
void DL_InitStore(sDL_STORE& s, const char16_t* root, const char16_t* extension,
                  bool* tocFilesValid = nullptr);
// All header words 0; every entry free with its own slot as record index
// and the gap flag set.
void DL_ClearToc(sDL_STORE& s);
// Loads the TOC files. Failures are ignored (the TOC stays as far as it was
// read) except a header of another type: 414, the TOC left dirty.
// filesValid, when given, receives what DL_TocFilesValid would say of the
// files as they were read, without reading them again.
eReturnCode DL_LoadToc(sDL_STORE& s, bool* filesValid = nullptr);
// Writes both TOC files when the TOC is dirty (or a TOC file is missing);
// 408 when "TOC1.dat" cannot be written (the TOC stays dirty).
eReturnCode DL_SaveToc(sDL_STORE& s);
// Both TOC files exist with a complete type-4 header and data of the
// expected length whose checksum matches.
bool DL_TocFilesValid(const sDL_STORE& s);
// Checksum of header and entries, as kept in the EEPROM.
uint32_t DL_TocChecksum(const sDL_STORE& s);

// Registering files found on the flash (the rebuild) and by the writer.
eReturnCode DL_AddFile(sDL_STORE& s, uint32_t slot, uint32_t measurement, bool series, uint32_t size,
                       uint64_t fileTime);
eReturnCode DL_AddSeriesIndex(sDL_STORE& s, uint32_t slot, uint32_t missingCount, uint32_t highest,
                              bool series, uint32_t size);
eReturnCode DL_AddTypeFile(sDL_STORE& s, uint32_t slot, uint32_t size, uint32_t type);
// Sorts the used slots (valid, marked, free; then time, then record index)
// and recounts measurements, valid records and used slots.
void DL_SortToc(sDL_STORE& s);

// Deletes measurement m of the record in slot (0 of a series: its index);
// the last one frees the slot. 404 for m above the highest measurement.
eReturnCode DL_DeleteMeasurement(sDL_STORE& s, uint32_t slot, uint32_t measurement);
// Deletes up to maxCount (0: 65536) measurements of marked records;
// returns how many deletions it made.
uint32_t DL_DeleteMarked(sDL_STORE& s, uint32_t maxCount);

// The series index of the record in slot (buffer of kDL_SERIES_INDEX_BYTES).
eReturnCode DL_ReadSeriesIndex(sDL_STORE& s, uint32_t slot, sSERIES_INDEX& index);
eReturnCode DL_WriteSeriesIndex(sDL_STORE& s, uint32_t slot, const sSERIES_INDEX& index);
// The slot a new record goes to and the record index it gets: the first
// slot whose entry is neither valid nor marked, and the lowest record index
// below 10000 that no valid or marked entry holds (the rebuild files a record
// under its record index, so indexes stay within the entries). False when
// either is exhausted. O(1) amortised over a fill or a purge.
bool DL_FindFreeSlot(sDL_STORE& s, uint32_t* slot, uint32_t* index);
// Replaces entries[slot] and keeps the free-slot search true; every change of
// an entry's state between used and not, or of a used entry's record index,
// goes through here or through the operations above.
void DL_ReplaceEntry(sDL_STORE& s, uint32_t slot, const sTOC_ENTRY& e);
// After entries changed wholesale: the next search rebuilds from them.
void DL_ForgetFreeSlots(sDL_STORE& s);

// Finishes an open series: writes its index with the highest measurement
// and counts it.
void DL_CloseSeries(sDL_STORE& s);
