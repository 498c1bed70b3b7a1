// A TOC loaded from arbitrary files (TOC.dat, TOC1.dat) driven through the
// purge of marked records and the reorganisation. The first two bytes
// (little-endian) give the length of TOC.dat; the rest is TOC1.dat.
// After each step the record writer's free-slot search must give what a walk
// over every entry gives.
//
// The first records the loaded TOC names get their main file (and the
// first type file when the entry has it), so the purge deletes real files
// and the rebuild registers what is left. Time is virtual: each purge
// deletion waits 10 ms on the instrument, and the files' times then do not
// depend on when the input runs.
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "datalogger/file_names.h"
#include "datalogger/store_data.h"
#include "datalogger/toc.h"
#include "fuzz/scratch_root.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"

namespace {

constexpr const char16_t kStoreRoot[] = u"\\Store\\";
constexpr size_t kStoreRootChars = sizeof(kStoreRoot) / sizeof(char16_t) - 1;
constexpr uint32_t kRecordsWithFiles = 4;
constexpr size_t kRecordFileBytes = 64;

// The host file of a record file name: the store root's folder and the
// names below it, which are all ASCII (hexadecimal numbers and extensions).
void PutStoreFile(const std::filesystem::path& store, const char16_t* path, const plat::SystemTime& created,
                  const uint8_t* data, size_t size) {
  std::string relative;
  for (const char16_t* c = path + kStoreRootChars; *c; ++c) relative += *c == u'\\' ? '/' : char(*c);
  const std::filesystem::path host = store / relative;
  std::error_code ec;
  std::filesystem::create_directories(host.parent_path(), ec);
  if (ec) return;  // a record folder name taken by a file of another record
  fuzzing::PutFile(host, data, size);
  // The rebuild takes a record's time from its files; the host's birth time
  // would make the same input sort differently from run to run.
  plat::fs::SetCreationTime(path, created);
}

void PutRecordFiles(const std::filesystem::path& store, const sDL_STORE& s, const uint8_t* data,
                    size_t size) {
  const size_t bytes = size < kRecordFileBytes ? size : kRecordFileBytes;
  uint32_t made = 0;
  for (uint32_t slot = 0; slot < kDL_TOC_ENTRIES && made < kRecordsWithFiles; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state != kDL_STATE_VALID && e.state != kDL_STATE_MARKED) continue;
    // Times that differ by record and are not in the order of the slots.
    const plat::SystemTime created{2024, 5, 5, 12, 8, uint16_t((made * 37) % 60), 0, 0};
    ++made;
    const bool series = e.series != 0;
    const uint32_t measurement = series ? uint32_t(e.highest) : 0u;
    char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
    if (DL_BuildFileName(s, e.recordIndex, measurement, series, dir, name) == RC_OK)
      PutStoreFile(store, name, created, data, bytes);
    if (e.typeFlags[0] && DL_BuildTypeFileName(s, e.recordIndex, measurement, series, dir, name, 0) == RC_OK)
      PutStoreFile(store, name, created, data, bytes);
  }
}

}  // namespace

namespace {

void CheckFreeSlotSearch(CStoreData& store) {
  std::lock_guard guard(store.Lock());
  if (store.Toc() == nullptr) return;
  sDL_STORE& s = *store.Toc();
  std::vector<bool> held(kDL_TOC_ENTRIES, false);
  uint32_t freeSlot = kDL_TOC_ENTRIES;
  for (uint32_t i = 0; i < kDL_TOC_ENTRIES; ++i) {
    const sTOC_ENTRY& e = s.entries[i];
    if (e.state == kDL_STATE_VALID || e.state == kDL_STATE_MARKED) {
      if (e.recordIndex < kDL_TOC_ENTRIES) held[e.recordIndex] = true;
    } else if (freeSlot == kDL_TOC_ENTRIES) {
      freeSlot = i;
    }
  }
  uint32_t freeIndex = 0;
  while (freeIndex < kDL_TOC_ENTRIES && held[freeIndex]) ++freeIndex;
  const bool expected = freeSlot < kDL_TOC_ENTRIES && freeIndex < kDL_TOC_ENTRIES;
  uint32_t slot = 0, index = 0;
  const bool found = DL_FindFreeSlot(s, &slot, &index);
  if (found != expected || (found && (slot != freeSlot || index != freeIndex))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path store = [] {
    const std::filesystem::path dir = fuzzing::ScratchFsRoot("toc") / "Store";
    std::filesystem::create_directories(dir);
    return dir;
  }();
  static plat::VirtualClock* const clock = [] {
    auto* c = new plat::VirtualClock(1000);
    plat::SetClock(c);
    return c;
  }();
  if (size < 2) return 0;
  size_t headerBytes = size_t(data[0]) | size_t(data[1]) << 8;
  data += 2;
  size -= 2;
  if (headerBytes > size) headerBytes = size;
  clock->SetLocalTime(plat::SystemTime{2024, 5, 3, 17, 12, 30, 0, 0});
  fuzzing::EmptyFolder(store);
  fuzzing::PutFile(store / "TOC.dat", data, headerBytes);
  fuzzing::PutFile(store / "TOC1.dat", data + headerBytes, size - headerBytes);
  CStoreData s(kStoreRoot, u"dat");
  if (const sDL_STORE* toc = s.Toc()) PutRecordFiles(store, *toc, data + headerBytes, size - headerBytes);
  CheckFreeSlotSearch(s);
  s.PurgeMarked({});
  CheckFreeSlotSearch(s);
  s.Reorganize({});
  CheckFreeSlotSearch(s);
  s.Close();
  return 0;
}
