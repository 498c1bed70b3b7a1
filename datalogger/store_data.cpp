#include "datalogger/store_data.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

// The TOC objects of closed stores, kept for the next opening. A TOC object
// is half a megabyte: freed, it goes back to the kernel, and the next opening
// (the boot opens and closes the three stores several times) faulted in and
// cleared every page of it again. A kept block is constructed afresh in place,
// so an opening always starts from the same state.
//
// The first kKept blocks lie in one arena that the kernel may back with a
// huge page: every program that opens the stores clears all three blocks
// first, which in small pages costs a page fault for each 4 KiB of them.
class StoreBlocks {
 public:
  static StoreBlocks& Instance() {
    static auto* blocks = new StoreBlocks();  // never destroyed: stores close during exit
    return *blocks;
  }

  std::unique_ptr<sDL_STORE> Take() {
    std::unique_ptr<sDL_STORE> block;
    sDL_STORE* fresh = nullptr;
    {
      std::lock_guard guard(mutex_);
      if (!kept_.empty()) {
        block = std::move(kept_.back());
        kept_.pop_back();
      } else if (Arena() != nullptr && arenaUsed_ < kKept) {
        fresh = Arena() + arenaUsed_++;
      }
    }
    if (fresh) return std::unique_ptr<sDL_STORE>(std::construct_at(fresh));
    if (!block) return std::make_unique<sDL_STORE>();
    std::destroy_at(block.get());
    std::construct_at(block.get());
    return block;
  }

  void Give(std::unique_ptr<sDL_STORE> block) {
    if (!block) return;
    std::lock_guard guard(mutex_);
    if (kept_.size() < kKept) {
      kept_.push_back(std::move(block));
      return;
    }
    // Full: an arena block is kept in place of one from the heap, which
    // goes. (There are only kKept arena blocks, so one of heap is there.)
    if (InArena(block.get()))
      for (std::unique_ptr<sDL_STORE>& k : kept_)
        if (!InArena(k.get())) {
          std::swap(k, block);
          break;
        }
    if (InArena(block.get())) (void)block.release();
  }

 private:
  static constexpr size_t kKept = 3;  // the data-logger, screenshot and demodulation-wave stores
  static constexpr size_t kHugePage = size_t(2) << 20;
  static constexpr size_t kArenaBytes = (kKept * sizeof(sDL_STORE) + kHugePage - 1) / kHugePage * kHugePage;

  // Null when there is no memory for it: then every block comes from the heap.
  sDL_STORE* Arena() {
    if (!arenaTried_) {
      arenaTried_ = true;
      void* p = std::aligned_alloc(kHugePage, kArenaBytes);
      if (p != nullptr) {
#ifdef MADV_HUGEPAGE
        ::madvise(p, kArenaBytes, MADV_HUGEPAGE);
#endif
        arena_ = static_cast<sDL_STORE*>(p);
      }
    }
    return arena_;
  }
  bool InArena(const sDL_STORE* p) const {
    const std::less<const sDL_STORE*> before;
    return arena_ != nullptr && !before(p, arena_) && before(p, arena_ + kKept);
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<sDL_STORE>> kept_;
  sDL_STORE* arena_ = nullptr;
  bool arenaTried_ = false;
  size_t arenaUsed_ = 0;
};

}  // namespace

CStoreData::CStoreData(const char16_t* root, const char16_t* extension, sDL_CHECKSUM_HOOKS hooks)
    : hooks_(std::move(hooks)) {
  (void)reserved_;
  Open(root, extension);
}

CStoreData::~CStoreData() {
  Close();
}

eReturnCode CStoreData::Open(const char16_t* root, const char16_t* extension) {
  std::lock_guard guard(lock_);
  if (store_) {
    SaveTocLocked();
    StoreBlocks::Instance().Give(std::move(store_));
  }
  store_ = StoreBlocks::Instance().Take();
  bool tocFilesValid = false;
  DL_InitStore(*store_, root, extension, &tocFilesValid);
  // Another store (or root) may have written its record since.
  checksumWithdrawn_ = false;
  CheckTocLocked(tocFilesValid);
  return RC_OK;
}

bool CStoreData::CheckToc() {
  std::lock_guard guard(lock_);
  return CheckTocLocked();
}

namespace {

// Whether a record directory (a folder of the root whose name begins with a
// digit) holds a file of the store's extension: what a rebuild would find.
bool RecordFilesPresent(const sDL_STORE& s) {
  const plat::WString root(plat::FieldView(s.root, kDL_PATH_CHARS));
  const plat::WString pattern = u"*." + plat::WString(plat::FieldView(s.extension, kDL_EXT_CHARS));
  for (const plat::fs::FindData& dir : plat::fs::FindFiles(root + u"*")) {
    if (!(dir.attributes & plat::fs::kAttrDirectory) || dir.name.empty() || dir.name[0] < u'0' ||
        dir.name[0] > u'9')
      continue;
    for (const plat::fs::FindData& f : plat::fs::FindFiles(root + dir.name + u"\\" + pattern))
      if (!(f.attributes & plat::fs::kAttrDirectory) && !f.name.empty() && f.name[0] != u'.') return true;
  }
  return false;
}

}  // namespace

