// The streaming INI reader: every configuration file of the system is read
// by it, so it defines the INI syntax for the whole system.
//
// One pass over the file, two fixed line buffers per call: memory use does
// not depend on the file size. Each line (8-bit text in the system code page;
// UTF-8 in a file that starts with a UTF-8 byte order mark, and UTF-16LE
// after its mark, re-encoded as UTF-8) is converted to wide text, trimmed
// and classified; every key line is handed to the callback with the section
// in force. A nonzero callback result ends the reading. A line longer than
// lineBufferSize - 1 bytes (of the 8-bit or UTF-8 form) ends it silently.
//
// Returns 1 when the file was opened and read (also when the callback ended
// early or there was no key at all), 0 when the file cannot be opened, the
// callback is null or the buffers cannot be allocated (then no callback).
// The strings passed to the callback are valid only during the call.
#pragma once

#include <cstdint>

#include "platform/text/text.h"

using IniValueCallback = int (*)(const char16_t* section, const char16_t* key, const char16_t* value,
                                 void* userData);
using IniQuotedValueCallback = int (*)(const char16_t* section, const char16_t* key, const char16_t* value,
                                       const bool* quoted, void* userData);

int COMMON_IniRead(const char16_t* path, IniValueCallback callback, int lineBufferSize, void* userData);
int COMMON_IniReadQuoted(const char16_t* path, IniQuotedValueCallback callback, int lineBufferSize,
                         void* userData);

// Where the reader's bytes come from. The instrument's files are read through
// plat::fs; the tool and the fuzz targets hand in host files or memory
// without widening the file system's confinement.
class CIniByteSource {
 public:
  virtual ~CIniByteSource() = default;
  // Reads up to size bytes; *got = 0 at the end. False on a read error.
  virtual bool Read(char* buffer, uint32_t size, uint32_t* got) = 0;
};

// The reader itself on an already opened source (same syntax and results;
// the source stands for the opened file, so a null callback is the only
// reason for 0 apart from allocation).
int COMMON_IniReadQuotedFrom(CIniByteSource& source, IniQuotedValueCallback callback, int lineBufferSize,
                             void* userData);

// A source over bytes in memory (tests, fuzz targets, benchmarks).
class CIniMemorySource final : public CIniByteSource {
 public:
  CIniMemorySource(const void* data, size_t size) : data_(static_cast<const char*>(data)), size_(size) {}
  bool Read(char* buffer, uint32_t size, uint32_t* got) override;

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
};
