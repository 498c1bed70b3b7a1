// CStartScreen's behaviour: its cyclic state table, which is the interface
// side of the handshake with the boot thread, and its softkey handlers.
#include "shell/screens/start_screen.h"

#include "common/global_parameters.h"
#include "platform/kernel/clock.h"
#include "shell/boot.h"
#include "shell/shell_main.h"
#include "shell/shell_state.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/label.h"

std::atomic<int32_t> g_lStartScreenState{0};

namespace {

constexpr int kSoftkeyPower = 0;
constexpr int kSoftkeyPause = 7;
constexpr int kSoftkeyService = 8;
constexpr int kSoftkeyRestart = 10;
constexpr uint32_t kReleaseWaitMs = 50;     // lets the boot thread take the go
constexpr uint32_t kFirmwareCoverMs = 500;  // last picture before the firmware draws

// A start that succeeds runs 0, 1, 2, 3, 7, 6, so SS_COVER comes before SS_FIRMWARE despite its
// higher number. A failure that blocks the start runs 0, 1, 2, 4, 5, and a user's stop runs 0, 1,
// 2, 3, 5. Restart leads back to 0 from all states but 7 and 6.
enum eStartScreenState : int32_t {
  SS_RESET = 0,
  SS_SELFTEST = 1,
  SS_RESULTS = 2,
  SS_RELEASE = 3,
  SS_STOPPED_BY_FAILURE = 4,
  SS_WAIT_USER = 5,
  SS_FIRMWARE = 6,
  SS_COVER = 7,
};

bool DebugMode() {
  return g_eAppMode == APPMODE_DEBUG;
}

}  // namespace

CStartScreen::CStartScreen() {
  showTopTable = 0;
  showBottomTable = 0;
  showHelpLine = 0;
  g_lStartScreenState.store(SS_RESET);
  handlers[0] = std::make_unique<CMemberCallback>(this, &CStartScreen::PowerOff);
  handlers[1] = std::make_unique<CMemberCallback>(this, &CStartScreen::Pause);
  handlers[2] = std::make_unique<CMemberCallback>(this, &CStartScreen::Service);
  handlers[3] = std::make_unique<CMemberCallback>(this, &CStartScreen::Restart);
  // The softkeys keep raw pointers while the handlers array owns the callbacks, so a callback must
  // not be replaced without setting its softkey again.
  softkeys[kSoftkeyPower].handler = handlers[0].get();
  softkeys[kSoftkeyPause].handler = handlers[1].get();
  softkeys[kSoftkeyService].handler = handlers[2].get();
  softkeys[kSoftkeyRestart].handler = handlers[3].get();
}

int32_t CStartScreen::GetScreenId() {
  return kSCREEN_START;
}

void CStartScreen::ApplySoftkeys() {
  if (g_sShellServices.setSoftkeys) g_sShellServices.setSoftkeys(&softkeys);
}

void CStartScreen::Activate() {
  if (coloursDirty) {
    SetBackgroundColour(GetSchemeColour(SCREEN_BG_LIGHT));
    coloursDirty = 0;
  }
  if (textsDirty) {
    softkeys[kSoftkeyPause].label = u"Pause";
    softkeys[kSoftkeyRestart].label = u"Restart";
    textsDirty = 0;
  }
  // Handed over on each activation, not just when something is dirty, because other screens
  // install their own softkeys through the same service.
  ApplySoftkeys();
}

