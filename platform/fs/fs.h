// The instrument's file system, mapped into a device root on the host.
//
// Instrument paths ("\NAND Flash\LogFiles\Trace.log") live under
// DEVICE_ROOT/fs/. Like the instrument's file system, lookups are
// case-insensitive and case-preserving ("\Nand Flash\" and "\NAND Flash\" are
// one folder; a new file keeps the case it was created with). Both '\' and '/'
// separate; runs of separators count as one; a path without a leading '\' is
// taken from the root too (the instrument has no current directory).
//
// Every path is confined to the device root: "..", absolute host paths and
// symbolic links can never reach outside it, whatever a configuration file
// says. Such a path fails with err::kInvalidName / kAccessDenied.
//
// Volumes ("\NAND Flash\", "\SD Memory\") are top-level folders with a
// configured capacity (DEVICE_ROOT/volumes.ini, see SetVolumeCapacity), so
// free space and a full flash are real: a write that would exceed the
// capacity fails with err::kDiskFull and writes nothing.
//
// How it works:
//   - Confinement without a race: folders are opened beneath the root with
//     openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), and every operation
//     then works on that handle (*at calls, fchmodat(AT_SYMLINK_NOFOLLOW))
//     (path_resolver.h).
//   - A folded-name index per folder, valid by the folder's change stamp and
//     kept current by our own creates and deletes, instead of a listing per
//     lookup. A held folder is re-checked by an fstat of its own handle while
//     no instrument process has renamed a folder since its path was last
//     resolved (a count in DIR/fs-usage.shm); so a host tool that renames a
//     folder above a held one behind the layer is not seen by a process that
//     holds the folder below until that folder changes behind the layer too
//     or a folder is renamed through the layer (folder_index.h).
//   - Sharing modes are OFD locks, taken then tested in one range each
//     (share_locks.h).
//   - A volume's usage is walked once per process (again when the device
//     root was replaced under it) and then counted across processes in
//     DIR/fs-usage.shm (volumes.h).
//   - Atomic writes go through a hidden ".ulmix-tmp-*" file renamed into
//     place; a leftover after a cut is removed by the next walk of its volume
//     or listing of its folder once its writer has ended (temp_files.h).
//   - A write hook, armed for power cuts only by the test-only libraries
//     tests/platform_fs/power_cut and tests/powercut/harness (write_hook.h).
//
// Every function sets the last error (platform/kernel/error.h) on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/error.h"
#include "platform/text/text.h"

namespace plat::fs {

namespace detail {
class Fd;
}

// --- the device root (platform/kernel/device_root.h) ------------------------
using plat::DeviceRoot;
using plat::SetDeviceRoot;
std::filesystem::path FsRoot();  // DeviceRoot() / "fs"

// Resolves an instrument path to the host path inside FsRoot(), matching
// existing components case-insensitively (missing ones keep the case given).
// False (and the last error) when the path would leave the root.
bool ToHostPath(WStringView instrumentPath, std::filesystem::path& out);
// The instrument path of a host path inside FsRoot(); false when outside.
bool ToInstrumentPath(const std::filesystem::path& hostPath, WString& out);

// --- files -------------------------------------------------------------------
enum Access : uint32_t { kRead = 1, kWrite = 2 };
enum Share : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2 };
enum class Disposition { CreateNew, CreateAlways, OpenExisting, OpenAlways, TruncateExisting };
enum class Origin { Begin, Current, End };
enum OpenFlags : uint32_t { kWriteThrough = 1 };

// A path split for the host once, for a file opened again and again (a log
// opens its file for each line): File::Open with it does not split the
// path each time. One the quick split does not cover is opened as given.
class PreparedPath {
 public:
  PreparedPath() = default;
  explicit PreparedPath(WStringView path);
  WStringView Path() const { return path_; }

 private:
  friend class File;
  WString path_;
  std::string rel_;  // "NAND Flash/LogFiles/Trace.log"; empty when not plain
  WString instrument_;
  size_t volumeLength_ = 0;
};

