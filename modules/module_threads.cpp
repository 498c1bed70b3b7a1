// Start, thread procedures and release of device control, measurement
// routines, measurement control and remote control.
#include "modules/module_threads.h"

#include <memory>

#include "datalogger/dev_config.h"
#include "hwdriver/eeprom_records.h"
#include "modules/command_journal.h"
#include "modules/control_input.h"
#include "modules/firmware_command_line.h"
#include "modules/module_lifecycle.h"
#include "modules/record_job.h"
#include "modules/rtdb.h"
#include "platform/devio/module_requests.h"
#include "platform/kernel/sync.h"
#include "platform/process/process.h"
#include "platform/text/text.h"

char16_t RCS_wstrStartMsg[80];

namespace {

// Device control has nothing to do here but wait for the end, whose event
// wakes it; measurement control waits for the control input to change.
constexpr uint32_t kIdleWaitMs = UINT32_MAX;
// Without the change event, measurement control polls the control input.
constexpr uint32_t kControlPollMs = 100;

void FillIdentification() {
  sDEVICE_IDENTITY id{};
  DL_GetDeviceIdentity(&id);
  // An invalid or unreadable record still delivers the default type, which
  // names the capacity file of the battery fitted at the factory.
  char16_t batteryType[EEPROM_BATTERY_ID_CHARS + 1] = {};
  DL_GetBatteryTypeId(batteryType);
  RtdbSystemDataLock lock;
  tsSYSTEM_DATA* s = RTDB_GetSystemDataPtr();
  plat::CopyBounded(s->wstrIdentification1, 30,
                    id.wstrDisplayName[0] ? id.wstrDisplayName : id.wstrProductId);
  plat::CopyBounded(s->wstrIdentification2, 30, id.wstrSerialNo);
  plat::CopyBounded(s->sDeviceSettings.wstrBatteryType, 30, batteryType);
}

void TakeCommandLine() {
  modules::FirmwareCommandLine cl;
  const plat::WString text = plat::GetCommandLine();
  if (modules::ParseFirmwareCommandLine(text, &cl)) {
    modules::SetShellWindow(cl.shellWindow);
    modules::Journal("shell window " + std::to_string(cl.shellWindow) + ", self test " +
                     plat::WideToUtf8(cl.selfTestVerdict) + ", records " +
                     plat::WideToUtf8(cl.recordVerdict));
  } else {
    modules::Journal("command line not understood: " + plat::WideToUtf8(text.substr(0, 60)));
  }
}

}  // namespace

eReturnCode DC_Init(bool simulation) {
  modules::Journal(std::string("DC_Init(") + (simulation ? "true" : "false") + ")");
  TakeCommandLine();
  FillIdentification();
  modules::ApplyControlAtStart();
  return RC_OK;
}

eReturnCode MRT_Init() {
  modules::Journal("MRT_Init");
  return RC_OK;
}

eReturnCode RCS_Init() {
  modules::Journal("RCS_Init " + plat::WideToUtf8(RCS_wstrStartMsg));
  return RC_OK;
}

uint32_t DC_MainProc(void*) {
  modules::ThreadStarted("DC");
  while (!modules::WaitForEnd(kIdleWaitMs)) {
  }
  modules::ThreadEnded("DC");
  return 0;
}

// The routines are idle unless the control input asks the stand-in
// measurement routine for records.
uint32_t MRT_MainProc(void*) {
  modules::ThreadStarted("MRT");
  modules::RunMeasurementRoutine();
  modules::ThreadEnded("MRT");
  return 0;
}

// Measurement control carries the control input into the runtime database.
// Its event is set by whoever changes the control input (and by an end
// request); the quit timer and the scenario's timed changes are deadlines.
uint32_t MC_MainProc(void*) {
  modules::ThreadStarted("MC");
  const std::unique_ptr<plat::Event> changed =
      plat::Event::Create(modreq::kControlChangedEvent, false, false);
  modules::PollControl(true);
  while (!modules::WaitForEnd(0)) {
    if (changed)
      changed->Wait(modules::ControlPollDueInMs());
    else if (modules::WaitForEnd(kControlPollMs))
      break;
    modules::PollControl();
  }
  modules::ThreadEnded("MC");
  return 0;
}

void RCS_Deinit() {
  modules::Journal("RCS_Deinit");
}
void MRT_Release() {
  modules::Journal("MRT_Release");
}
void DC_Release() {
  modules::Journal("DC_Release");
  modules::EndProcessIfRestart();
}
