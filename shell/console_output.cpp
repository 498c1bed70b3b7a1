#include "shell/console_output.h"

#include <cstdio>
#include <string>

void CONSOLE_Write(plat::WStringView text) {
  const std::string bytes = plat::WideToUtf8(text);
  // Nowhere to report a console that cannot take the text: the boot goes on.
  (void)std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  // Unbuffered like a debug console: the power switch passes the output on
  // as it comes, and a crash must not swallow the last step's label.
  std::fflush(stdout);
}
