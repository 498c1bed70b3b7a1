#include "diagnostics/debug_output.h"

#include <cstdio>
#include <string>

void DIAG_DebugOutput(plat::WStringView text) {
  const std::string utf8 = plat::WideToUtf8(text);
  // One call per text, so lines of different threads do not interleave.
  // A debug line that stderr cannot take has nowhere else to go.
  (void)std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}
