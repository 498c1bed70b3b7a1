#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "datalogger/stores.h"
#include "firmware/sensor_tasks.h"

namespace {

constexpr uint32_t kInvalidFilesPerTurn = 3;

void CleanUp(CStoreData* store) {
  if (!g_abFctnalityAvailable[kFctDataLoggerActivated] || g_bDELETE_ALL_FILES_DATALOGGER) return;
  // A store that is open is in use by a recording and waits for the next
  // turn. One whose TOC cannot be trusted (left for the shell's rebuild)
  // would name the wrong files for deletion.
  if (!store || store->IsOpen() || store->IsDamaged()) return;
  store->RemoveInvalidFiles(kInvalidFilesPerTurn, false);
}

}  // namespace

void DataLoggerCleanupTask() {
  CleanUp(pcDataLogger);
}
void DemodWaveCleanupTask() {
  CleanUp(pcDemodWave);
}
