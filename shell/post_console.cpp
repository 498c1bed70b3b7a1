#include "shell/post_console.h"

#include "common/global_parameters.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/trace.h"
#include "shell/console_output.h"

namespace {

// "\n\r   HW Init          " -> "HW Init".
std::string StepName(plat::WStringView label) {
  std::string s = plat::WideToUtf8(label);
  const size_t first = s.find_first_not_of(" \r\n");
  const size_t last = s.find_last_not_of(" \r\n");
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

}  // namespace

CPostConsoleStep::~CPostConsoleStep() {
  if (traced_) plat::TraceEnd();
}

void CPostConsoleStep::Begin(plat::WStringView label) {
  startTick_ = plat::GetTickCount();
  if (plat::Tracing()) {
    if (traced_) plat::TraceEnd();
    plat::TraceBegin(StepName(label));
    traced_ = true;
  }
  if (!g_bULMIXSHELL_GUI_ON) CONSOLE_Write(label);
}

void CPostConsoleStep::Ok() {
  if (traced_) plat::TraceEnd();
  traced_ = false;
  // Unsigned difference: correct across the 32-bit tick wrap.
  const uint32_t elapsed = plat::GetTickCount() - startTick_;
  if (!g_bULMIXSHELL_GUI_ON) CONSOLE_Printf(u"ok  (%ld ms)", elapsed);
}
