// Bookkeeping of the free-slot search (sDL_FREE_SLOTS) for the TOC
// operations that change one entry in place.
#pragma once

#include <cstdint>

#include "datalogger/store_layout.h"

inline bool DL_EntryUsed(const sTOC_ENTRY& e) {
  return e.state == kDL_STATE_VALID || e.state == kDL_STATE_MARKED;
}

// entries[slot] has just become used (it was neither valid nor marked).
void DL_NoteSlotTaken(sDL_STORE& s, uint32_t slot);
// entries[slot], used until now, is about to be freed (its record index
// still the one it was used with).
void DL_NoteSlotFreed(sDL_STORE& s, uint32_t slot);
