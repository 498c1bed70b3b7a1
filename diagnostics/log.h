// CLog: a log file shared by all threads and processes that name the same
// mutex. Every message opens the file, appends, flushes and closes it, so
// another process can read or copy the log between two messages. A log
// without a file path writes to the debug output (the process's standard
// error, UTF-8).
//
// Lines are 8-bit text (system code page) ending in CR LF. WriteLine puts the
// prefixes first: local date and time ("%2d.%02d.%02d %2d:%02d:%02d: "), the
// millisecond tick ("%u: "), a hexadecimal value ("%04X: ", the calling
// thread's identifier), as the construction flags select. A message that
// does not convert to one byte per character is dropped whole. The file is
// trimmed to keepPercent of maxFileSize only at construction.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text/format.h"
#include "platform/text/text.h"

namespace plat {
class NamedMutex;
namespace fs {
class File;
class PreparedPath;
}  // namespace fs
}  // namespace plat

// Construction flags (bit value 2 has no meaning).
enum : int {
  LOG_FLAG_TICK = 1,
  LOG_FLAG_HEX = 4,
  LOG_FLAG_NO_SIZE_CHECK = 8,
  LOG_FLAG_RECREATE = 16,
  LOG_FLAG_STAMP = 32,
};

class CLog {
 public:
  static constexpr int32_t kDefaultMaxFileSize = 51200;
  static constexpr int32_t kDefaultKeepPercent = 50;
  static constexpr size_t kTextChars = 1024;

  CLog();
  CLog(const char16_t* path, const char16_t* mutexName);
  CLog(const char16_t* path, const char16_t* mutexName, int flags);
  CLog(const char16_t* path, const char16_t* mutexName, int32_t maxFileSize, int32_t keepPercent);
  CLog(const char16_t* path, const char16_t* mutexName, int flags, int32_t maxFileSize, int32_t keepPercent);
  ~CLog();
  CLog(const CLog&) = delete;
  // Copies the complete state; the two logs then share one mutex handle.
  CLog& operator=(const CLog& other);

  // printf-style wide formats ("%s" takes wide or narrow text).
  template <class... A>
  void Write(plat::WStringView format, const A&... args) {
    const plat::FormatArg a[sizeof...(A) + 1] = {plat::FormatArg::From(args)...};
    WriteHelper(false, format, a, sizeof...(A));
  }
  template <class... A>
  void WriteLine(plat::WStringView format, const A&... args) {
    const plat::FormatArg a[sizeof...(A) + 1] = {plat::FormatArg::From(args)...};
    WriteHelper(true, format, a, sizeof...(A));
  }

  // False when the log has no file; otherwise copies the path.
  bool GetFileName(char16_t* out, uint16_t size) const;
  // Empties the file; true when it was cut.
  bool ResetFile();
  // "dd.mm.yyyy hh:mm:ss" as the trace prefix shows it (at most 19
  // characters and the terminator; out holds at least 20).
  static void GetDateTimeStamp(char16_t* out);

  int32_t MaxFileSize() const { return maxFileSize_; }
  int32_t KeepPercent() const { return keepPercent_; }
  int Flags() const;  // the flags in force, as construction bits

 private:
  void WriteHelper(bool line, plat::WStringView format, const plat::FormatArg* args, size_t nargs);
  bool OpenFile();
  void CloseFile();
  void InitFlags();
  void SetFlags(int flags);
  void CheckFileSize();
  void InitHandles(const char16_t* path, const char16_t* mutexName);
  bool LockMutex();
  void UnlockMutex();

  char16_t text_[kTextChars];
  char bytes_[kTextChars + 2];  // the 8-bit message and room for CR LF
  std::unique_ptr<plat::fs::File> file_;
  std::shared_ptr<plat::NamedMutex> mutex_;
  bool tickPrefix_ = false;
  bool hexPrefix_ = false;
  bool noSizeCheck_ = false;
  bool recreate_ = false;
  bool stampPrefix_ = false;
  int32_t maxFileSize_ = kDefaultMaxFileSize;
  int32_t keepPercent_ = kDefaultKeepPercent;
  char16_t path_[260];
  std::shared_ptr<const plat::fs::PreparedPath> prepared_;  // path_, split for the host once
};

// The three system-wide logs, set up by DIAG_Init (diagnostics/diag.h).
// Debug log: no file, tick and hex prefixes. Trace log: root path + log
// directory + "\Trace.log", date and time prefix, trimmed at construction.
// Service log: "\Service.log", no prefixes, never trimmed.
extern CLog* pGlobalDebugLog;
extern CLog* pGlobalTraceLog;
extern CLog* pGlobalServiceLog;
