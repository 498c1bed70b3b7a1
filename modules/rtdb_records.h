// The runtime database's records as FirmwareMain and the module threads
// share them. Each record is reached through its pointer function and, apart
// from the presentation status, read and written only under its lock pair
// (modules/rtdb.h). The layouts are the modules' own: nothing outside this
// process sees them, so they are plain structs with no pinned byte layout.
#pragma once

#include <atomic>
#include <cstdint>

// Position record of the GPS receiver as the data logger stores it. The
// first word is the fix status: 0 = no position (FirmwareMain clears it
// before the receiver is asked).
constexpr uint32_t kGPS_STATUS_NONE = 0;
constexpr uint32_t kGPS_STATUS_FIX = 1;
struct sDL_GPS {
  uint32_t ulStatus;
  uint32_t ulSatellites;
  double rdLatitude;   // degrees, north positive
  double rdLongitude;  // degrees, east positive
  float rfAltitude;    // metres
  float rfSpeed;       // metres per second over ground
  float rfCourse;      // degrees from north
  uint32_t ulFixTime;  // millisecond tick count of the fix
};

// The device settings record; it begins with the battery-type text that
// names the battery capacity file ("<type>.bci").
struct sDEVICE_SETTINGS {
  char16_t wstrBatteryType[30];
  uint32_t ulLanguage;
  uint32_t ulBacklight;  // percent
};

// The main battery as the system checker last evaluated it (fields in the
// order of the supervision's description).
struct sBATTERY_STATE {
  float rfLiBatteryVoltage;   // V, read once when the checker starts
  bool bPowerLine;            // charger connected
  float rfTemperature;        // °C, mainboard sensor
  float rfVoltage;            // V, main battery
  float rfCapacity;           // percent
  bool bLowBattery;           // capacity at or below the running limit
  uint32_t ulEvaluationTime;  // tick count of the last evaluation
  uint32_t ulGradientCount;   // samples in the gradient window (CalcAvgGradient)
  float arfGradient[3];       // mean voltage, gradient (V per sample), window span
  bool bWarning;
  bool bBelowCritical;
  uint32_t ulBelowSince;  // tick count
  uint32_t ulSecondsBelow;
  bool bShutdownDue;
  bool bInhibit;  // set by the modules: no recording stop, no shutdown
  bool bRequest;
  bool bCountdown;      // the shutdown countdown is running
  bool bCountdownStop;  // set by the modules: end a countdown without quitting
  // Tick count at which the running countdown began and its length in
  // seconds (one check a second, the last at the full length), for the
  // screen's "switching off in" line.
  uint32_t ulCountdownSince;
  uint32_t ulCountdownSeconds;
};

// Limits of the battery supervision; all set by the modules.
struct sBATTERY_LIMITS {
  float rfWarningVoltage;       // V
  float rfGradientThreshold;    // V per sample (compared with arfGradient[1])
  uint32_t ulAveraging;         // window length passed to ResetAvgGradient
  float rfCriticalVoltage;      // V
  uint32_t ulCriticalDuration;  // s
};

constexpr int kRTDB_MAX_ERRORS = 16;
struct sERROR_ENTRY {
  bool bActive;
  uint32_t ulBlinkCount;  // LED pulses per group
  uint32_t ulCode;        // eReturnCode or module error number
};
struct sERROR_LIST {
  bool bErrorFlag;   // any entry active
  uint32_t ulCount;  // entries in use, at most kRTDB_MAX_ERRORS
  sERROR_ENTRY asEntries[kRTDB_MAX_ERRORS];
};

using tCOUNTDOWN_NOTIFY = void (*)(double remaining);
using tSYSCHECKER_FUNCTION = void (*)();

struct tsSYSTEM_DATA {
  // Identification texts joined into the remote-control start message.
  char16_t wstrIdentification1[30];  // product name
  char16_t wstrIdentification2[30];  // serial number
  // GPS.
  bool bGpsPresent;
  char16_t wstrGpsChip[40];
  sDL_GPS sGpsLocation;
  // Compass of the instrument and of the directional antenna handle.
  bool bCompassPresent;
  float rfCompassHeading;       // degrees
  float rfAntHandleHeading;     // degrees
  float arfAntHandleValues[2];  // pitch and roll of the handle, degrees
  float rfRfTemperature;        // °C
  sBATTERY_STATE sBattery;
  sBATTERY_LIMITS sBatteryLimits;
  // Operating time: total seconds switched on, and seconds of those on battery.
  uint32_t ulOperatingTime;
  uint32_t ulOperatingTimeOnBattery;
  // Countdown service of the system checker.
  double rdCountdownRemaining;
  tCOUNTDOWN_NOTIFY pfnCountdownNotify;
  tSYSCHECKER_FUNCTION pfnCountdownStartTicks;
  tSYSCHECKER_FUNCTION pfnCountdownStartCounter;
  tSYSCHECKER_FUNCTION pfnReloadBatteryFile;
  sDEVICE_SETTINGS sDeviceSettings;
  sERROR_LIST sErrors;
};

// Flags of the presentation; read without lock, hence atomic.
struct sPRESENTATION_STATUS {
  std::atomic<bool> bCheckerStop{false};
  std::atomic<bool> bCheckerPause{false};
  std::atomic<bool> bMeasRoutineRunning{false};
  std::atomic<bool> bCSRunning{false};
  std::atomic<bool> bTCSRunning{false};
};

struct sDEVICE_SETUP {
  double rdMagneticDeclination;  // degrees, east positive
};

struct sCommonData {
  uint32_t ulAntennaChecksum;
  uint32_t ulCableChecksum;
  uint32_t ulActiveAntennaHandleChecksum;
  uint32_t ulExtDeviceChecksum;
  uint8_t abDirAntennaId[2];  // 0xFF 0xFF when none could be read
};
