/*
 * Writes whole records with generated contents into a store and marks existing ones for deletion.
 * DL_WriteRecord takes a free TOC slot, writes each file through a RecordTransaction and enters it
 * in the TOC right after; a series gets its index file last and is then closed. The transaction
 * keeps the header and entry as they were before the first change, so a failure can undo files and
 * TOC together. Writing and marking both hold the store's lock from start to end.
 */
#include "datalogger/record_writer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "datalogger/data_file.h"
#include "datalogger/file_names.h"
#include "datalogger/file_time.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace {

// Measurement-like contents: short varying stretches between runs of equal
// bytes, so that the compressed writer has work of both kinds: stretches of
// 128 bytes, random and zero by turns.
std::vector<uint8_t> Contents(uint32_t size, uint32_t seed, uint32_t measurement) {
  std::vector<uint8_t> data(size);  // zero
  // The same seed and measurement give the same bytes again, as the unsigned arithmetic simply
  // wraps.
  uint32_t x = seed * 2654435761u + measurement * 40503u + 1;
  // For size 300, bytes 0-127 are random, 128-255 stay zero and 256-299 are random again.
  for (uint32_t start = 0; start < size; start += 256) {
    const uint32_t end = std::min(size, start + 128);
    for (uint32_t i = start; i < end; ++i) {
      x = x * 1103515245u + 12345u;
      // The low bits of such a generator repeat after short periods, so a higher byte is taken.
      data[i] = static_cast<uint8_t>(x >> 16);
    }
  }
  return data;
}

// Undo record for one slot. It must be constructed before the slot or the header is changed, since
// the constructor takes the copies that RollBack restores.
class RecordTransaction {
 public:
  RecordTransaction(sDL_STORE& s, uint32_t slot)
      : s_(s), slot_(slot), header_(s.header), entry_(s.entries[slot]) {}

  // Writes one data file and returns its size and creation time.
  eReturnCode WriteFile(const char16_t* dir, const char16_t* path, std::vector<uint8_t>& data,
                        bool compressed, uint64_t* size, uint64_t* fileTime) {
    sDL_FILE f;
    plat::CopyBounded(f.path, kDL_PATH_CHARS, plat::FieldView(path, kDL_PATH_CHARS));
    f.header.type = kDL_FILE_TYPE_MEASUREMENT;
    f.data = data.data();
    f.capacity = static_cast<uint32_t>(data.size());
    f.creationTime = plat::GetLocalTime();
    // Whole or not at all: a file torn by a power cut would be taken by the
    // rebuild for a complete measurement.
    auto write = [&] { return DL_WriteFileWhole(f, compressed, 32, 64); };
    // The record directory is made when the first file of it meets its
    // absence, not looked up before every file.
    eReturnCode rc = write();
    if (rc == RC_PATH_NOT_FOUND) {
      if (!plat::fs::CreateDirectories(dir)) return RC_DEVICE;
      rc = write();
    }
    // The directory exists by now, so a path still not found is reported as a device error.
    if (rc != RC_OK) return rc == RC_PATH_NOT_FOUND ? RC_DEVICE : rc;
    written_.emplace_back(path);
    // The size and creation time the file was written with (the file
    // system keeps the creation time exactly as set).
    *size = f.bytesWritten;
    *fileTime = DL_SystemTimeToFileTime(f.creationTime);
    return RC_OK;
  }
  void NoteFile(const char16_t* path) { written_.emplace_back(path); }

  // Removes what was written and puts the TOC back as it was.
  void RollBack() {
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) plat::fs::DeleteFile(*it);
    for (uint32_t m = 0; m <= 1; ++m) {
      char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
      if (DL_BuildFileName(s_, entry_.recordIndex, m, true, dir, name) == RC_OK)
        plat::fs::RemoveDirectory(dir);
    }
    s_.header = header_;
    DL_ReplaceEntry(s_, slot_, entry_);
    // A series left open here would make the next DL_WriteRecord refuse to start.
    s_.seriesOpen = false;
    s_.seriesCounted = false;
    s_.dirty = true;
  }

 private:
  sDL_STORE& s_;
  uint32_t slot_;
  sTOC_HEADER header_;
  sTOC_ENTRY entry_;
  std::vector<plat::WString> written_;
};

// Writes the main file and its type files for measurement m. Each file is written before the TOC
// learns of it, because the entry needs the size and, for the main file, the time that the write
// returns.
eReturnCode WriteMeasurement(sDL_STORE& s, RecordTransaction& tx, uint32_t slot, uint32_t m,
                             const sDL_RECORD_PLAN& plan) {
  const uint32_t index = s.entries[slot].recordIndex;
  char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
  if (const eReturnCode rc = DL_BuildFileName(s, index, m, plan.series, dir, name); rc != RC_OK) return rc;
  std::vector<uint8_t> data = Contents(plan.bytesPerFile, plan.seed, m);
  uint64_t size = 0, fileTime = 0;
  if (const eReturnCode rc = tx.WriteFile(dir, name, data, plan.compressed, &size, &fileTime); rc != RC_OK)
    return rc;
  if (const eReturnCode rc = DL_AddFile(s, slot, m, plan.series, static_cast<uint32_t>(size), fileTime);
      rc != RC_OK)
    return rc;
  s.header.bytesInUse = s.header.bytesInUse + static_cast<uint32_t>(size);
  if (plan.series) s.seriesCounted = true;
  for (const uint32_t type : plan.typeFiles) {
    if (DL_BuildTypeFileName(s, index, m, plan.series, dir, name, type) != RC_OK) return RC_ARGUMENT;
    // Half the main size plus one is never empty: 1000 gives 501 and 0 gives 1. The shifted seed
    // makes the contents differ from the main file's.
    std::vector<uint8_t> extra = Contents(plan.bytesPerFile / 2 + 1, plan.seed + type + 1, m);
    if (const eReturnCode rc = tx.WriteFile(dir, name, extra, false, &size, &fileTime); rc != RC_OK)
      return rc;
    DL_AddTypeFile(s, slot, static_cast<uint32_t>(size), type);
    s.header.bytesInUse = s.header.bytesInUse + static_cast<uint32_t>(size);
  }
  return RC_OK;
}

