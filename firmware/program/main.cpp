// Entry of FirmwareMain.
#include <cstdio>
#include <cstdlib>

#include "firmware/firmware_entry.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  plat::SetCommandLine(argc, argv);
  const int code = FirmwareEntry(nullptr);
  std::fflush(nullptr);
  // Every thread has returned; the process ends as the instrument's does.
  std::quick_exit(code);
}