class File {
 public:
  // Opens or creates a file. Sharing is enforced between all openers in all
  // processes of the device root: opening with kShareNone while another
  // handle is open (or opening while a kShareNone handle is open) fails with
  // err::kSharingViolation. nullptr on failure.
  static std::unique_ptr<File> Open(WStringView path, uint32_t access, Disposition disposition,
                                    uint32_t share = kShareRead | kShareWrite, uint32_t flags = 0);
  static std::unique_ptr<File> Open(const PreparedPath& path, uint32_t access, Disposition disposition,
                                    uint32_t share = kShareRead | kShareWrite, uint32_t flags = 0);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);
  bool Write(const void* buffer, uint32_t size, uint32_t* bytesWritten);
  bool Seek(int64_t offset, Origin origin, uint64_t* newPosition = nullptr);
  uint64_t Position() const;
  uint64_t Size() const;
  bool SetEnd();  // truncates or extends the file at the current position
  bool Flush();
  // Sets the kept creation time on the open file (as SetCreationTime).
  bool SetCreationTime(const SystemTime& creation);
  // The open file's times, as GetFileTimes gives them for its path (either
  // pointer may be null).
  bool GetTimes(SystemTime* creation, SystemTime* lastWrite) const;
  // True when the file was there before Open (OpenAlways / CreateAlways).
  bool Existed() const;

  // Reads an existing file whole for a reader that wants only its bytes:
  // opened with share as Open does (the same sharing markers and conflicts),
  // read from its start until a short read, closed; no size, times or type
  // asked for first, so a file below sizeHint bytes costs its open, the
  // markers, one read and the close. A folder gives err::kAccessDenied, a
  // file larger than maxBytes err::kNotEnoughMemory. out holds the bytes.
  static bool ReadAll(WStringView path, uint32_t share, std::vector<uint8_t>& out, size_t sizeHint = 4096,
                      uint64_t maxBytes = 64u << 20);

 private:
  File();
  // rel: the path's host form below the root when it is plain (nullptr
  // otherwise), instrument its instrument form, volumeLength its first name's.
  static std::unique_ptr<File> OpenSplit(WStringView path, const char* rel, WStringView instrument,
                                         size_t volumeLength, uint32_t access, Disposition disposition,
                                         uint32_t share, uint32_t flags);
  // 0 done, 1 failed, 2 to be tried again (the file or its folder changed
  // under the attempt).
  static int OpenOnce(const std::vector<WString>& components, uint32_t access, Disposition disposition,
                      uint32_t share, uint32_t flags, bool recheck, bool tryExact,
                      std::unique_ptr<File>& result);
  // The sharing markers, the checks of what was opened and the handle.
  static int Finish(detail::Fd fd, uint32_t access, Disposition disposition, uint32_t share, uint32_t flags,
                    bool created, WStringView instrumentPath, size_t volumeLength,
                    std::unique_ptr<File>& result);
  static int OpenFlagsFor(uint32_t access, Disposition disposition, uint32_t flags);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whole-file helpers (bounded by maxBytes; false when larger).
bool ReadWholeFile(WStringView path, std::string& out, uint64_t maxBytes = 64u << 20);
// Writes a new file atomically: a temporary file beside it, flushed, renamed.
bool WriteFileAtomic(WStringView path, const void* data, size_t size);
// The same with the new file's creation time given (it is set on the
// temporary file, so the file appears under its name with it).
bool WriteFileAtomic(WStringView path, const void* data, size_t size, const SystemTime& creation);

// --- attributes, times, names --------------------------------------------------
constexpr uint32_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrDirectory = 0x10,
                   kAttrArchive = 0x20, kAttrNormal = 0x80;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

uint32_t GetAttributes(WStringView path);                   // kInvalidAttributes when missing
bool SetAttributes(WStringView path, uint32_t attributes);  // read-only is kept and enforced
bool Exists(WStringView path);
bool IsDirectory(WStringView path);
// Creation time is kept (writing sets it for new files; SetCreationTime
// changes it) and read back; the last write time is the host's.
bool GetFileTimes(WStringView path, SystemTime* creation, SystemTime* lastWrite);
bool SetCreationTime(WStringView path, const SystemTime& creation);
bool GetFileSize(WStringView path, uint64_t* size);

