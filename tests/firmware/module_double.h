// A scriptable double of the measurement modules for the firmware's tests:
// the runtime database's records and locks, a journal of the commands and
// calls the firmware makes, module threads that run until the quit command,
// and hardware-driver, GPS and data-logger functions whose answers the test
// sets. Linked instead of the module libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/return_code.h"
#include "modules/hwd_module.h"
#include "modules/rtdb_records.h"

namespace module_double {

struct ModuleDouble {
  // Commands (RTDBSend_...) and module calls (DC_Init, HWD_Deinit, ...) in order.
  std::vector<std::string> journal;
  std::vector<std::u16string> guiLog;

  eReturnCode rfTempResult = RC_OK;
  float rfTemperature = 31.5f;
  eReturnCode compassResult = RC_OK;
  float compassHeading = 0.0f;

  // Directional antenna handle: id readable while attached; buttons are
  // reported once and then cleared, as the handle does.
  bool handleAttached = false;
  uint8_t handleId[2] = {0x12, 0x34};
  uint8_t buttons[3] = {2, 0, 0};
  eReturnCode handleCompassResult = RC_OK;
  sCOMPASS_DATA handleCompass{0.0f, 0.0f, 0.0f};

  uint32_t antennaChecksum = 0, cableChecksum = 0, activeHandleChecksum = 0, extDeviceChecksum = 0;
  int antennaChecksumReads = 0;

  // CalcAvgGradient: by default never valid and no values.
  std::function<bool(float voltage, float* mean, float* gradient, float* span, uint32_t* count)> gradient;
  std::vector<uint32_t> gradientResets;
  std::vector<float> gradientVoltages;

  bool gpsPin = false;
  bool gpsPower = false;
  bool gpsLogFile = false;
  bool gpsLogState = false;
  std::vector<bool> gpsPowerCalls;
  int gpsLocationReads = 0;

  uint32_t operatingSecondsPerRefresh = 60;
  int devSettingsCalls = 0;

  // FPGA and module init results are what the firmware ignores.
  eReturnCode initResult = RC_OK;

  int Count(const std::string& entry) const;
  // Journal entries from index `from` on, joined with spaces.
  std::string JournalFrom(size_t from) const;
};

// The double's state; every function of the double takes the lock.
ModuleDouble& Modules();
std::mutex& ModulesLock();
// Zeroes the records (the directional-antenna identifier 0xFF 0xFF), the
// presentation flags and the double's state, and re-arms the module threads.
void ResetModules();

}  // namespace module_double
