// Entry of UlmixShell.
#include <cstdio>
#include <cstdlib>

#include "platform/process/process.h"
#include "shell/shell_main.h"

int main(int argc, char** argv) {
  plat::SetCommandLine(argc, argv);
  const int code = ShellMain(nullptr);
  // The instrument's OS ends a process with all its threads when the entry
  // returns; the boot thread may still be polling for a start screen that
  // never came, so the process ends here without joining it.
  std::fflush(nullptr);
  std::quick_exit(code);
}
