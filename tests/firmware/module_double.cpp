/*
 * Answers the firmware's calls from two process-wide objects: the database records behind Db() and
 * the scripted state in g_modules. Calls leave a trace in the journal, a counter or a list, or
 * copy a scripted answer out, with g_lock guarding the scripted state. The module main procedures
 * park in RunUntilQuit until RTDBSend_QuitCmd sets the shared quit event, and the thread that
 * brings the running count to zero then asks the checker to stop. ResetModules replaces the event
 * and the count, so it belongs between runs, when no module thread is left.
 */
#include "tests/firmware/module_double.h"

#include <atomic>
#include <memory>

#include "modules/dl_module.h"
#include "modules/gps.h"
#include "modules/gui_log.h"
#include "modules/module_threads.h"
#include "modules/rtdb.h"
#include "modules/rtdb_commands.h"
#include "platform/kernel/sync.h"
#include "platform/text/text.h"

namespace module_double {
namespace {

// ResetModules assigns into these records in place, so pointers the firmware has fetched stay
// valid across tests. Each lock covers one record, so holding one does not block the others.
struct Records {
  tsSYSTEM_DATA system{};
  sCommonData common{};
  sDEVICE_SETUP setup{};
  sPRESENTATION_STATUS presentation;
  plat::CriticalSection systemLock, commonLock, setupLock;
};

// The records are never freed, so no destructor at process exit can pull them from under a thread
// that still holds a pointer.
Records& Db() {
  static Records* r = new Records();
  return *r;
}

// Guards g_modules and g_quit. It is not recursive: code already holding it must push to the
// journal directly, because Note would lock it again.
std::mutex g_lock;
ModuleDouble g_modules;
// Shared ownership lets a waiting thread keep its event alive after ResetModules has installed
// another.
std::shared_ptr<plat::Event> g_quit = std::shared_ptr<plat::Event>(plat::Event::Create(u"", true, false));
std::atomic<int> g_running{0};

void Note(const std::string& what) {
  std::lock_guard lock(g_lock);
  g_modules.journal.push_back(what);
}

// With four threads waiting, the count falls through 3, 2 and 1 without effect, and the thread
// that reaches 0 stops the checker.
uint32_t RunUntilQuit(const char* name) {
  Note(name);
  ++g_running;
  std::shared_ptr<plat::Event> quit;
  {
    // The event is copied under the lock but waited for without it; RTDBSend_QuitCmd needs the
    // same lock to set the event.
    std::lock_guard lock(g_lock);
    quit = g_quit;
  }
  quit->Wait(UINT32_MAX);
  if (--g_running == 0) {
    // The flag goes up before the wake-up, so a checker woken by the event already finds the stop
    // request.
    Db().presentation.bCheckerStop = true;
    if (auto wake = plat::Event::Create(u"SYSCHECKEREVENT", false, false)) wake->Set();
  }
  return 0;
}

}  // namespace

// Takes no lock itself. Hold ModulesLock() while using the reference if firmware threads may run,
// but release it before calling a function of the double that locks.
ModuleDouble& Modules() {
  return g_modules;
}
std::mutex& ModulesLock() {
  return g_lock;
}

// Counts exact matches only and does not lock: for "Quit", the journal Quit, DC_Release, Quit
// gives 2.
int ModuleDouble::Count(const std::string& entry) const {
  int n = 0;
  for (const std::string& e : journal) n += e == entry;
  return n;
}

// For the journal A, B, C, index 1 gives "B C"; an index at or past the end gives an empty string.
std::string ModuleDouble::JournalFrom(size_t from) const {
  std::string s;
  for (size_t i = from; i < journal.size(); ++i) s += (s.empty() ? "" : " ") + journal[i];
  return s;
}

// Writes the records without their locks. A module thread still parked here would wait on an event
// nobody can set any more, and its decrement would take the count to -1.
void ResetModules() {
  Records& r = Db();
  r.system = {};
  r.common = {};
  r.common.abDirAntennaId[0] = r.common.abDirAntennaId[1] = 0xFF;
  r.setup = {};
  r.presentation.bCheckerStop = false;
  r.presentation.bCheckerPause = false;
  r.presentation.bMeasRoutineRunning = false;
  r.presentation.bCSRunning = false;
  r.presentation.bTCSRunning = false;
  std::lock_guard lock(g_lock);
  g_modules = ModuleDouble{};
  // A new event is needed because the old one may already be signalled, which would let the next
  // test's threads return at once.
  g_quit = std::shared_ptr<plat::Event>(plat::Event::Create(u"", true, false));
  g_running = 0;
}

}  // namespace module_double

