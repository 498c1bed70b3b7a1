// Writes 2000 numbered lines to the trace log of the device root it inherits,
// as one of several processes sharing that log. Argument: the writer index.
#include <cstdlib>
#include <string>

#include "diagnostics/diag.h"
#include "platform/process/process.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  plat::SetCommandLine(argc, argv);
  const int writer = std::atoi(plat::WideToUtf8(plat::GetCommandLine()).c_str());
  DIAG_Init(u"\\NAND Flash\\", u"LogFiles");
  if (!pGlobalTraceLog) return 1;
  for (int i = 0; i < 2000; ++i)
    pGlobalTraceLog->WriteLine(u"writer %d line %04d %s", writer, i, "abcdefghijklmnopqrstuvwxyz");
  DIAG_DeInit();
  return 0;
}
