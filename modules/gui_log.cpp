/*
 * Passes ready lines to the debug log as a %s argument, so percent signs in them stay literal.
 */
#include "modules/gui_log.h"

#include "diagnostics/log.h"

void CGUILog::WriteText(const char16_t* line) {
  if (pGlobalDebugLog) pGlobalDebugLog->WriteLine(u"%s", line);
}
