#include "modules/control_input.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "modules/command_journal.h"
#include "modules/module_control.h"
#include "modules/module_lifecycle.h"
#include "modules/rtdb.h"
#include "platform/kernel/clock.h"

namespace modules {
namespace {

std::atomic<uint32_t> g_startTick{0};
// The change count last applied; starts unequal to any the device gives
// before its first setting, so the first poll applies everything.
std::atomic<uint32_t> g_lastChange{UINT32_MAX};
std::atomic<bool> g_timerStarted{false};
// The quit timer of the last reply applied (0: none).
std::atomic<uint32_t> g_quitAfterMs{0};

void ApplySettings(const modreq::ControlReply& c) {
  sPRESENTATION_STATUS* p = RTDB_GetPresentationStatusPtr();
  p->bMeasRoutineRunning = (c.flags & modreq::kFlagMeasRoutine) != 0;
  p->bCSRunning = (c.flags & modreq::kFlagCS) != 0;
  p->bTCSRunning = (c.flags & modreq::kFlagTCS) != 0;
  p->bCheckerPause = (c.flags & modreq::kFlagCheckerPause) != 0;
  {
    RtdbSystemDataLock lock;
    tsSYSTEM_DATA* s = RTDB_GetSystemDataPtr();
    sBATTERY_LIMITS& l = s->sBatteryLimits;
    // A reply without limits puts the defaults back, so limits given earlier do not linger.
    if (c.flags & modreq::kFlagLimitsGiven) {
      l = {c.warningVoltage, c.gradientThreshold, c.averaging, c.criticalVoltage, c.criticalDurationS};
    } else {
      l = {kDefaultWarningVoltage, kDefaultGradientThreshold, kDefaultAveraging, kDefaultCriticalVoltage,
           kDefaultCriticalDurationS};
    }
    s->sBattery.bCountdownStop = (c.flags & modreq::kFlagCountdownStop) != 0;
    sERROR_LIST& e = s->sErrors;
    // Clears the whole list first, so entries and the error flag from a longer earlier list do not
    // survive.
    e = {};
    e.ulCount = c.errorCount < kRTDB_MAX_ERRORS ? c.errorCount : kRTDB_MAX_ERRORS;
    for (uint32_t i = 0; i < e.ulCount; ++i) {
      e.asEntries[i].bActive = c.errorActive[i] != 0;
      e.asEntries[i].ulBlinkCount = c.errorBlinks[i];
      // The codes follow the position: the third entry gets 1002.
      e.asEntries[i].ulCode = 1000 + i;
      e.bErrorFlag = e.bErrorFlag || e.asEntries[i].bActive;
    }
  }
  // The system data lock ended with the block above, so the two locks are not held together here.
  RtdbDeviceSetupLock lock;
  RTDB_GetDeviceSetupPtr()->rdMagneticDeclination = c.declinationDeg;
}

}  // namespace

void ApplyControl(const modreq::ControlReply& c, bool initial) {
  g_quitAfterMs = c.quitAfterMs;
  if (initial || c.changeCount != g_lastChange.load()) {
    g_lastChange = c.changeCount;
    ApplySettings(c);
  }
  {
    // The supervision copies the battery record out and back as a whole, so
    // a flag written while it works on its copy is lost: the modules assert
    // the inhibit flag on every poll, not only when it changes.
    RtdbSystemDataLock lock;
    RTDB_GetSystemDataPtr()->sBattery.bInhibit = (c.flags & modreq::kFlagInhibit) != 0;
  }
  if (c.restart) {
    Acknowledge(modreq::kAckRestart);
    Acknowledge(modreq::kAckRestartMade);
    RequestEnd(EndKind::Restart, "control input");
  }
  if (c.quit) {
    Acknowledge(modreq::kAckQuit);
    RequestEnd(EndKind::PowerOff, "control input");
  }
  if (c.quitAfterMs != 0 && g_timerStarted.load() &&
      plat::GetTickCount() - g_startTick.load() >= c.quitAfterMs && RequestedEnd() == EndKind::None) {
    if (c.restartsDone < c.restartCount) {
      Acknowledge(modreq::kAckRestartMade);
      RequestEnd(EndKind::Restart, "quit timer, restart " + std::to_string(c.restartsDone + 1) + " of " +
                                       std::to_string(c.restartCount));
    } else {
      RequestEnd(EndKind::PowerOff, "quit timer");
    }
  }
}

void ApplyControlAtStart() {
  modreq::ControlReply c;
  const bool answered = ReadControl(&c);
  g_startTick = plat::GetTickCount();
  g_timerStarted = true;
  Journal(std::string("modules started") + (answered ? "" : " (no control input)"));
  ApplyControl(c, true);
}

uint32_t ControlPollDueInMs() {
  const uint32_t now = plat::GetTickCount();
  uint64_t due = UINT32_MAX;
  if (const uint32_t quitAfter = g_quitAfterMs.load();
      quitAfter != 0 && g_timerStarted.load() && RequestedEnd() == EndKind::None) {
    const uint32_t since = now - g_startTick.load();
    due = since >= quitAfter ? 0 : quitAfter - since;
  }
  if (uint64_t in = UINT64_MAX; ReadNextTimedChange(&in)) due = std::min<uint64_t>(due, in);
  // Never 0: a poll that acted on what was due has ended the timer or applied
  // the change; one that found nothing to act on must not turn into a loop
  // that keeps instrument time from moving.
  return static_cast<uint32_t>(std::max<uint64_t>(due, 1));
}

void ResetControlInput() {
  ForgetStartNumber();
  g_lastChange = UINT32_MAX;
  g_timerStarted = false;
  g_startTick = 0;
  g_quitAfterMs = 0;
}

void PollControl(bool everything) {
  modreq::ControlReply c;
  if (ReadControl(&c))
    ApplyControl(c, everything);
  else
    g_quitAfterMs = 0;  // without its control input no timer runs out
}

}  // namespace modules