using module_double::Note;

// The getters hand out the record's address without locking; callers bracket their access with the
// matching lock and unlock functions below.
tsSYSTEM_DATA* RTDB_GetSystemDataPtr() {
  return &module_double::Db().system;
}
sCommonData* RTDB_GetCommonDataPtr() {
  return &module_double::Db().common;
}
sDEVICE_SETUP* RTDB_GetDeviceSetupPtr() {
  return &module_double::Db().setup;
}
sPRESENTATION_STATUS* RTDB_GetPresentationStatusPtr() {
  return &module_double::Db().presentation;
}
void RTDB_LockSystemData() {
  module_double::Db().systemLock.Enter();
}
void RTDB_UnlockSystemData() {
  module_double::Db().systemLock.Leave();
}
void RTDB_LockCommonData() {
  module_double::Db().commonLock.Enter();
}
void RTDB_UnlockCommonData() {
  module_double::Db().commonLock.Leave();
}
void RTDB_LockDeviceSetup() {
  module_double::Db().setupLock.Enter();
}
void RTDB_UnlockDeviceSetup() {
  module_double::Db().setupLock.Leave();
}

// The command doubles only journal a short name; no record changes, so a test sees the request but
// no module's reaction to it.
void RTDBSend_StartBlock_Cmd() {
  Note("StartBlock");
}
void RTDBSend_EndBlock_Cmd() {
  Note("EndBlock");
}
void RTDBSend_NewAutoAntenna_Cmd() {
  Note("NewAutoAntenna");
}
void RTDBSend_NoAutoAntenna_Cmd() {
  Note("NoAutoAntenna");
}
void RTDBSend_NewAutoCable_Cmd() {
  Note("NewAutoCable");
}
void RTDBSend_NoAutoCable_Cmd() {
  Note("NoAutoCable");
}
void RTDBSend_NewDirAntenna_Cmd() {
  Note("NewDirAntenna");
}
void RTDBSend_NewAutoExtDevice_Cmd() {
  Note("NewAutoExtDevice");
}
void RTDBSend_NoAutoExtDevice_Cmd() {
  Note("NoAutoExtDevice");
}
void RTDBSend_NewAutoActiveAntennaHandle_Cmd() {
  Note("NewAutoActiveAntennaHandle");
}
void RTDBSend_NoAutoActiveAntennaHandle_Cmd() {
  Note("NoAutoActiveAntennaHandle");
}
void RTDBSend_MeasRoutineExit_Cmd() {
  Note("MeasRoutineExit");
}
void RTDBSend_CSStop_Cmd() {
  Note("CSStop");
}
void RTDBSend_TCSStop_Cmd() {
  Note("TCSStop");
}
// Note must finish before g_lock is taken here, or the thread would block on itself. The journal
// thus shows Quit before any thread is released.
void RTDBSend_QuitCmd() {
  Note("Quit");
  std::lock_guard lock(module_double::g_lock);
  module_double::g_quit->Set();
}

char16_t RCS_wstrStartMsg[80];

namespace {
// All callers share the one initResult, so scripting a failure for one init call also fails the
// others, GPS_Start and HWD_Deinit included.
eReturnCode Called(const char* what) {
  Note(what);
  std::lock_guard lock(module_double::g_lock);
  return module_double::g_modules.initResult;
}
}  // namespace

