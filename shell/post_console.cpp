/*
 * Times a self-test step from Begin to Ok; the tick is taken even when the window is on and
 * nothing is printed.
 */
#include "shell/post_console.h"

#include "common/global_parameters.h"
#include "platform/kernel/clock.h"
#include "shell/console_output.h"

void CPostConsoleStep::Begin(plat::WStringView label) {
  startTick_ = plat::GetTickCount();
  if (!g_bULMIXSHELL_GUI_ON) CONSOLE_Write(label);
}

void CPostConsoleStep::Ok() {
  // Unsigned difference: correct across the 32-bit tick wrap.
  const uint32_t elapsed = plat::GetTickCount() - startTick_;
  if (!g_bULMIXSHELL_GUI_ON) CONSOLE_Printf(u"ok  (%ld ms)", elapsed);
}
