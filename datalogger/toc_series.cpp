// Series index files: reading, writing, and closing an open series.
#include "datalogger/data_file.h"
#include "datalogger/file_names.h"
#include "datalogger/free_slots.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

// Measurement 0 of a series names its index file. The path uses the entry's record index because
// sorting can move the record to another slot.
eReturnCode IndexPath(const sDL_STORE& s, uint32_t slot, char16_t* dir, char16_t* name) {
  if (slot >= kDL_TOC_ENTRIES) return RC_ARGUMENT;
  return DL_BuildFileName(s, s.entries[slot].recordIndex, 0, true, dir, name);
}

}  // namespace

eReturnCode DL_ReadSeriesIndex(sDL_STORE& s, uint32_t slot, sSERIES_INDEX& index) {
  char16_t dir[kDL_PATH_CHARS];
  sDL_FILE f;
  if (const eReturnCode rc = IndexPath(s, slot, dir, f.path); rc != RC_OK) return rc;
  f.header.type = kDL_FILE_TYPE_SERIES_INDEX;
  f.data = reinterpret_cast<uint8_t*>(&index);
  f.capacity = sizeof(index);
  // Only its contents count: read whole in one call, no creation time.
  return DL_ReadFileContents(f, false, false);
}

eReturnCode DL_WriteSeriesIndex(sDL_STORE& s, uint32_t slot, const sSERIES_INDEX& index) {
  char16_t dir[kDL_PATH_CHARS];
  sDL_FILE f;
  if (const eReturnCode rc = IndexPath(s, slot, dir, f.path); rc != RC_OK) return rc;
  plat::fs::CreateDirectories(dir);
  f.header.type = kDL_FILE_TYPE_SERIES_INDEX;
  // The cast is needed because sDL_FILE uses one non-const data pointer for reading and writing.
  f.data = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(&index));
  f.capacity = sizeof(index);
  return DL_WriteFileCompressed(f, 32, 64);
}

void DL_CloseSeries(sDL_STORE& s) {
  if (s.seriesOpen && s.openSeriesSlot < kDL_TOC_ENTRIES && s.entries[s.openSeriesSlot].highest != 0) {
    const uint32_t slot = s.openSeriesSlot;
    sTOC_ENTRY& e = s.entries[slot];
    sTOC_HEADER& h = s.header;
    sSERIES_INDEX index{};
    // An existing index keeps its list of missing measurements and only gets a new highest; an
    // unreadable one starts empty.
    if (DL_ReadSeriesIndex(s, slot, index) != RC_OK) index = sSERIES_INDEX{};
    index.highest = e.highest;
    char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
    uint64_t size = 0;
    // Only an index that reached the flash is counted: the TOC must never
    // name a file that is not there.
    if (DL_WriteSeriesIndex(s, slot, index) == RC_OK && IndexPath(s, slot, dir, name) == RC_OK &&
        plat::fs::GetFileSize(name, &size)) {
      // The size comes from the file system, since the index goes through DL_WriteFileCompressed
      // and sizeof(index) need not match the file.
      e.bytes = e.bytes + static_cast<uint32_t>(size);
      h.bytesCounted = h.bytesCounted + static_cast<uint32_t>(size);
      h.bytesInUse = h.bytesInUse + static_cast<uint32_t>(size);
      e.gap = 0;
      e.fileCount = e.fileCount + 1;
      h.files = h.files + 1;
      // A series not yet counted becomes a valid record here. As in DL_AddFile, an entry already
      // in use is not noted as taken a second time.
      if (!s.seriesCounted) {
        const bool wasUsed = DL_EntryUsed(e);
        e.state = kDL_STATE_VALID;
        if (!wasUsed) DL_NoteSlotTaken(s, slot);
        e.series = 1;
        h.validRecords = h.validRecords + 1;
        if (h.usedSlots < slot + 1) h.usedSlots = slot + 1;
      }
      s.dirty = true;
    }
  }
  // Cleared even when the index could not be written or there was nothing to index; an open series
  // would keep DL_SortToc from sorting.
  s.seriesOpen = false;
  s.seriesCounted = false;
}