eReturnCode DC_Init(bool) {
  return Called("DC_Init");
}
eReturnCode MRT_Init() {
  return Called("MRT_Init");
}
eReturnCode RCS_Init() {
  return Called("RCS_Init");
}
eReturnCode GUI_Init(plat::HINSTANCE) {
  return Called("GUI_Init");
}
// The main procedures journal from their own threads, so the order of their entries depends on
// scheduling.
uint32_t DC_MainProc(void*) {
  return module_double::RunUntilQuit("DC_MainProc");
}
uint32_t MRT_MainProc(void*) {
  return module_double::RunUntilQuit("MRT_MainProc");
}
uint32_t MC_MainProc(void*) {
  return module_double::RunUntilQuit("MC_MainProc");
}
uint32_t GUI_MainProc(void*) {
  return module_double::RunUntilQuit("GUI_MainProc");
}
void RCS_Deinit() {
  Note("RCS_Deinit");
}
void MRT_Release() {
  Note("MRT_Release");
}
void DC_Release() {
  Note("DC_Release");
}

eReturnCode HWD_AudioInit() {
  return Called("HWD_AudioInit");
}
eReturnCode HWD_AudioDeinit() {
  return Called("HWD_AudioDeinit");
}
eReturnCode HWD_CheckFWUpdate() {
  return Called("HWD_CheckFWUpdate");
}
eReturnCode HWD_Deinit() {
  return Called("HWD_Deinit");
}

// Adds to the caller's totals instead of replacing them: at the default 60, two refreshes starting
// from 0 leave 120 in both.
eReturnCode HWD_RefreshOperationHours(uint32_t* operating, uint32_t* onBattery) {
  std::lock_guard lock(module_double::g_lock);
  module_double::g_modules.journal.push_back("HWD_RefreshOperationHours");
  *operating += module_double::g_modules.operatingSecondsPerRefresh;
  *onBattery += module_double::g_modules.operatingSecondsPerRefresh;
  return RC_OK;
}

// On a scripted failure the output keeps the caller's old value; HMC6352_Data does the same.
eReturnCode RF_TempGet(float* t) {
  std::lock_guard lock(module_double::g_lock);
  if (module_double::g_modules.rfTempResult == RC_OK) *t = module_double::g_modules.rfTemperature;
  return module_double::g_modules.rfTempResult;
}

eReturnCode HMC6352_Data(float* heading) {
  std::lock_guard lock(module_double::g_lock);
  if (module_double::g_modules.compassResult == RC_OK) *heading = module_double::g_modules.compassHeading;
  return module_double::g_modules.compassResult;
}

// A detached handle and any scripted compass failure both come back as RC_DEVICE; the scripted
// code itself is not passed on.
eReturnCode ANTHANDLE_GetCompassData(sCOMPASS_DATA* data) {
  std::lock_guard lock(module_double::g_lock);
  const module_double::ModuleDouble& m = module_double::g_modules;
  if (!m.handleAttached || m.handleCompassResult != RC_OK) return RC_DEVICE;
  *data = m.handleCompass;
  return RC_OK;
}

// Either pointer may be null to skip that part; a call without buttons leaves pending presses for
// the next reader.
eReturnCode ANTHANDLE_GetAntID_ButtonData(sANT_ID_DATA* id, sBUTTON_DATA* buttons) {
  std::lock_guard lock(module_double::g_lock);
  module_double::ModuleDouble& m = module_double::g_modules;
  if (!m.handleAttached) return RC_DEVICE;
  if (id) {
    id->abId[0] = m.handleId[0];
    id->abId[1] = m.handleId[1];
  }
  if (buttons) {
    for (int i = 0; i < 3; ++i) buttons->abData[i] = m.buttons[i];
    // Element 0 survives the read: 2, 1, 0 is reported once, then 2, 0, 0.
    m.buttons[1] = m.buttons[2] = 0;
  }
  return RC_OK;
}