// Does the work of one state per call: the state is loaded once, the switch picks the successor,
// and the exchange at the end publishes it.
int32_t CStartScreen::OnCyclicUpdate() {
  const int32_t state = g_lStartScreenState.load();
  int32_t next = state;
  switch (state) {
    case SS_RESET:
      softkeys[kSoftkeyPause].label = u"Pause";
      ApplySoftkeys();
      pauseAllowed = true;
      // The go that lets the boot thread begin the self test; pauseAllowed is set before it, so
      // Pause counts as a stop from the start of the run.
      g_bBootGo.store(true);
      SetStatus(u"");
      ClearRows();
      if (warningBox) warningBox->Hide();
      next = SS_SELFTEST;
      break;
    case SS_SELFTEST: {
      // The exchange reads and clears the flag in one step, so an abort is consumed once and
      // cannot end the next run after a Restart. Steps and progress are still drawn in an aborted
      // run, since both calls come before the decision.
      const bool aborted = g_bSelfTestAborted.exchange(false);
      ShowLiveSteps();
      const bool complete = UpdateProgress();
      if (aborted || complete) next = SS_RESULTS;
      break;
    }
    case SS_RESULTS: {
      ShowResults();
      // With one failed slot the start still goes ahead if g_bSTOP_AT_SELFTEST_ERROR is false; if
      // it is true, the next state is SS_STOPPED_BY_FAILURE.
      const bool start = POST_AllPassed() || !g_bSTOP_AT_SELFTEST_ERROR;
      g_bFirmwareStarted.store(start);
      next = start ? SS_RELEASE : SS_STOPPED_BY_FAILURE;
      break;
    }
    case SS_RELEASE:
      // The stop request is tested before the start decision, so a Pause pressed during the self
      // test takes effect here even when all slots passed.
      if (g_bStopRequested.load()) {
        SetStatus(u"Starting stopped by user");
        softkeys[kSoftkeyPause].label.clear();
        ApplySoftkeys();
        pauseAllowed = false;
        next = SS_WAIT_USER;
      } else if (g_bFirmwareStarted.load()) {
        SetStatus(u"Starting Firmware .....");
        // From here the firmware is on its way: a Pause no longer stops it
        // and must not offer the maintenance screen over a running firmware.
        pauseAllowed = false;
        next = SS_COVER;
      } else {
        SetStatus(u"Starting Firmware not successful");
        next = SS_WAIT_USER;
      }
      if (DebugMode()) SetStatus(u"Starting stopped (Debug Mode)");
      // Given in all three branches, also after a stop, and only once the status text and
      // pauseAllowed are settled.
      g_bBootGo.store(true);
      plat::Sleep(kReleaseWaitMs);
      break;
    case SS_STOPPED_BY_FAILURE:
      if (DebugMode()) {
        SetStatus(u"Starting stopped (Debug Mode)");
      } else {
        softkeys[kSoftkeyPause].label.clear();
        ApplySoftkeys();
        pauseAllowed = false;
      }
      next = SS_WAIT_USER;
      break;
    case SS_COVER:
      plat::Sleep(kFirmwareCoverMs);
      // The cyclic update is stopped from inside itself; this call still runs to its end and
      // stores SS_FIRMWARE.
      if (g_sShellServices.stopCyclicUpdate) g_sShellServices.stopCyclicUpdate();
      next = SS_FIRMWARE;
      break;
    default:  // 5 and 6: waiting
      break;
  }
  // A Restart during this update wins over the transition computed here.
  int32_t expected = state;
  // If Restart stores 0 while SS_RESULTS is being worked on, expected is 2, the exchange fails and
  // the state stays 0, so the next update begins with SS_RESET.
  if (next != state) g_lStartScreenState.compare_exchange_strong(expected, next);
  return 100;
}

void CStartScreen::OnKey(int32_t keyIndex) {
  if (keyIndex == kKEY_F20) PowerOff({this, -1}, 0);
}

void CStartScreen::AllowService() {
  serviceAllowed = true;
  softkeys[kSoftkeyService].label = u"Service";
}

void CStartScreen::PowerOff(const sCALLBACK_ARGS&, uint32_t) {
  // The request has to be stored before the window closes, because ShellMain reads it once the
  // main window has ended.
  RequestPowerOff();
  if (g_sShellServices.closeMainWindow) g_sShellServices.closeMainWindow();
}

// Does not interrupt a running self test: it stores the request that SS_RELEASE checks later. When
// pauseAllowed is already false, the press only restores the start message and takes Service and
// the warning away.
void CStartScreen::Pause(const sCALLBACK_ARGS&, uint32_t) {
  g_bStopRequested.store(true);
  if (pauseAllowed) {
    SetStatus(u"Starting stopped by user");
    AllowService();
  } else {
    SetStatus(u"Starting Firmware .....");
    if (warningBox) warningBox->Hide();
    serviceAllowed = false;
    softkeys[kSoftkeyService].label.clear();
  }
}

void CStartScreen::Service(const sCALLBACK_ARGS&, uint32_t) {
  if (!serviceAllowed) return;
  g_bStopRequested.store(true);
  if (!g_sShellServices.selectScreen || !g_sShellServices.showScreen) return;
  CScreen* maintenance = g_sShellServices.selectScreen(kSCREEN_MAINTENANCE);
  if (!maintenance || maintenance == this) return;
  // The maintenance screen gets its way back before it is shown. The check above keeps this screen
  // from becoming its own return target.
  maintenance->returnScreen12 = this;
  maintenance->returnScreen14 = this;
  g_sShellServices.showScreen(maintenance);
}

void CStartScreen::Restart(const sCALLBACK_ARGS&, uint32_t) {
  // Once the firmware start was released the boot thread waits for the
  // firmware; resetting it then would lose the clean-up and the power-off
  // that follow the firmware's end.
  const int32_t state = g_lStartScreenState.load();
  if (state == SS_COVER || state == SS_FIRMWARE) return;
  g_lStartScreenState.store(SS_RESET);
  g_lBootState.store(BOOT_RESET);
  serviceAllowed = false;
  softkeys[kSoftkeyService].label.clear();
  // Resumed last, so that the thread finds both states already reset when it runs again.
  if (g_hBootThread) g_hBootThread->Resume();
}
