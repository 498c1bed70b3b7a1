// CLog: construction, trimming, emptying and the state of a log.
#include "diagnostics/log.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"

namespace {
// Upper limit for each attempt to take the log's mutex. Trimming and emptying are given up when it
// runs out, while InitHandles goes on without the mutex.
constexpr uint32_t kMutexWaitMs = 3000;
}

CLog::CLog() {
  text_[0] = 0;
  path_[0] = 0;
  InitFlags();
}

CLog::CLog(const char16_t* path, const char16_t* mutexName)
    : CLog(path, mutexName, 0, kDefaultMaxFileSize, kDefaultKeepPercent) {}

CLog::CLog(const char16_t* path, const char16_t* mutexName, int flags)
    : CLog(path, mutexName, flags, kDefaultMaxFileSize, kDefaultKeepPercent) {}

CLog::CLog(const char16_t* path, const char16_t* mutexName, int32_t maxFileSize, int32_t keepPercent)
    : CLog(path, mutexName, 0, maxFileSize, keepPercent) {}

// The other constructors that take a path end up here. The flags must be set before InitHandles,
// which reads recreate_ to choose how the file is opened and noSizeCheck_ to decide on trimming.
CLog::CLog(const char16_t* path, const char16_t* mutexName, int flags, int32_t maxFileSize,
           int32_t keepPercent)
    : maxFileSize_(maxFileSize), keepPercent_(keepPercent) {
  text_[0] = 0;
  path_[0] = 0;
  SetFlags(flags);
  InitHandles(path, mutexName);
}

CLog::~CLog() {
  CloseFile();
}

CLog& CLog::operator=(const CLog& other) {
  if (this == &other) return *this;
  // file_ is the one member not copied: a handle is open only during an operation, so this log
  // starts without one and opens path_ itself at its next message.
  CloseFile();
  std::memcpy(text_, other.text_, sizeof(text_));
  std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
  mutex_ = other.mutex_;
  tickPrefix_ = other.tickPrefix_;
  hexPrefix_ = other.hexPrefix_;
  noSizeCheck_ = other.noSizeCheck_;
  recreate_ = other.recreate_;
  stampPrefix_ = other.stampPrefix_;
  maxFileSize_ = other.maxFileSize_;
  keepPercent_ = other.keepPercent_;
  std::memcpy(path_, other.path_, sizeof(path_));
  prepared_ = other.prepared_;
  return *this;
}

void CLog::InitFlags() {
  tickPrefix_ = hexPrefix_ = noSizeCheck_ = recreate_ = stampPrefix_ = false;
}

void CLog::SetFlags(int flags) {
  InitFlags();
  tickPrefix_ = (flags & LOG_FLAG_TICK) != 0;
  hexPrefix_ = (flags & LOG_FLAG_HEX) != 0;
  noSizeCheck_ = (flags & LOG_FLAG_NO_SIZE_CHECK) != 0;
  recreate_ = (flags & LOG_FLAG_RECREATE) != 0;
  stampPrefix_ = (flags & LOG_FLAG_STAMP) != 0;
}

int CLog::Flags() const {
  return (tickPrefix_ ? LOG_FLAG_TICK : 0) | (hexPrefix_ ? LOG_FLAG_HEX : 0) |
         (noSizeCheck_ ? LOG_FLAG_NO_SIZE_CHECK : 0) | (recreate_ ? LOG_FLAG_RECREATE : 0) |
         (stampPrefix_ ? LOG_FLAG_STAMP : 0);
}

// Without a mutex this succeeds at once and nothing is excluded. An abandoned mutex, whose last
// holder ended without releasing it, now belongs to this thread just like an acquired one, so both
// results need a matching UnlockMutex.
bool CLog::LockMutex() {
  if (!mutex_) return true;
  const plat::WaitResult r = mutex_->Wait(kMutexWaitMs);
  return r == plat::WaitResult::Acquired || r == plat::WaitResult::Abandoned;
}

void CLog::UnlockMutex() {
  if (mutex_) mutex_->Release();
}

// Opens the file once to create, empty or trim it. path_ is filled only if that open succeeds;
// otherwise it stays empty and later messages go to the debug output. A path of 260 or more
// characters does not fit with its terminator and is treated like no path.
void CLog::InitHandles(const char16_t* path, const char16_t* mutexName) {
  if (mutexName && *mutexName)
    mutex_ = std::shared_ptr<plat::NamedMutex>(plat::NamedMutex::Create(mutexName));
  path_[0] = 0;
  if (!path || !*path || plat::WStrLen(path) >= std::size(path_)) return;
  // The file is opened without sharing; holding the log's mutex meanwhile
  // keeps a process that starts while another one writes from failing the
  // open and losing its log file for the whole run.
  const bool locked = LockMutex();
  file_ = plat::fs::File::Open(
      path, plat::fs::kRead | plat::fs::kWrite,
      recreate_ ? plat::fs::Disposition::CreateAlways : plat::fs::Disposition::OpenAlways,
      plat::fs::kShareNone, plat::fs::kWriteThrough);
  // CheckFileSize takes the mutex again on this thread, so the mutex has to be recursive and each
  // successful wait needs its own release.
  if (!noSizeCheck_) CheckFileSize();
  if (file_) {
    plat::CopyBounded(path_, std::size(path_), path);
    prepared_ = std::make_shared<const plat::fs::PreparedPath>(plat::WStringView(path_));
  }
  CloseFile();
  if (locked) UnlockMutex();
}

