// The free-slot search of the record writer.
#include "datalogger/free_slots.h"
#include "datalogger/toc.h"

namespace {

void Rebuild(sDL_STORE& s) {
  sDL_FREE_SLOTS& f = s.freeSlots;
  f.holders.fill(0);
  for (const sTOC_ENTRY& e : s.entries)
    if (DL_EntryUsed(e) && e.recordIndex < kDL_TOC_ENTRIES) ++f.holders[e.recordIndex];
  f.slotCursor = 0;
  f.indexCursor = 0;
  f.known = true;
}

}  // namespace

void DL_NoteSlotTaken(sDL_STORE& s, uint32_t slot) {
  sDL_FREE_SLOTS& f = s.freeSlots;
  if (!f.known) return;
  const uint32_t index = s.entries[slot].recordIndex;
  // Both cursors stay true: taking room never opens room below them.
  if (index < kDL_TOC_ENTRIES) ++f.holders[index];
}

void DL_NoteSlotFreed(sDL_STORE& s, uint32_t slot) {
  sDL_FREE_SLOTS& f = s.freeSlots;
  if (!f.known) return;
  const uint32_t index = s.entries[slot].recordIndex;
  if (index < kDL_TOC_ENTRIES && f.holders[index] && --f.holders[index] == 0 && index < f.indexCursor)
    f.indexCursor = index;
  if (slot < f.slotCursor) f.slotCursor = slot;
}

bool DL_FindFreeSlot(sDL_STORE& s, uint32_t* slot, uint32_t* index) {
  sDL_FREE_SLOTS& f = s.freeSlots;
  if (!f.known) Rebuild(s);
  // Every step a cursor moves over an entry in use or an index held, which
  // only a take made so (or the rebuild): amortised O(1) per take.
  while (f.slotCursor < kDL_TOC_ENTRIES && DL_EntryUsed(s.entries[f.slotCursor])) ++f.slotCursor;
  while (f.indexCursor < kDL_TOC_ENTRIES && f.holders[f.indexCursor]) ++f.indexCursor;
  if (f.slotCursor == kDL_TOC_ENTRIES || f.indexCursor == kDL_TOC_ENTRIES) return false;
  *slot = f.slotCursor;
  *index = f.indexCursor;
  return true;
}

void DL_ReplaceEntry(sDL_STORE& s, uint32_t slot, const sTOC_ENTRY& e) {
  if (DL_EntryUsed(s.entries[slot])) DL_NoteSlotFreed(s, slot);
  s.entries[slot] = e;
  if (DL_EntryUsed(e)) DL_NoteSlotTaken(s, slot);
}

void DL_ForgetFreeSlots(sDL_STORE& s) {
  s.freeSlots.known = false;
}