bool CreateDirectory(WStringView path);    // fails with kAlreadyExists when there
bool CreateDirectories(WStringView path);  // all missing levels; true when there
bool RemoveDirectory(WStringView path);    // empty folders only (kDirNotEmpty)
bool DeleteFile(WStringView path);         // read-only files: kAccessDenied
bool CopyFile(WStringView from, WStringView to, bool failIfExists);
bool MoveFile(WStringView from, WStringView to);

struct FindData {
  WString name;  // file name only, as stored (case preserved)
  uint32_t attributes = 0;
  uint64_t size = 0;
  SystemTime creation;
  SystemTime lastWrite;
};
// Wildcard enumeration ("\NAND Flash\DataLogger\*.dat", '*' and '?', matched
// case-insensitively; "*.*" matches every name). Sorted by name. Empty with
// last error kFileNotFound/kPathNotFound when nothing matches.
std::vector<FindData> FindFiles(WStringView pattern);

// --- volumes and space -----------------------------------------------------------
struct SpaceInfo {
  uint64_t freeBytesAvailable = 0;
  uint64_t totalBytes = 0;
  uint64_t totalFreeBytes = 0;
  uint32_t blockSize = 512;
};
// Space of the volume holding path. A folder not on a configured volume
// reports the host file system's space.
bool GetDiskFreeSpace(WStringView path, SpaceInfo* info);
// Only the block size of the volume holding path, as GetDiskFreeSpace
// reports it, without counting the volume's usage (no walk of its files).
bool GetVolumeBlockSize(WStringView path, uint32_t* blockSize);
// Free space is counted, not walked: a process walks a volume once and then
// adds up the changes that every process of the device root makes through
// this layer (O(1) per query). Files changed on the host behind the layer's
// back are seen after RescanVolumes (or by the next process).
void RescanVolumes();
// Configures a volume (a top-level folder, "\NAND Flash\") with a capacity in
// bytes and a block size; persisted in DEVICE_ROOT/volumes.ini.
bool SetVolumeCapacity(WStringView volume, uint64_t capacityBytes, uint32_t blockSize = 512);

// --- fault injection (tests, power-cut runs) -------------------------------------
// Called before every write-type operation (write, truncate, create, delete,
// rename, copy) with its ordinal number (1, 2, ...) in this process. The
// shipped programs install none; the power-cut runs of the tests arm one
// from the environment (tests/platform_fs/power_cut).
using WriteHook = std::function<void(uint64_t ordinal, WStringView path)>;
void SetWriteHook(WriteHook hook);
uint64_t WriteCount();
// Called inside every data write (after the write hook, same ordinal) with
// its size; returns how many bytes reach the file before the power goes.
// When fewer than size, the layer writes those and calls PowerCut(): a torn
// write. Whole writes return size.
using TornWriteHook = std::function<uint64_t(uint64_t ordinal, WStringView path, uint64_t size)>;
void SetTornWriteHook(TornWriteHook hook);
// While kept, the layer remembers each file's last flushed state (the first
// change after a flush copies it), so that a cut can lose the page cache:
// DropUnflushedWrites() puts every changed file back as last flushed.
void KeepFlushedShadows(bool keep);
void DropUnflushedWrites();
// The power goes: unflushed writes are lost when shadows are kept, and the
// process ends at once (exit code 137), as a battery pulled out would.
[[noreturn]] void PowerCut();
// Skips the host's own syncs (write-through opens, flushes, the syncs of
// atomic writes), for test runs whose device root is thrown away after: the
// power-cut runs model what a flush makes durable themselves (above), and a
// sweep of a thousand cuts would otherwise wait on the host's disk for each.
// What the layer reports and counts is the same either way.
void SkipHostSyncs(bool skip);

}  // namespace plat::fs