// True with file_ still null means a log without a path, so callers must test file_ or path_
// before using the file. The file is opened with OpenAlways even for a recreate_ log; CreateAlways
// here would wipe the earlier messages at each new one.
bool CLog::OpenFile() {
  if (!path_[0] || !prepared_) return true;
  file_ = plat::fs::File::Open(*prepared_, plat::fs::kRead | plat::fs::kWrite,
                               plat::fs::Disposition::OpenAlways, plat::fs::kShareNone);
  return file_ != nullptr;
}

void CLog::CloseFile() {
  file_.reset();
}

// Moves the last part of an oversized file to its start and cuts the rest. With the defaults keep
// is 51200 * 50 / 100 = 25600, so a file of 60000 bytes shrinks to its last 25600, while one of
// exactly 51200 stays. The cut counts bytes, so the first line left may be a partial one. A
// negative maximum turns trimming off.
void CLog::CheckFileSize() {
  if (!file_) return;
  if (!LockMutex()) return;
  // Widened to 64 bits before multiplying: a maximum of 100000000 at 50 percent gives 5000000000
  // on the way, too much for 32 bits.
  const int64_t keep = int64_t{maxFileSize_} * keepPercent_ / 100;
  const uint64_t size = file_->Size();
  if (maxFileSize_ >= 0 && size > static_cast<uint64_t>(maxFileSize_) && keep > 0 &&
      static_cast<uint64_t>(keep) <= size) {
    // When memory is short the file just stays untrimmed; the log remains usable.
    std::unique_ptr<char[]> tail(new (std::nothrow) char[static_cast<size_t>(keep)]);
    uint32_t got = 0, written = 0;
    if (tail && file_->Seek(-keep, plat::fs::Origin::End) &&
        file_->Read(tail.get(), static_cast<uint32_t>(keep), &got) &&
        file_->Seek(0, plat::fs::Origin::Begin) && file_->Write(tail.get(), got, &written)) {
      file_->Flush();
      // SetEnd cuts at the current position, right behind the tail just written. Had nothing been
      // written, that position would be 0 and the cut would empty the file.
      if (written > 0) file_->SetEnd();
    }
  }
  UnlockMutex();
}

bool CLog::GetFileName(char16_t* out, uint16_t size) const {
  if (!path_[0] || !out || size == 0) return false;
  return plat::CopyBounded(out, size, plat::FieldView(path_));
}

bool CLog::ResetFile() {
  if (!LockMutex()) return false;
  bool cut = false;
  // path_ is tested first because OpenFile also returns true for a log without a file, and file_
  // would then be null.
  if (path_[0] && OpenFile()) {
    cut = file_->Seek(0, plat::fs::Origin::Begin) && file_->SetEnd();
    CloseFile();
  }
  UnlockMutex();
  return cut;
}

namespace {

// At least two digits, padded with pad: "%2d" (blank) or "%02d" (zero) of a
// 16-bit field.
size_t PutTwoOrMore(char16_t* out, unsigned value, char16_t pad) {
  // Five digits hold the largest 16-bit value, 65535.
  char16_t digits[5];
  size_t n = 0;
  // The digits come out lowest first and are written back in reverse. The loop runs at least once,
  // so 0 still yields a digit and becomes "00" or " 0".
  do {
    digits[n++] = char16_t(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t at = 0;
  if (n < 2) out[at++] = pad;
  while (n > 0) out[at++] = digits[--n];
  return at;
}

}  // namespace

// "%2d.%02d.%02d %2d:%02d:%02d" of day, month, year, hour, minute and second,
// cut to 19 characters as a 20-character buffer would cut it. Written digit
// by digit: every trace line carries one.
void CLog::GetDateTimeStamp(char16_t* out) {
  const plat::SystemTime t = plat::GetLocalTime();
  // Room for the worst case: six fields of five digits and five separators make 35 characters.
  char16_t text[40];
  size_t n = PutTwoOrMore(text, t.day, u' ');
  text[n++] = u'.';
  n += PutTwoOrMore(text + n, t.month, u'0');
  text[n++] = u'.';
  n += PutTwoOrMore(text + n, t.year, u'0');
  text[n++] = u' ';
  n += PutTwoOrMore(text + n, t.hour, u' ');
  text[n++] = u':';
  n += PutTwoOrMore(text + n, t.minute, u'0');
  text[n++] = u':';
  n += PutTwoOrMore(text + n, t.second, u'0');
  // A four-digit year gives exactly 19 characters, as in " 5.03.2024  9:07:03"; only longer fields
  // are cut.
  if (n > 19) n = 19;
  std::memcpy(out, text, n * sizeof(char16_t));
  out[n] = 0;
}
