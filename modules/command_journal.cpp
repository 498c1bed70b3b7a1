#include "modules/command_journal.h"

#include <atomic>
#include <mutex>

#include "diagnostics/log.h"
#include "modules/module_control.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace modules {
namespace {
// 0: not known yet. Asked of the control input at the start's first
// entry, so that every line of a start, its first ones too, carries its
// number, however the start before it ended (a quit timer, F6, a crash).
std::atomic<uint32_t> g_startNumber{0};
std::mutex g_numberMutex;
}  // namespace

void ForgetStartNumber() {
  g_startNumber = 0;
}
uint32_t StartNumber() {
  if (const uint32_t n = g_startNumber.load()) return n;
  std::lock_guard lock(g_numberMutex);
  if (const uint32_t n = g_startNumber.load()) return n;
  modreq::ControlReply c;
  uint32_t n = 1;  // without a control input: the only start there is
  if (Acknowledge(modreq::kAckStartBegun) && ReadControl(&c) && c.startsBegun != 0) n = c.startsBegun;
  g_startNumber = n;
  return n;
}

void Journal(const std::string& entry) {
  const std::string line =
      "t=" + std::to_string(plat::GetTickCount()) + " start=" + std::to_string(StartNumber()) + " " + entry;
  AppendJournal(line);
  if (pGlobalDebugLog) pGlobalDebugLog->WriteLine(u"Modules: %s", entry.c_str());
}

}  // namespace modules
