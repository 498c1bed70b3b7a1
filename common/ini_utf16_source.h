// A UTF-16 file as the INI reader's bytes: Windows tools (Notepad's
// "Unicode", PowerShell's redirection) write INI files as little-endian
// UTF-16 after a byte order mark. The text comes out as UTF-8, which the
// reader then reads line by line as it reads a file with a UTF-8 mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ini_reader.h"

class CIniUtf16Source final : public CIniByteSource {
 public:
  // head: bytes of the file already read after the byte order mark.
  CIniUtf16Source(CIniByteSource& file, const char* head, size_t headSize);
  // At least 4 bytes of room (one character's UTF-8). An unpaired surrogate
  // reads as U+FFFD, an odd last byte is dropped.
  bool Read(char* buffer, uint32_t size, uint32_t* got) override;

 private:
  // Makes at least `want` undecoded bytes available unless the file ends;
  // false on a read error.
  bool Fill(size_t want);

  CIniByteSource& file_;
  std::vector<char> raw_;  // undecoded bytes from rawPos_ on
  size_t rawPos_ = 0;
  bool end_ = false;
};