eReturnCode WriteSeriesIndex(sDL_STORE& s, RecordTransaction& tx, uint32_t slot,
                             const sDL_RECORD_PLAN& plan) {
  sSERIES_INDEX index{};
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(plan.missing.size()), kDL_MAX_SUB_INDEX);
  // The highest number includes the gaps: 10 measurements with 3 and 7 missing give highest 10 and
  // missingCount 2, with eight measurements written.
  index.highest = plan.measurements;
  index.missingCount = n;
  for (uint32_t k = 0; k < n; ++k) index.missing[k] = plan.missing[k];
  char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
  DL_BuildFileName(s, s.entries[slot].recordIndex, 0, true, dir, name);
  // Noted before the write, so that RollBack deletes the index file even if writing it fails
  // later.
  tx.NoteFile(name);
  return DL_WriteSeriesIndex(s, slot, index);
}

}  // namespace

eReturnCode DL_WriteRecord(CStoreData& store, const sDL_RECORD_PLAN& plan, uint32_t* slotOut) {
  std::lock_guard guard(store.Lock());
  sDL_STORE* toc = store.Toc();
  if (!toc) return RC_GENERAL;
  sDL_STORE& s = *toc;
  if (s.seriesOpen) return RC_GENERAL;
  if (store.IsDamaged()) return RC_NEEDS_REORG;
  if (plan.series ? (plan.measurements == 0 || plan.measurements > s.maxSubIndex) : plan.measurements != 1)
    return RC_ARGUMENT;
  // Checked before a slot is taken, so a bad plan changes nothing in the store.
  for (const uint32_t type : plan.typeFiles)
    if (type >= s.typeCount) return RC_ARGUMENT;
  uint32_t slot = 0, index = 0;
  if (!DL_FindFreeSlot(s, &slot, &index)) return RC_NO_MEMORY;

  store.InvalidateChecksum();
  RecordTransaction tx(s, slot);
  // Set first because the file names are built from the entry's record index.
  s.entries[slot].recordIndex = index;
  eReturnCode rc = RC_OK;
  if (!plan.series) {
    rc = WriteMeasurement(s, tx, slot, 1, plan);
  } else {
    s.seriesOpen = true;
    s.openSeriesSlot = slot;
    s.seriesCounted = false;
    for (uint32_t m = 1; m <= plan.measurements && rc == RC_OK; ++m)
      if (!std::binary_search(plan.missing.begin(), plan.missing.end(), m))
        rc = WriteMeasurement(s, tx, slot, m, plan);
    if (rc == RC_OK) rc = WriteSeriesIndex(s, tx, slot, plan);
    if (rc == RC_OK) {
      // The close is judged by the file count, which has to change when the index file is entered.
      const uint32_t filesBefore = s.header.files;
      DL_CloseSeries(s);
      if (s.header.files == filesBefore) rc = RC_DEVICE;  // the index did not reach the flash
    }
  }
  if (rc != RC_OK) {
    tx.RollBack();
    return rc;
  }
  // The slot is handed out only on success; after a failure the caller's variable is unchanged.
  if (slotOut) *slotOut = slot;
  return RC_OK;
}

// A series counts its index file as well: 8 measurements make 9 deletions, a single record makes
// 1.
uint32_t DL_DeletionsOfRecord(const sTOC_ENTRY& entry) {
  return entry.series ? entry.measurements + 1 : 1;
}

// Changes only the entry's state and the header's counters; the files stay. Only a valid entry is
// accepted, so marking a record twice fails instead of counting it twice.
eReturnCode DL_MarkRecord(CStoreData& store, uint32_t slot) {
  std::lock_guard guard(store.Lock());
  sDL_STORE* toc = store.Toc();
  if (!toc || slot >= kDL_TOC_ENTRIES || toc->entries[slot].state != kDL_STATE_VALID) return RC_ARGUMENT;
  sDL_STORE& s = *toc;
  sTOC_ENTRY& e = s.entries[slot];
  if (s.seriesOpen && s.openSeriesSlot == slot) return RC_GENERAL;
  e.state = kDL_STATE_MARKED;
  // Subtracting at most what is there keeps a counter at 0 instead of wrapping to a huge number; 3
  // measurements less an entry's 5 gives 0.
  s.header.validRecords = s.header.validRecords - std::min<uint32_t>(1, s.header.validRecords);
  s.header.measurements = s.header.measurements - std::min<uint32_t>(e.measurements, s.header.measurements);
  s.header.marked = s.header.marked + DL_DeletionsOfRecord(e);
  s.header.changed = 1;
  s.dirty = true;
  return RC_OK;
}
