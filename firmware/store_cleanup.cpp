#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "datalogger/stores.h"
#include "firmware/sensor_tasks.h"

namespace {

constexpr uint32_t kInvalidFilesPerTurn = 3;

void CleanUp(CStoreData* store) {
  if (!g_abFctnalityAvailable[kFctDataLoggerActivated] || g_bDELETE_ALL_FILES_DATALOGGER) return;
  // No store until the modules have opened the stores; one that is open is
  // in use by a recording and waits for the next turn.
  if (!store || store->IsOpen()) return;
  store->RemoveInvalidFiles(kInvalidFilesPerTurn, false);
}

}  // namespace

void DataLoggerCleanupTask() {
  CleanUp(pcDataLogger);
}
void DemodWaveCleanupTask() {
  CleanUp(pcDemodWave);
}
