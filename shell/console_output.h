// The debug console of the text-console boot: the process's standard output.
// Texts are the system's own formats; their line ends ("\n\r") stay as written.
#pragma once

#include "platform/text/format.h"
#include "platform/text/text.h"

void CONSOLE_Write(plat::WStringView text);

template <class... A>
void CONSOLE_Printf(plat::WStringView format, const A&... args) {
  CONSOLE_Write(plat::FormatString(format, args...));
}
