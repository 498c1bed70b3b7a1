// Rebuilding a store's TOC from the record files on the flash.
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "datalogger/data_file.h"
#include "datalogger/file_names.h"
#include "datalogger/file_time.h"
#include "datalogger/store_data.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace {

bool IsDecimalDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

plat::WString Upper(plat::WStringView text) {
  plat::WString out(text);
  for (auto& c : out) c = plat::ToUpperAscii(c);
  return out;
}

// Orders names as FindFiles lists them: by their ASCII upper case, a name
// before the longer ones it begins.
bool FoldedLess(plat::WStringView a, plat::WStringView b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = plat::ToUpperAscii(a[i]), y = plat::ToUpperAscii(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// One record directory as listed once: the rebuild looks its files up here
// instead of asking the file system per name, which would list the
// directory again for every lookup (thousands of files per directory). The
// listing comes sorted by folded name, so it is searched as it is; of names
// that differ only in case the first listed stands for all (the others are
// left alone).
class DirListing {
 public:
  explicit DirListing(plat::WString dir) : dir_(std::move(dir)), dirUpper_(Upper(dir_)) {
    for (auto& f : plat::fs::FindFiles(dir_ + u"*")) {
      if (f.attributes & plat::fs::kAttrDirectory) continue;
      if (!files_.empty() && !FoldedLess(files_.back().data.name, f.name)) continue;  // a case variant
      files_.push_back(Entry{std::move(f), false});
    }
  }
  const plat::WString& Dir() const { return dir_; }

  // The listed files' names in listing order (Forget leaves them in place).
  size_t Count() const { return files_.size(); }
  const plat::WString& NameAt(size_t i) const { return files_[i].data.name; }
  void Forget(const plat::WString& name) {
    if (const size_t i = IndexOf(name); i != kNone) files_[i].gone = true;
  }

  // The length of the listed directory when path lies directly in it, else 0.
  size_t Holds(const char16_t* path) const {
    const plat::WStringView p = plat::FieldView(path, kDL_PATH_CHARS);
    if (p.size() <= dir_.size() || !plat::EqualsIgnoreCase(p.substr(0, dir_.size()), dirUpper_) ||
        p.find(u'\\', dir_.size()) != plat::WStringView::npos)
      return 0;
    return dir_.size();
  }

  // Size and creation time of a file given by its full path; dirLength is
  // Holds(path), worked out once for all files of a record.
  bool Stat(const char16_t* path, size_t dirLength, uint64_t* size, plat::SystemTime* created) const {
    if (dirLength) {
      const size_t i = IndexOf(plat::FieldView(path, kDL_PATH_CHARS).substr(dirLength));
      if (i == kNone) return false;
      *size = files_[i].data.size;
      if (created) *created = files_[i].data.creation;
      return true;
    }
    // A file outside the listed directory (a misplaced record file).
    return plat::fs::GetFileSize(path, size) && (!created || plat::fs::GetFileTimes(path, created, nullptr));
  }

 private:
  struct Entry {
    plat::fs::FindData data;
    bool gone;  // deleted since the listing
  };
  static constexpr size_t kNone = SIZE_MAX;
  size_t IndexOf(plat::WStringView name) const {
    const auto it =
        std::lower_bound(files_.begin(), files_.end(), name,
                         [](const Entry& e, plat::WStringView n) { return FoldedLess(e.data.name, n); });
    if (it == files_.end() || it->gone || !plat::EqualsIgnoreCase(it->data.name, name)) return kNone;
    return size_t(it - files_.begin());
  }

  plat::WString dir_, dirUpper_;
  std::vector<Entry> files_;
};

bool HasExtension(const plat::WString& name, const plat::WString& dotExtUpper) {
  return name.size() > dotExtUpper.size() &&
         plat::EqualsIgnoreCase(plat::WStringView(name).substr(name.size() - dotExtUpper.size()),
                                dotExtUpper);
}

// Adds one record file to the TOC; false when it does not belong there.
// The record's main file name is formatted once; its type files differ only
// in the extension and all lie in the same directory (this runs for every
// file of the flash, so the names are not built and compared over again).
bool RegisterFile(sDL_STORE& s, const DirListing& listing, const char16_t* fileName) {
  uint32_t index = 0, measurement = 0;
  bool series = false;
  if (DL_ParseFileName(fileName, &index, &measurement, &series) != RC_OK) return false;
  char16_t dir[kDL_PATH_CHARS], mainFile[kDL_PATH_CHARS];
  if (DL_BuildFileName(s, index, measurement, series, dir, mainFile) != RC_OK) return false;
  const size_t dirLength = listing.Holds(mainFile);
  for (uint32_t type = 0; type < s.typeCount; ++type) {
    char16_t typeFile[kDL_PATH_CHARS];
    uint64_t size = 0;
    if (DL_TypeFileBeside(s, mainFile, type, typeFile) == RC_OK &&
        listing.Stat(typeFile, listing.Holds(typeFile), &size, nullptr))
      DL_AddTypeFile(s, index, static_cast<uint32_t>(size), type);
  }
  if (measurement == 0 && series) {
    sSERIES_INDEX seriesIndex{};
    sDL_FILE f;
    plat::CopyBounded(f.path, kDL_PATH_CHARS, plat::FieldView(mainFile, kDL_PATH_CHARS));
    f.header.type = kDL_FILE_TYPE_SERIES_INDEX;
    f.data = reinterpret_cast<uint8_t*>(&seriesIndex);
    f.capacity = kDL_SERIES_INDEX_BYTES;
    if (DL_ReadFile(f, false, false) != RC_OK) return false;
    return DL_AddSeriesIndex(s, index, seriesIndex.missingCount, seriesIndex.highest, series,
                             kDL_SERIES_INDEX_BYTES) == RC_OK;
  }
  uint64_t size = 0;
  plat::SystemTime created;
  if (!listing.Stat(mainFile, dirLength, &size, &created)) return false;
  return DL_AddFile(s, index, measurement, series, static_cast<uint32_t>(size),
                    DL_SystemTimeToFileTime(created)) == RC_OK;
}

// Registers every record file in the store's numbered folders. The rebuild
// (tidy) deletes the files that do not register, at the instrument's pace;
// a look at the files (not tidy) changes nothing.
void RegisterRecordFiles(sDL_STORE& s, bool tidy, const std::function<void()>& afterFile) {
  const plat::WString root(plat::FieldView(s.root, kDL_PATH_CHARS));
  const plat::WString dotExtension = Upper(u"." + plat::WString(plat::FieldView(s.extension, kDL_EXT_CHARS)));
  for (const auto& dirEntry : plat::fs::FindFiles(root + u"*")) {
    if (!(dirEntry.attributes & plat::fs::kAttrDirectory) || dirEntry.name.empty() ||
        !IsDecimalDigit(dirEntry.name[0]))
      continue;
    DirListing listing(root + dirEntry.name + u"\\");
    for (size_t i = 0; i < listing.Count(); ++i) {
      const plat::WString& name = listing.NameAt(i);
      if (name.empty() || name[0] == u'.' || !HasExtension(name, dotExtension)) continue;
      const bool registered = name.size() < kDL_PATH_CHARS && RegisterFile(s, listing, name.c_str());
      if (tidy && (!registered || name.size() > 12)) {
        plat::fs::DeleteFile(listing.Dir() + name);
        listing.Forget(name);
      }
      if (tidy) plat::Sleep(5);
      if (afterFile) afterFile();
    }
    if (tidy) plat::Sleep(10);
  }
}

}  // namespace

eReturnCode CStoreData::ScanRecordFiles(sDL_STORE* into) {
  std::lock_guard guard(lock_);
  if (!store_) return RC_GENERAL;
  *into = *store_;
  DL_ClearToc(*into);
  RegisterRecordFiles(*into, false, nullptr);
  DL_SortToc(*into);
  into->header.bytesInUse = into->header.bytesCounted;
  return RC_OK;
}

eReturnCode CStoreData::Reorganize(const ReorganizeProgress& progress) {
  std::lock_guard guard(lock_);
  if (!store_) return RC_OK;
  sDL_STORE& s = *store_;
  // While the TOC is rebuilt the EEPROM must not vouch for it: an
  // interrupted rebuild is then found at the next start.
  InvalidateChecksumLocked();
  DL_ClearToc(s);

  uint64_t denominator = 0;
  plat::fs::SpaceInfo space;
  if (plat::fs::GetDiskFreeSpace(s.root, &space) && space.totalBytes >= space.freeBytesAvailable) {
    const uint64_t block = s.blockSize ? s.blockSize : kDL_DEFAULT_BLOCK_SIZE;
    denominator = (space.totalBytes - space.freeBytesAvailable + 64 + block - 1) / block * block;
  }
  auto report = [&](uint32_t percent) {
    if (progress) progress(percent);
  };
  report(0);
  uint32_t lastPercent = 0;

  RegisterRecordFiles(s, true, [&] {
    const uint64_t counted = s.header.bytesCounted;
    const uint32_t percent =
        denominator ? static_cast<uint32_t>(std::min<uint64_t>(100, counted * 100 / denominator)) : 100;
    if (percent != lastPercent) {
      lastPercent = percent;
      report(percent);
    }
  });
  DL_SortToc(s);
  // Every byte now in the store was counted: that is what it holds. (Left
  // at 0, the store would report itself empty until records were deleted.)
  s.header.bytesInUse = s.header.bytesCounted;
  report(100);
  // The TOC now comes from the files themselves: it may be saved and vouched for.
  tocDamaged_ = false;
  // A rebuild whose TOC cannot be saved has failed: the self test reports it.
  const eReturnCode rc = SaveTocLocked();
  needsRebuild_ = s.dirty;
  return rc;
}
