// The DDC test-script language: one command per line, fields separated by
// blanks, numbers in hexadecimal without prefix.
//   dwr16 A V      write V to register A (no page selection)
//   dcm16 A M E    read register A; passes when (value AND M) = E
//   clearcnt, readcnt   accepted and ignored
// Anything else is an unrecognised line: the script goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// At most this many characters of a line are read; the rest of a longer
// line is skipped, so line numbers stay those of the file.
constexpr size_t kDDC_SCRIPT_LINE_CHARS = 29;

enum class eDdcScriptCommand : uint8_t { Write, Compare, ClearCnt, ReadCnt, Unknown };

struct sDDC_SCRIPT_LINE {
  eDdcScriptCommand eCommand = eDdcScriptCommand::Unknown;
  uint16_t usAddress = 0;
  uint16_t usValue = 0;     // dwr16
  uint16_t usMask = 0;      // dcm16
  uint16_t usExpected = 0;  // dcm16
};

// Parses one line (without its line end). A dwr16 or dcm16 line that lacks a
// number is unrecognised: a register is never written or compared with a
// value the line does not give.
sDDC_SCRIPT_LINE DDC_ParseScriptLine(std::string_view line);

// Splits 8-bit text into script lines as the instrument reads a text file:
// LF ends a line, a CR before it is dropped, a last line without LF counts,
// and only the first kDDC_SCRIPT_LINE_CHARS characters of each line are kept.
// Bytes arrive in chunks of any size (a file read piece by piece).
class CDdcScriptLineSplitter {
 public:
  // Calls onLine(std::string_view) for every line completed by these bytes.
  template <class F>
  void Feed(const char* data, size_t size, F&& onLine) {
    for (size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (c == '\n') {
        onLine(Take());
      } else {
        Put(c);
      }
    }
  }
  // The last line when the text does not end with LF.
  template <class F>
  void Finish(F&& onLine) {
    if (pending_) onLine(Take());
  }

 private:
  void Put(char c) {
    pending_ = true;
    if (c == '\r') {
      cr_ = true;
      return;
    }
    if (cr_ && len_ < kDDC_SCRIPT_LINE_CHARS) line_[len_++] = '\r';  // a CR inside the line
    cr_ = false;
    if (len_ < kDDC_SCRIPT_LINE_CHARS) line_[len_++] = c;
  }
  std::string_view Take() {
    std::string_view v(line_, len_);
    len_ = 0;
    cr_ = false;
    pending_ = false;
    return v;
  }

  char line_[kDDC_SCRIPT_LINE_CHARS];
  size_t len_ = 0;
  bool cr_ = false;
  bool pending_ = false;
};
