// CStoreData: one file store (data logger, screenshots, demodulation wave)
// with its TOC object, its lock and the hooks that keep the TOC checksum in
// the EEPROM. Every operation takes the store's lock, so the shell's start-up
// thread, its maintenance menu and the firmware's clean-up tasks can share
// a store.
//
// The checksum protocol: the EEPROM vouches for the TOC files only while
// they describe the files on the flash. Whoever is about to change record
// files first withdraws the checksum (InvalidateChecksum); SaveToc writes the
// new checksum and then the TOC files. A power cut at any point therefore
// leaves either a TOC that matches its checksum or one found untrusted by
// CheckToc and rebuilt from the files (Reorganize).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/return_code.h"
#include "datalogger/store_layout.h"
#include "platform/kernel/sync.h"

// The EEPROM checksum record of one store. Any of them may be empty.
struct sDL_CHECKSUM_HOOKS {
  std::function<eReturnCode(uint32_t value)> write;
  std::function<eReturnCode(uint32_t* value)> read;
  std::function<eReturnCode()> clear;
};

class CStoreData {
 public:
  using ReorganizeProgress = std::function<void(uint32_t percent)>;
  using PurgeProgress = std::function<void(uint32_t percent, uint32_t remaining)>;

  // Opens the store at root (an instrument directory ending in '\') with the
  // extension of its record files, and checks its TOC.
  CStoreData(const char16_t* root, const char16_t* extension, sDL_CHECKSUM_HOOKS hooks = {});
  ~CStoreData();
  CStoreData(const CStoreData&) = delete;
  CStoreData& operator=(const CStoreData&) = delete;

  // Closes an open TOC (saving it), loads the TOC of root and checks it.
  eReturnCode Open(const char16_t* root, const char16_t* extension);
  // True when the TOC cannot be trusted and needs a rebuild.
  bool CheckToc();
  // Saves a dirty TOC with its checksum; for a clean one writes the stored
  // checksum again (0 clears the EEPROM record). The TOC save's result.
  eReturnCode SaveToc();
  // SaveToc, then releases the TOC object and the hooks.
  eReturnCode Close();
  // Releases the TOC object and the hooks without saving or writing any
  // checksum (for looking at a store without changing it).
  void Discard();

  // True while a series record is being recorded (the clean-up tasks must
  // not delete then).
  bool IsOpen();
  // Deletes up to maxCount whole records marked for deletion, unless a
  // recording is open; with saveToc the TOC and its checksum are saved after.
  eReturnCode RemoveInvalidFiles(uint32_t maxCount, bool saveToc);

  // Rebuilds the TOC from the record files (deleting files that do not
  // register) and saves it; progress gets 0..100.
  eReturnCode Reorganize(const ReorganizeProgress& progress);
  // The TOC the rebuild would make from the record files, into *into (the
  // store's settings, the records found, sorted), without deleting, saving
  // or vouching for anything: a look at an untrusted store.
  eReturnCode ScanRecordFiles(sDL_STORE* into);
  // Deletes every record marked for deletion; progress gets percent and the
  // deletions still to do. Does nothing when another thread holds the store.
  eReturnCode PurgeMarked(const PurgeProgress& progress);

  // Withdraws the EEPROM checksum before record files change (writer side).
  void InvalidateChecksum();
  bool NeedsRebuild();
  // The TOC cannot be trusted while record files or TOC files are on the
  // flash: until a rebuild it is neither saved nor vouched for, and no record
  // may be written (its slot could be one in use).
  bool IsDamaged();
  uint32_t StoredChecksum();

  // The lock and the TOC object, for the record writer and the tool, which
  // work on the TOC under the lock. Toc() is null while closed.
  plat::CriticalSection& Lock() { return lock_; }
  sDL_STORE* Toc() { return store_.get(); }

 private:
  eReturnCode SaveTocLocked();
  // loadedValid: the TOC files' validity as found by the load just done;
  // empty to read the files again (their state may have changed since).
  bool CheckTocLocked(std::optional<bool> loadedValid = std::nullopt);
  bool CheckTocFilesLocked(std::optional<bool> loadedValid);
  void InvalidateChecksumLocked();
  // Writes value through the hook (0 clears the record) and remembers it.
  void WriteChecksumLocked(uint32_t value);

  std::unique_ptr<sDL_STORE> store_;
  plat::CriticalSection lock_;
  uint32_t storedChecksum_ = 0;
  bool needsRebuild_ = false;
  // TOC files were there but could not be trusted: until a rebuild, saving
  // would overwrite them with what little was loaded and vouch for it.
  bool tocDamaged_ = false;
  // The EEPROM holds no checksum for this store: this object cleared it,
  // wrote 0, or found it unreadable.
  bool checksumWithdrawn_ = false;
  sDL_CHECKSUM_HOOKS hooks_;
  bool reserved_ = false;
};
