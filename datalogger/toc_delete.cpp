// Deleting measurements and records marked for deletion.
#include <algorithm>

#include "common/global_parameters.h"
#include "datalogger/file_names.h"
#include "datalogger/free_slots.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"

namespace {

// Comparing in 64 bits first keeps the cast lossless: 300 less 500 gives 0, and an amount that
// reaches the cast is below value.
uint32_t SubtractFloor0(uint32_t value, uint64_t amount) {
  return amount >= value ? 0 : value - static_cast<uint32_t>(amount);
}

// Deletes one file of the record when it is there and accounts its size.
void DeleteCounted(sDL_STORE& s, sTOC_ENTRY& e, const char16_t* path) {
  // The size has to be read before the file goes, and is subtracted only once the deletion
  // succeeded.
  uint64_t size = 0;
  if (!plat::fs::GetFileSize(path, &size)) return;  // missing (or not a file)
  if (!plat::fs::DeleteFile(path)) return;
  e.bytes = SubtractFloor0(e.bytes, size);
  s.header.bytesInUse = SubtractFloor0(s.header.bytesInUse, size);
}

// recordIndex is left alone; the entry keeps its number while free.
void ResetEntry(sTOC_ENTRY& e) {
  e.state = kDL_STATE_FREE;
  e.bytes = 0;
  e.time = 0;
  e.series = 0;
  e.fileCount = 0;
  e.highest = 0;
  e.measurements = 0;
  for (auto& f : e.typeFlags) f = 0;
  e.gap = 1;
}

}  // namespace

// Removes one measurement per call. A series of 3 takes calls with 3, 2 and 1, each returning
// early with the slot still in use; a fourth call with 0 deletes the index file and frees the
// slot. A record that is no series is freed by its first call.
eReturnCode DL_DeleteMeasurement(sDL_STORE& s, uint32_t slot, uint32_t measurement) {
  if (slot >= kDL_TOC_ENTRIES) return RC_ARGUMENT;
  sTOC_ENTRY& e = s.entries[slot];
  sTOC_HEADER& h = s.header;
  if (measurement > e.highest) return RC_ARGUMENT;
  s.dirty = true;
  const bool series = e.series != 0;
  const bool valid = e.state == kDL_STATE_VALID;
  char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
  for (uint32_t type = 0; type < kDL_TYPE_SLOTS; ++type) {
    if (e.typeFlags[type] &&
        DL_BuildTypeFileName(s, e.recordIndex, measurement, series, dir, name, type) == RC_OK)
      DeleteCounted(s, e, name);
  }
  const bool named = DL_BuildFileName(s, e.recordIndex, measurement, series, dir, name) == RC_OK;
  if (named) DeleteCounted(s, e, name);
  if (h.files) h.files = h.files - 1;
  if (h.marked) h.marked = h.marked - 1;
  // The first measurement of a directory group (taken from the top) leaves
  // that directory empty.
  if (named && e.measurements % kDL_GROUP_SIZE == 0) plat::fs::RemoveDirectory(dir);
  if (series && e.measurements > 0) {
    e.measurements = e.measurements - 1;
    if (valid && h.measurements) h.measurements = h.measurements - 1;
    return RC_OK;
  }
  if (series && DL_BuildFileName(s, e.recordIndex, 0, true, dir, name) == RC_OK)
    plat::fs::RemoveDirectory(dir);
  if (valid && h.measurements) h.measurements = h.measurements - 1;
  // DeleteCounted has already taken the deleted files off both totals. What is left in e.bytes
  // belongs to files that were missing or stayed, and leaves the total with the record.
  h.bytesInUse = SubtractFloor0(h.bytesInUse, e.bytes);
  // Has to come before ResetEntry, which sets the state to free; the test would then fail and the
  // search would not learn of the slot.
  if (DL_EntryUsed(e)) DL_NoteSlotFreed(s, slot);
  ResetEntry(e);
  h.changed = 1;
  return RC_OK;
}

uint32_t DL_DeleteMarked(sDL_STORE& s, uint32_t maxCount) {
  if (s.header.validRecords >= s.header.usedSlots) return 0;
  if (maxCount == 0) maxCount = 65536;
  const uint32_t used = std::min<uint32_t>(s.header.usedSlots, kDL_TOC_ENTRIES);
  uint32_t deleted = 0;
  uint32_t slot = 0;
  // After a success slot does not advance: the same record is visited until it is no longer
  // marked. maxCount limits deletions, not records, so a long series may be finished by a later
  // call.
  while (slot < used && deleted < maxCount) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state != kDL_STATE_MARKED) {
      ++slot;
      continue;
    }
    uint32_t m = e.measurements;
    if (g_bDELETE_SUB_DATALOGGER && e.series) {
      sSERIES_INDEX index{};
      if (DL_ReadSeriesIndex(s, slot, index) == RC_OK) {
        const uint32_t n = std::min<uint32_t>(index.missingCount, kDL_MAX_SUB_INDEX);
        for (uint32_t k = 0; k < n; ++k)
          if (index.missing[k] <= m) ++m;
      }
    }
    // A record that cannot be deleted would keep this slot marked forever:
    // move on instead of retrying it.
    if (DL_DeleteMeasurement(s, slot, m) != RC_OK) {
      ++slot;
      continue;
    }
    ++deleted;
    plat::Sleep(10);
  }
  return deleted;
}
