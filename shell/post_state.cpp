// The self test's slot fields, progress values and fixed tables.
#include "shell/post.h"

std::atomic<bool> g_abSelfTestRun[kSELFTEST_SLOTS];
std::atomic<bool> g_abSelfTestPassed[kSELFTEST_SLOTS] = {true, true, true, true, true, true};
std::atomic<int32_t> g_alSelfTestError[kSELFTEST_SLOTS];
std::atomic<int32_t> g_alSelfTestFailStep[kSELFTEST_SLOTS];
char16_t g_awstrSelfTestComment[kSELFTEST_SLOTS][kSELFTEST_TEXT];

std::atomic<uint16_t> g_usSelfTestPhase{0};
std::atomic<uint32_t> g_ulSelfTestPercent{0};
std::atomic<uint32_t> g_ulSelfTestItemPercent{0};

sSELFTEST_TABLE g_sSelfTestTable = {};

namespace {

const char16_t* const kSlotNames[kSELFTEST_SLOTS] = {u"Operating System:", u"Hardware Check:",
                                                     u"Memory Check:",     u"Data Logger:",
                                                     u"Flash Check:",      u"Battery:"};

// The order must follow eSelfTestStep, since the step value is the index. A missing entry would
// compile and leave a null pointer at the end.
const char16_t* const kStepNames[STEP_COUNT] = {
    u"Ready",           u"Hardware Init",   u"FPGA Download",  u"DDC Test",     u"DDC_Init",
    u"FPGA Test",       u"RF Access",       u"RF Function",    u"Battery File", u"Low Battery",
    u"Flash not found", u"GetMemoryState",  u"Buffer Battery", u"Init",         u"Reorg Screens",
    u"Reorg Data",      u"Reorg DemodWave", u"Release",        u"Voltage Test"};

constexpr int kPhases = 6;
// Rows are slots and columns are phases 0 to 5: slot 3 in phase 4 reads "Reorg Data", and phase 5
// reads "Ready" in every row.
const char16_t* const kPhaseTexts[kSELFTEST_SLOTS][kPhases] = {
    {u"Initializing", u"Checking", u"Ready", u"Ready", u"Ready", u"Ready"},
    {u"Initializing", u"Checking", u"Loading", u"Ready", u"Ready", u"Ready"},
    {u"Initializing", u"Checking", u"Checking", u"Ready", u"Ready", u"Ready"},
    {u"Initializing", u"Checking", u"Checking", u"Reorg Screens", u"Reorg Data", u"Ready"},
    {u"Initializing", u"Checking", u"Checking", u"Checking", u"Ready", u"Ready"},
    {u"Initializing", u"Checking", u"Checking", u"Checking", u"Checking", u"Ready"},
};

}  // namespace

const char16_t* POST_SlotName(int slot) {
  return slot >= 0 && slot < kSELFTEST_SLOTS ? kSlotNames[slot] : u"";
}

// Slot 0 gives 1 and slot 5 gives 6, so no slot has code 0; the range is not checked here.
int32_t POST_SlotBlinkCode(int slot) {
  return slot + 1;
}

const char16_t* POST_StepName(int32_t step) {
  return step >= 0 && step < STEP_COUNT ? kStepNames[step] : u"";
}

// The phase is unsigned, so only its upper bound needs a test.
const char16_t* POST_PhaseText(int slot, uint16_t phase) {
  if (slot < 0 || slot >= kSELFTEST_SLOTS || phase >= kPhases) return u"";
  return kPhaseTexts[slot][phase];
}

// Looks at the passed flags alone, so a slot that never ran counts as passed.
bool POST_AllPassed() {
  for (const auto& passed : g_abSelfTestPassed)
    if (!passed.load()) return false;
  return true;
}

// Writes the same item percent that the store tidying after the firmware uses.
void POST_ReorgProgress(uint32_t percent) {
  g_ulSelfTestItemPercent.store(percent);
}

// The slot must be 0 to 5, as it indexes the arrays unchecked. The code is handed back so that a
// check can record and return in one statement; the passed flag is not touched.
eReturnCode POST_Fail(int slot, eReturnCode code, int32_t step) {
  g_alSelfTestError[slot].store(static_cast<int32_t>(code));
  g_alSelfTestFailStep[slot].store(step);
  return code;
}
