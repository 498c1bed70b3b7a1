// Writes 2000 numbered lines to the trace log of the device root it inherits,
// as one of several processes sharing that log. Argument: the writer index.
#include <cstdlib>
#include <string>

#include "diagnostics/diag.h"
#include "platform/kernel/clock.h"
#include "platform/process/process.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  plat::SetCommandLine(argc, argv);
  const int writer = std::atoi(plat::WideToUtf8(plat::GetCommandLine()).c_str());
  DIAG_Init(u"\\NAND Flash\\", u"LogFiles");
  if (!pGlobalTraceLog) return 1;
  // Paced: a line costs a few microseconds, a process start some
  // milliseconds, and the test needs the next writer's trim to cut while
  // this one still writes (an unpaced writer can be done before the next
  // one has started, and its lines are then all trimmed away).
  for (int i = 0; i < 2000; ++i) {
    pGlobalTraceLog->WriteLine(u"writer %d line %04d %s", writer, i, "abcdefghijklmnopqrstuvwxyz");
    if (i % 20 == 19) plat::Sleep(1);
  }
  DIAG_DeInit();
  return 0;
}
