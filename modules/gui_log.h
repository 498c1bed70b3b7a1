// The GUI module's log line: formatted like printf into the debug log.
#pragma once

#include "platform/text/format.h"

class CGUILog {
 public:
  template <typename... Args>
  static void Write(plat::WStringView format, const Args&... args) {
    char16_t line[1024];
    plat::Format(line, 1024, format, args...);
    WriteText(line);
  }
  // The formatted line as it stands (no further formatting).
  static void WriteText(const char16_t* line);
};
