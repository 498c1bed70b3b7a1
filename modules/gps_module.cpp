// The GPS module: the receiver's pins, its sentences on "GPS1:" and the
// optional GNSS log in the log directory.
#include <cstring>
#include <memory>
#include <mutex>

#include "common/global_parameters.h"
#include "common/paths.h"
#include "hwdriver/gpio.h"
#include "modules/command_journal.h"
#include "modules/gps.h"
#include "modules/nmea.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace {

constexpr uint32_t kReadBytes = 512;  // a second's sentences fit with room

// The one receiver of the process. The mutex guards all the other fields; a null device means
// stopped.
struct Receiver {
  std::mutex mutex;
  std::unique_ptr<plat::devio::Device> device;  // open between GPS_Start and GPS_Stop
  modules::NmeaState state;
  bool logging = false;
  plat::WString logPath;
};
Receiver& R() {
  static Receiver r;
  return r;
}

// Writes value only on success, so a failed read never passes for a pin level.
eReturnCode PinValue(const char16_t* name, uint32_t* value) {
  sGPIO_PIN_DEF* pin = GPIODEF_Find(name);
  if (!pin || GPIODEF_PinGet(pin) != RC_OK) return RC_DEVICE;
  *value = pin->value;
  return RC_OK;
}

plat::WString LogPath(const char16_t* fileName) {
  char16_t root[260] = {};
  COMMON_GetRootPath(root, 260);
  // No separator is put between root and directory name, so one of the two must bring it.
  plat::WString p = root;
  p += g_wstrDL_LogFiles_DIRNAME;
  p += u"\\";
  p += fileName;
  return p;
}

// Under R().mutex: reads what the receiver sent and folds it into the state.
bool Poll(Receiver& r) {
  // False covers a stopped receiver, a failed read and silence alike; callers cannot tell them
  // apart.
  if (!r.device) return false;
  char buffer[kReadBytes];
  uint32_t n = 0;
  if (!r.device->Read(buffer, sizeof buffer, &n) || n == 0) return false;
  const std::string_view text(buffer, n);
  // Adds to the state of earlier polls, so facts from different sentences build up over several
  // calls.
  modules::ParseNmeaText(text, &r.state);
  if (r.logging) {
    // The raw bytes are appended, and the file is closed again after each block. If it cannot be
    // opened only the log misses the block, since the state is already updated.
    if (auto f = plat::fs::File::Open(r.logPath, plat::fs::kWrite, plat::fs::Disposition::OpenAlways)) {
      f->Seek(0, plat::fs::Origin::End);
      uint32_t written = 0;
      f->Write(buffer, n, &written);
    }
  }
  return true;
}

}  // namespace

eReturnCode GPS_DetectPin(bool* present) {
  if (!present) return RC_ARGUMENT;
  uint32_t v = 1;
  if (PinValue(u"GPS_DETECT", &v) != RC_OK) return RC_DEVICE;
  *present = v == 0;  // the fitted receiver pulls the line low
  return RC_OK;
}

eReturnCode GPS_IsPowerOn(bool* on) {
  if (!on) return RC_ARGUMENT;
  uint32_t v = 0;
  if (PinValue(u"GPS_PWR", &v) != RC_OK) return RC_DEVICE;
  *on = v != 0;
  return RC_OK;
}

eReturnCode GPS_PowerOn(bool on) {
  sGPIO_PIN_DEF* pin = GPIODEF_Find(u"GPS_PWR");
  if (!pin) return RC_DEVICE;
  // GPIODEF_PinSet takes just the pin, so the wanted level has to be in its definition first.
  pin->value = on ? 1 : 0;
  modules::Journal(std::string("GPS power ") + (on ? "on" : "off"));
  return GPIODEF_PinSet(pin);
}

eReturnCode GPS_Start() {
  Receiver& r = R();
  std::lock_guard lock(r.mutex);
  if (!r.device) r.device = plat::devio::Device::Open(u"GPS1:");
  // Cleared even when the device was already open, so that no fix or chip text from before this
  // start is reported.
  r.state = {};
  modules::Journal(r.device ? "GPS started" : "GPS start failed");
  return r.device ? RC_OK : RC_DEVICE;
}

// Stopping twice is harmless and journaled once. The parsed state stays until the next GPS_Start.
eReturnCode GPS_Stop() {
  Receiver& r = R();
  std::lock_guard lock(r.mutex);
  const bool wasOpen = r.device != nullptr;
  r.device.reset();
  if (wasOpen) modules::Journal("GPS stopped");
  return RC_OK;
}

eReturnCode GPS_DetectChip(char16_t* text, uint32_t size) {
  if (!text || size == 0) return RC_ARGUMENT;
  Receiver& r = R();
  std::lock_guard lock(r.mutex);
  // The result is ignored because the chip text may have come with an earlier poll.
  Poll(r);
  if (!r.state.haveChip) return RC_DEVICE;
  plat::CopyBounded(text, size, plat::Utf8ToWide(r.state.chip));
  modules::Journal("GPS chip " + r.state.chip);
  return RC_OK;
}

eReturnCode GPS_GetLocationData(sDL_GPS* location, uint32_t) {
  if (!location) return RC_ARGUMENT;
  Receiver& r = R();
  std::lock_guard lock(r.mutex);
  if (!Poll(r)) return RC_DEVICE;  // silent or stopped: the record stays as it was
  const modules::NmeaState& s = r.state;
  // Updated without a fix too, while the position fields below keep their old values then.
  location->ulSatellites = s.satellites;
  if (!s.fix || !s.havePosition) {
    location->ulStatus = kGPS_STATUS_NONE;
    return RC_OK;
  }
  location->ulStatus = kGPS_STATUS_FIX;
  location->rdLatitude = s.latitudeDeg;
  location->rdLongitude = s.longitudeDeg;
  location->rfAltitude = s.altitudeM;
  location->rfSpeed = s.speedMps;
  location->rfCourse = s.courseDeg;
  // The local tick at this poll, not the receiver's own time.
  location->ulFixTime = plat::GetTickCount();
  return RC_OK;
}

// Besides checking, it remembers the path of a file that exists, which GPS_LogGpsStateSet needs. A
// failed check leaves an earlier path in place.
bool GPS_LogGpsFileCheck(const char16_t* fileName) {
  if (!fileName || !*fileName) return false;
  const plat::WString path = LogPath(fileName);
  const bool exists = plat::fs::Exists(path);
  if (exists) {
    std::lock_guard lock(R().mutex);
    R().logPath = path;
  }
  return exists;
}

void GPS_LogGpsStateSet(bool on) {
  std::lock_guard lock(R().mutex);
  // Switching on has no effect until GPS_LogGpsFileCheck has found a file.
  R().logging = on && !R().logPath.empty();
}

// The path is kept, so logging can be switched on again without a new check.
void GPS_LogGpsDeinit() {
  std::lock_guard lock(R().mutex);
  R().logging = false;
}
