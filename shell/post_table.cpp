// The result table built from the slots, and its console listing.
#include "common/global_parameters.h"
#include "diagnostics/log.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "shell/console_output.h"
#include "shell/post.h"

namespace {

// Condenses the self test's slot globals into a result table and lists that table on the console.
// The builder copies an entry for each slot that ran, taking the slot's own comment on success and
// the failing step on error. The printer reads only the table, so the table must be built first.
template <size_t N>
void SetText(char16_t (&field)[N], plat::WStringView text) {
  plat::CopyBounded(field, N, text);
}

}  // namespace

eReturnCode POST_BuildResultTable(sSELFTEST_TABLE* table) {
  uint32_t n = 0;
  // Read once, so that all entries of one table describe the same phase.
  const uint16_t phase = g_usSelfTestPhase.load();
  for (int slot = 0; slot < kSELFTEST_SLOTS; ++slot) {
    // Skipped slots leave no gap: if only slots 0 and 3 ran, they fill entries 0 and 1 and the
    // count is 2.
    if (!g_abSelfTestRun[slot].load()) continue;
    sSELFTEST_ENTRY& e = table->asEntry[n];
    SetText(e.Name, POST_SlotName(slot));
    e.lBlinkCode = POST_SlotBlinkCode(slot);
    e.lError = g_alSelfTestError[slot].load();
    if (g_abSelfTestPassed[slot].load()) {
      SetText(e.State, u"OK");
      SetText(e.Step, POST_PhaseText(slot, phase));
      SetText(e.Comment, plat::FieldView(g_awstrSelfTestComment[slot]));
    } else {
      const char16_t* step = POST_StepName(g_alSelfTestFailStep[slot].load());
      char16_t line[128] = {};
      plat::Format(line, u"Self Test: %s  (Error %d) in Step <%s>", POST_SlotName(slot), e.lError, step);
      if (pGlobalTraceLog) pGlobalTraceLog->WriteLine(u"%s", line);
      SetText(e.State, u"ERROR");
      SetText(e.Step, step);
      SetText(e.Comment, u"Please contact service");
    }
    ++n;
  }
  table->ulCount = n;
  table->bAllPassed = POST_AllPassed() ? 1 : 0;
  // The table is complete in either case; RC_DEVICE only reports that POST_AllPassed was false.
  return table->bAllPassed ? RC_OK : RC_DEVICE;
}

void POST_PrintResultTable(const sSELFTEST_TABLE* table) {
  if (g_bULMIXSHELL_GUI_ON) return;
  CONSOLE_Write(u"\n\r\n\r  Self Test Info:");
  CONSOLE_Printf(u"\n\r   NrOfTests: %d", table->ulCount);
  CONSOLE_Printf(u"\n\r   %-20s %-15s %-8s %-16s %-4s", u"Name", u"Step", u"State", u"Comment", u"Error");
  for (uint32_t i = 0; i < table->ulCount && i < kSELFTEST_SLOTS; ++i) {
    const sSELFTEST_ENTRY& e = table->asEntry[i];
    CONSOLE_Printf(u"\n\r   %-20s %-15s %-8s %-18s %-4ld", plat::FieldView(e.Name), plat::FieldView(e.Step),
                   plat::FieldView(e.State), plat::FieldView(e.Comment), e.lError);
  }
}
