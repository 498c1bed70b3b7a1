// The TOC object's life: initialisation, clearing, loading and saving the
// TOC files, their validity and the TOC checksum.
#include <algorithm>
#include <vector>

#include "datalogger/checksum.h"
#include "datalogger/data_file.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

void SetPath(char16_t* out, const char16_t* root, plat::WStringView name) {
  plat::CopyBounded(out, kDL_PATH_CHARS, plat::FieldView(root, kDL_PATH_CHARS));
  plat::AppendBounded(out, kDL_PATH_CHARS, name);
}

sDL_FILE TocFile(const char16_t* path, void* data, uint32_t size) {
  sDL_FILE f;
  plat::CopyBounded(f.path, kDL_PATH_CHARS, plat::FieldView(path, kDL_PATH_CHARS));
  f.header.type = kDL_FILE_TYPE_TOC;
  f.data = static_cast<uint8_t*>(data);
  f.capacity = size;
  return f;
}

// Reads one TOC file into its place in the TOC; true when it is complete:
// the right type, data of exactly the expected length, checksum matching.
// The open loads and judges the files from this one read: the entries file
// is 480 KB, and reading it twice doubled the cost of opening a store.
bool ReadTocFile(const char16_t* path, void* data, uint32_t length, uint32_t* typeRead) {
  sDL_FILE f = TocFile(path, data, length);
  const bool complete = DL_ReadFile(f, false, false) == RC_OK && f.header.length == length;
  if (typeRead) *typeRead = f.header.type;
  return complete;
}

bool TocFileComplete(const char16_t* path, uint32_t length) {
  // Kept for the thread's next check: the self test checks each store's
  // files right after opening it, and a new 480 KB buffer would be cleared
  // and faulted in every time.
  thread_local std::vector<uint8_t> buffer;
  if (buffer.size() < length) buffer.resize(length);
  return ReadTocFile(path, buffer.data(), length, nullptr);
}

}  // namespace

void DL_InitStore(sDL_STORE& s, const char16_t* root, const char16_t* extension, bool* tocFilesValid) {
  static constexpr const char16_t* kTypes[kDL_TYPE_COUNT] = {u"INF", u"WAV", u"DEA", u"DF"};
  for (auto& ext : s.typeExtensions) ext[0] = 0;
  for (uint32_t t = 0; t < kDL_TYPE_COUNT; ++t)
    plat::CopyBounded(s.typeExtensions[t], kDL_EXT_CHARS, kTypes[t]);
  s.typeCount = kDL_TYPE_COUNT;
  s.maxSlots = kDL_MAX_SLOTS;
  s.maxSubIndex = kDL_MAX_SUB_INDEX;
  s.seriesIndexSize = kDL_SERIES_INDEX_SIZE;
  s.maxRecordIndex = kDL_MAX_RECORD_INDEX;
  plat::CopyBounded(s.root, kDL_PATH_CHARS, root ? root : u"");
  const size_t n = plat::WStrLen(s.root, kDL_PATH_CHARS);
  if (n == 0 || s.root[n - 1] != u'\\') plat::AppendBounded(s.root, kDL_PATH_CHARS, u"\\");
  plat::CopyBounded(s.extension, kDL_EXT_CHARS, extension ? extension : u"");
  SetPath(s.tocPath, s.root, u"TOC.dat");
  SetPath(s.toc1Path, s.root, u"TOC1.dat");
  // Only the block size is wanted here: counting the volume's usage would
  // walk every file of the flash at each store opening.
  uint32_t blockSize = 0;
  s.blockSize =
      plat::fs::GetVolumeBlockSize(s.root, &blockSize) && blockSize ? blockSize : kDL_DEFAULT_BLOCK_SIZE;
  s.seriesOpen = false;
  s.seriesCounted = false;
  s.openSeriesSlot = 0;
  // Complete TOC files overwrite the header and every entry: only when they
  // are not is the TOC cleared and loaded again over the cleared entries
  // (whatever incomplete files hold still replaces those). That spares every
  // opening a second pass over the 480 KB of entries.
  bool complete = false;
  if (DL_LoadToc(s, &complete) == RC_OK && complete) {
    if (tocFilesValid) *tocFilesValid = true;
    return;
  }
  DL_ClearToc(s);
  DL_LoadToc(s, tocFilesValid);
}

void DL_ClearToc(sDL_STORE& s) {
  s.header = sTOC_HEADER{};
  // One free entry copied into every slot with its own record index: every
  // store opening clears all 10000 entries before it loads them.
  sTOC_ENTRY e{};
  e.state = kDL_STATE_FREE;
  e.gap = 1;
  for (uint32_t slot = 0; slot < kDL_TOC_ENTRIES; ++slot) {
    e.recordIndex = slot;
    s.entries[slot] = e;
  }
  DL_ForgetFreeSlots(s);
  s.seriesOpen = false;
  s.seriesCounted = false;
  // A cleared TOC no longer matches the TOC files.
  s.dirty = true;
}

eReturnCode DL_LoadToc(sDL_STORE& s, bool* filesValid) {
  s.dirty = true;
  if (filesValid) *filesValid = false;
  // Whatever the files hold (a damaged TOC too) replaces the entries.
  DL_ForgetFreeSlots(s);
  uint32_t headerType = 0;
  const bool headerComplete = ReadTocFile(s.tocPath, &s.header, sizeof(s.header), &headerType);
  if (headerType != kDL_FILE_TYPE_TOC) return RC_NOT_VALID;
  const bool entriesComplete = ReadTocFile(s.toc1Path, s.entries.data(), kDL_TOC_ENTRIES_BYTES, nullptr);
  if (filesValid) *filesValid = headerComplete && entriesComplete;
  s.dirty = false;
  return RC_OK;
}

eReturnCode DL_SaveToc(sDL_STORE& s) {
  if (!plat::fs::Exists(s.tocPath) || !plat::fs::Exists(s.toc1Path)) s.dirty = true;
  if (!s.dirty) return RC_OK;
  sDL_FILE header = TocFile(s.tocPath, &s.header, sizeof(s.header));
  const eReturnCode headerResult = DL_WriteFile(header);
  sDL_FILE entries = TocFile(s.toc1Path, s.entries.data(), kDL_TOC_ENTRIES_BYTES);
  const eReturnCode entriesResult = DL_WriteFile(entries);
  // Either file missing means the TOC is not on the flash: stay dirty.
  if (headerResult != RC_OK || entriesResult != RC_OK) return RC_DEVICE;
  s.dirty = false;
  return RC_OK;
}

bool DL_TocFilesValid(const sDL_STORE& s) {
  return TocFileComplete(s.tocPath, sizeof(sTOC_HEADER)) &&
         TocFileComplete(s.toc1Path, kDL_TOC_ENTRIES_BYTES);
}

uint32_t DL_TocChecksum(const sDL_STORE& s) {
  return DL_Checksum(&s.header, sizeof(s.header)) + DL_Checksum(s.entries.data(), kDL_TOC_ENTRIES_BYTES);
}