uint32_t NDEV_GetAutoAntennaChecksum() {
  std::lock_guard lock(module_double::g_lock);
  ++module_double::g_modules.antennaChecksumReads;
  return module_double::g_modules.antennaChecksum;
}
uint32_t NDEV_GetAutoCableChecksum() {
  std::lock_guard lock(module_double::g_lock);
  return module_double::g_modules.cableChecksum;
}
uint32_t NDEV_GetAutoActiveAntennaHandleChecksum() {
  std::lock_guard lock(module_double::g_lock);
  return module_double::g_modules.activeHandleChecksum;
}
uint32_t NDEV_GetAutoExtDeviceChecksum() {
  std::lock_guard lock(module_double::g_lock);
  return module_double::g_modules.extDeviceChecksum;
}

// The scripted function is copied and then called without the lock, so it may use the double
// itself. With none set, the outputs stay untouched.
bool CalcAvgGradient(float voltage, float* mean, float* gradient, float* span, uint32_t* count) {
  std::function<bool(float, float*, float*, float*, uint32_t*)> f;
  {
    std::lock_guard lock(module_double::g_lock);
    module_double::g_modules.gradientVoltages.push_back(voltage);
    f = module_double::g_modules.gradient;
  }
  return f ? f(voltage, mean, gradient, span, count) : false;
}
void ResetAvgGradient(uint32_t windowLength) {
  std::lock_guard lock(module_double::g_lock);
  module_double::g_modules.gradientResets.push_back(windowLength);
}

eReturnCode GPS_DetectPin(bool* present) {
  std::lock_guard lock(module_double::g_lock);
  *present = module_double::g_modules.gpsPin;
  return RC_OK;
}
eReturnCode GPS_IsPowerOn(bool* on) {
  std::lock_guard lock(module_double::g_lock);
  *on = module_double::g_modules.gpsPower;
  return RC_OK;
}
// Records each call, even one that changes nothing, and GPS_IsPowerOn reads the new state back.
eReturnCode GPS_PowerOn(bool on) {
  std::lock_guard lock(module_double::g_lock);
  module_double::g_modules.gpsPowerCalls.push_back(on);
  module_double::g_modules.gpsPower = on;
  return RC_OK;
}
eReturnCode GPS_Start() {
  return Called("GPS_Start");
}
eReturnCode GPS_Stop() {
  return Called("GPS_Stop");
}
// The text is filled in even when the scripted result is a failure.
eReturnCode GPS_DetectChip(char16_t* text, uint32_t size) {
  plat::CopyBounded(text, size, u"u-blox test chip");
  return Called("GPS_DetectChip");
}
// Sets only status and latitude; the other fields keep what the caller put there.
eReturnCode GPS_GetLocationData(sDL_GPS* location, uint32_t) {
  std::lock_guard lock(module_double::g_lock);
  ++module_double::g_modules.gpsLocationReads;
  location->ulStatus = kGPS_STATUS_FIX;
  location->rdLatitude = 48.1;
  return RC_OK;
}
bool GPS_LogGpsFileCheck(const char16_t* name) {
  std::lock_guard lock(module_double::g_lock);
  return module_double::g_modules.gpsLogFile && plat::WStringView(name) == u"GNSS_LOG.txt";
}
void GPS_LogGpsStateSet(bool on) {
  std::lock_guard lock(module_double::g_lock);
  module_double::g_modules.gpsLogState = on;
}
void GPS_LogGpsDeinit() {
  Note("GPS_LogGpsDeinit");
}

// The settings are ignored; only the number of calls is kept.
eReturnCode DL_SetDevSettings(const sDEVICE_SETTINGS*) {
  std::lock_guard lock(module_double::g_lock);
  ++module_double::g_modules.devSettingsCalls;
  return RC_OK;
}

// Copies the line, so the caller may reuse its buffer.
void CGUILog::WriteText(const char16_t* line) {
  std::lock_guard lock(module_double::g_lock);
  module_double::g_modules.guiLog.emplace_back(line);
}
