/*
 * Stamps each entry with the tick count and the start number for the journal, and sends the bare
 * entry to the debug log if there is one. Entries made before SetStartNumber carry start 1.
 */
#include "modules/command_journal.h"

#include <atomic>

#include "diagnostics/log.h"
#include "modules/module_control.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace modules {
namespace {
std::atomic<uint32_t> g_startNumber{1};
}

void SetStartNumber(uint32_t number) {
  g_startNumber = number;
}
uint32_t StartNumber() {
  return g_startNumber.load();
}

void Journal(const std::string& entry) {
  const std::string line =
      "t=" + std::to_string(plat::GetTickCount()) + " start=" + std::to_string(StartNumber()) + " " + entry;
  AppendJournal(line);
  if (pGlobalDebugLog) pGlobalDebugLog->WriteLine(u"Modules: %s", entry.c_str());
}

}  // namespace modules