bool CStoreData::CheckTocLocked(std::optional<bool> loadedValid) {
  if (!store_) return needsRebuild_ = true;
  const bool rebuild = CheckTocFilesLocked(loadedValid);
  // Untrusted TOC files, or none beside record files (both deleted, or lost
  // before their first save): either way the records on the flash are only
  // known to a rebuild. A store with neither is new.
  tocDamaged_ =
      rebuild && (plat::fs::Exists(plat::FieldView(store_->tocPath)) ||
                  plat::fs::Exists(plat::FieldView(store_->toc1Path)) || RecordFilesPresent(*store_));
  return rebuild;
}

bool CStoreData::CheckTocFilesLocked(std::optional<bool> loadedValid) {
  auto filesValid = [&] { return loadedValid ? *loadedValid : DL_TocFilesValid(*store_); };
  if (g_abFctnalityAvailable[kFctDataLoggerActivated] && !g_bSAVE_TOC_ALWAYS_DATALOGGER) {
    uint32_t value = 0;
    const eReturnCode rc = hooks_.read ? hooks_.read(&value) : RC_CHECKSUM;
    // An unreadable record vouches for nothing: there is none to withdraw.
    checksumWithdrawn_ = rc != RC_OK;
    if (filesValid() && rc == RC_OK && value == DL_TocChecksum(*store_)) {
      storedChecksum_ = value;
      return needsRebuild_ = false;
    }
    storedChecksum_ = 0;
    return needsRebuild_ = true;
  }
  return needsRebuild_ = !filesValid();
}

eReturnCode CStoreData::SaveToc() {
  std::lock_guard guard(lock_);
  return SaveTocLocked();
}

eReturnCode CStoreData::SaveTocLocked() {
  if (!store_) return RC_OK;
  // A damaged TOC stays as it is on the flash, without a checksum, so that
  // the next start finds it untrusted again and the records on the flash are
  // recovered by the rebuild instead of being dropped from an emptied TOC.
  if (tocDamaged_) {
    WriteChecksumLocked(0);
    return RC_OK;
  }
  if (!store_->dirty) {
    WriteChecksumLocked(storedChecksum_);
    return RC_OK;
  }
  DL_CloseSeries(*store_);
  // The checksum goes first: a cut before the TOC files are complete then
  // leaves files that do not match it.
  WriteChecksumLocked(DL_TocChecksum(*store_));
  const eReturnCode rc = DL_SaveToc(*store_);
  // TOC files that could not be written are not vouched for.
  if (rc != RC_OK) InvalidateChecksumLocked();
  return rc;
}

eReturnCode CStoreData::Close() {
  std::lock_guard guard(lock_);
  const eReturnCode rc = SaveTocLocked();
  StoreBlocks::Instance().Give(std::move(store_));
  hooks_ = {};
  return rc;
}

void CStoreData::Discard() {
  std::lock_guard guard(lock_);
  StoreBlocks::Instance().Give(std::move(store_));
  hooks_ = {};
}

bool CStoreData::IsOpen() {
  std::lock_guard guard(lock_);
  return store_ && store_->seriesOpen;
}

eReturnCode CStoreData::RemoveInvalidFiles(uint32_t maxCount, bool saveToc) {
  std::lock_guard guard(lock_);
  if (!store_ || store_->seriesOpen) return RC_OK;
  sDL_STORE& s = *store_;
  uint32_t removed = 0;
  while (removed < maxCount && s.header.usedSlots > s.header.validRecords) {
    uint32_t slot = 0;
    const uint32_t used = std::min<uint32_t>(s.header.usedSlots, kDL_TOC_ENTRIES);
    while (slot < used && s.entries[slot].state != kDL_STATE_MARKED) ++slot;
    if (slot == used) break;
    InvalidateChecksumLocked();
    // DL_DeleteMarked works on the first marked slot until it is free.
    while (s.entries[slot].state == kDL_STATE_MARKED)
      if (DL_DeleteMarked(s, 1) == 0) break;
    if (s.entries[slot].state == kDL_STATE_MARKED) break;
    ++removed;
  }
  return saveToc ? SaveTocLocked() : RC_OK;
}

void CStoreData::InvalidateChecksum() {
  std::lock_guard guard(lock_);
  // A store that never read the checksum (CheckToc went by the TOC files
  // alone) may still find one in the EEPROM from an earlier save. Left there
  // while a record is written, it would vouch for a TOC that knows nothing of
  // that record if the TOC is never saved: the next start would trust it and
  // hand the record's index, whose files are on the flash, to a new record.
  if (storedChecksum_ == 0 && !checksumWithdrawn_ && hooks_.clear) {
    hooks_.clear();
    checksumWithdrawn_ = true;
    return;
  }
  InvalidateChecksumLocked();
}

void CStoreData::InvalidateChecksumLocked() {
  if (storedChecksum_ == 0) return;
  storedChecksum_ = 0;
  if (hooks_.clear) hooks_.clear();
  checksumWithdrawn_ = true;
}

void CStoreData::WriteChecksumLocked(uint32_t value) {
  storedChecksum_ = value;
  if (!hooks_.write) return;
  hooks_.write(value);
  checksumWithdrawn_ = value == 0;
}

bool CStoreData::IsDamaged() {
  std::lock_guard guard(lock_);
  return tocDamaged_;
}

bool CStoreData::NeedsRebuild() {
  std::lock_guard guard(lock_);
  return needsRebuild_;
}

uint32_t CStoreData::StoredChecksum() {
  std::lock_guard guard(lock_);
  return storedChecksum_;
}
