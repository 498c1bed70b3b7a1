// A TOC loaded from arbitrary files (TOC.dat, TOC1.dat) driven through the
// purge of marked records and the reorganisation. The first two bytes
// (little-endian) give the length of TOC.dat; the rest is TOC1.dat.
// After each step the record writer's free-slot search must give what a walk
// over every entry gives.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "datalogger/store_data.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"

namespace {

void CheckFreeSlotSearch(CStoreData& store) {
  std::lock_guard guard(store.Lock());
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
  // Never destroyed, so that the clean-up at exit can still name it.
  static const std::filesystem::path& root = *[] {
    auto* r = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("ulmix-fuzz-toc-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*r / "fs");
    plat::SetDeviceRoot(*r);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    return r;
  }();
  if (size < 2) return 0;
  size_t headerBytes = size_t(data[0]) | size_t(data[1]) << 8;
  data += 2;
  size -= 2;
  if (headerBytes > size) headerBytes = size;
  std::error_code ec;
  std::filesystem::remove_all(root / "fs" / "Store", ec);
  plat::fs::CreateDirectories(u"\\Store");
  plat::fs::WriteFileAtomic(u"\\Store\\TOC.dat", data, headerBytes);
  plat::fs::WriteFileAtomic(u"\\Store\\TOC1.dat", data + headerBytes, size - headerBytes);
  // A few record files for the entries to name and the rebuild to find.
  plat::fs::WriteFileAtomic(u"\\Store\\D0000001.dat", data, size < 64 ? size : 64);
  CStoreData store(u"\\Store\\", u"dat");
  CheckFreeSlotSearch(store);
  store.PurgeMarked({});
  CheckFreeSlotSearch(store);
  store.Reorganize({});
  CheckFreeSlotSearch(store);
  store.Close();
  return 0;
}
