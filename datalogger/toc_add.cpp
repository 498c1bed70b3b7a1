// Registering files in the TOC, and sorting it.
#include <algorithm>

#include "datalogger/free_slots.h"
#include "datalogger/toc.h"

namespace {

// Slots 0..maxSlots: record indexes 0..9999 fill the 10000 entries (the
// rebuild files a record under its record index).
bool SlotInRange(const sDL_STORE& s, uint32_t slot) {
  return slot <= s.maxSlots && slot < kDL_TOC_ENTRIES;
}

// The two flags have different lifetimes: DL_SaveToc clears dirty but leaves changed, so a TOC
// saved before sorting is still sorted by the next DL_SortToc, which clears changed.
void MarkChanged(sDL_STORE& s) {
  s.dirty = true;
  s.header.changed = 1;
}

}  // namespace

eReturnCode DL_AddFile(sDL_STORE& s, uint32_t slot, uint32_t measurement, bool series, uint32_t size,
                       uint64_t fileTime) {
  if (!SlotInRange(s, slot) || (measurement == 0 && !series)) return RC_ARGUMENT;
  sTOC_ENTRY& e = s.entries[slot];
  sTOC_HEADER& h = s.header;
  const bool first = e.state != kDL_STATE_VALID;
  // A marked entry becomes valid here too, but its record index is already held in the free-slot
  // search; noting it again would count the holder twice.
  const bool wasUsed = DL_EntryUsed(e);
  e.state = kDL_STATE_VALID;
  if (!wasUsed) DL_NoteSlotTaken(s, slot);
  e.series = series ? 1 : 0;
  if (fileTime > e.time) e.time = fileTime;
  e.fileCount = e.fileCount + 1;
  h.bytesCounted = h.bytesCounted + size;
  h.files = h.files + 1;
  // A high-water mark, not a count: filing slot 4 first gives 5.
  h.usedSlots = std::max<uint32_t>(h.usedSlots, slot + 1);
  if (first) {
    h.validRecords = h.validRecords + 1;
    e.highest = measurement;
    e.measurements = e.measurements + 1;
    h.measurements = h.measurements + 1;
  } else if (series && measurement > e.highest) {
    e.highest = measurement;
    e.measurements = e.measurements + 1;
    h.measurements = h.measurements + 1;
  }
  e.bytes = e.bytes + size;
  // The extra one stands for the index file. Measurements 1 to 3 alone give 3 + 1 != 3, a gap,
  // until the index arrives as the fourth file.
  e.gap = series ? (e.highest + 1 != e.fileCount) : 0;
  MarkChanged(s);
  return RC_OK;
}

eReturnCode DL_AddSeriesIndex(sDL_STORE& s, uint32_t slot, uint32_t missingCount, uint32_t highest,
                              bool series, uint32_t size) {
  if (!series || !SlotInRange(s, slot)) return RC_ARGUMENT;
  // The counts come from a file on the flash: an index that claims more
  // missing measurements than it has, or more than a series can hold, is
  // refused instead of wrapping the measurement count.
  if (missingCount > highest || highest > s.maxSubIndex) return RC_ARGUMENT;
  sTOC_ENTRY& e = s.entries[slot];
  sTOC_HEADER& h = s.header;
  h.bytesCounted = h.bytesCounted + size;
  h.files = h.files + 1;
  e.series = 1;
  // With highest 10 and 2 missing, 8 measurements remain. The gap test below uses this number
  // instead of highest, so known missing measurements are no gap once 9 files are counted.
  e.measurements = highest - missingCount;
  e.highest = highest;
  h.measurements = h.measurements + (highest - missingCount);
  e.bytes = e.bytes + size;
  e.fileCount = e.fileCount + 1;
  e.gap = e.measurements + 1 != e.fileCount;
  MarkChanged(s);
  return RC_OK;
}

eReturnCode DL_AddTypeFile(sDL_STORE& s, uint32_t slot, uint32_t size, uint32_t type) {
  if (type >= kDL_TYPE_SLOTS || !SlotInRange(s, slot)) return RC_ARGUMENT;
  sTOC_ENTRY& e = s.entries[slot];
  // fileCount stays as it is: the gap test weighs it against measurements and the index, and a
  // type file would upset that balance.
  e.typeFlags[type] = 1;
  e.bytes = e.bytes + size;
  s.header.bytesCounted = s.header.bytesCounted + size;
  s.dirty = true;
  return RC_OK;
}

void DL_SortToc(sDL_STORE& s) {
  // Sorting moves entries between slots, and openSeriesSlot would then point at another record, so
  // an open series postpones it.
  if ((!s.dirty && !s.header.changed) || s.seriesOpen) return;
  const uint32_t used = std::min<uint32_t>(s.header.usedSlots, kDL_TOC_ENTRIES);
  std::sort(s.entries.begin(), s.entries.begin() + used, [](const sTOC_ENTRY& a, const sTOC_ENTRY& b) {
    if (a.state != b.state) return a.state > b.state;
    if (a.time != b.time) return a.time < b.time;
    return a.recordIndex < b.recordIndex;
  });
  // The search cursors refer to positions before the sort. Record indexes travel with their
  // entries, so slot and record index may differ from here on.
  DL_ForgetFreeSlots(s);
  uint32_t measurements = 0, valid = 0, usedSlots = 0;
  for (uint32_t slot = 0; slot <= s.maxSlots && slot < kDL_TOC_ENTRIES; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    // Free entries sort last, so the first one ends the recount.
    if (e.state == 0) break;
    if (e.state == kDL_STATE_VALID) {
      measurements += e.measurements;
      ++valid;
      ++usedSlots;
    } else if (e.state == kDL_STATE_MARKED) {
      ++usedSlots;
    }
  }
  s.header.measurements = measurements;
  s.header.validRecords = valid;
  s.header.usedSlots = usedSlots;
  s.dirty = true;
  s.header.changed = 0;
}
