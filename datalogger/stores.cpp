/*
 * Opens and closes the three global stores and reports the space on their volume. DL_OpenStores
 * prepares the directories and loads the functionality flags before it builds each store from its
 * row in kDL_STORE_KINDS; DL_CloseStores releases the functionality document first, then the
 * stores. The global pointers are the shared state: null until opened and again once closed, which
 * the space queries accept. No lock guards the pointers themselves, so opening and closing must
 * not overlap with their use.
 */
#include "datalogger/stores.h"

#include <iterator>
#include <mutex>

#include "common/paths.h"
#include "datalogger/config_store.h"
#include "datalogger/functionality.h"
#include "hwdriver/eeprom_records.h"
#include "platform/devio/devio.h"
#include "platform/devio/storage_requests.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

CStoreData* pcDataLogger = nullptr;
CStoreData* pcScreenShots = nullptr;
CStoreData* pcDemodWave = nullptr;

namespace {

void OpenStore(CStoreData*& global, const char16_t* dirName, const char16_t* extension,
               sDL_CHECKSUM_HOOKS hooks) {
  char16_t root[260] = {};
  COMMON_GetInternalRootPath(root, 260);
  // No separator is inserted, so the internal root must already end in one; the folder names bring
  // their own trailing backslash.
  plat::AppendBounded(root, 260, dirName);
  delete global;
  global = new CStoreData(root, extension, std::move(hooks));
  if (!plat::fs::IsDirectory(root)) plat::fs::CreateDirectories(root);
}

void CloseStore(CStoreData*& global) {
  if (!global) return;
  global->Close();
  delete global;
  global = nullptr;
}

}  // namespace

sDL_CHECKSUM_HOOKS DL_DataLoggerChecksumHooks() {
  return {EEPROM_WriteDataloggerChecksum, EEPROM_ReadDataloggerChecksum, EEPROM_ClearDataloggerChecksum};
}
sDL_CHECKSUM_HOOKS DL_ScreenShotChecksumHooks() {
  return {EEPROM_WriteScreenshotChecksum, EEPROM_ReadScreenshotChecksum, EEPROM_ClearScreenshotChecksum};
}
sDL_CHECKSUM_HOOKS DL_DemodWaveChecksumHooks() {
  return {EEPROM_WriteDemodWaveChecksum, EEPROM_ReadDemodWaveChecksum, EEPROM_ClearDemodWaveChecksum};
}

// Only the success of the two queries counts; the answers are dropped.
eReturnCode DL_CheckStorage() {
  namespace st = plat::devio::storage;
  auto disk = plat::devio::Device::Open(u"DSK1:");
  if (!disk) return RC_DEVICE;
  st::StoreInfo store{};
  if (!disk->IoControl(st::kIoctlGetStoreInfo, nullptr, 0, &store, sizeof(store))) return RC_DEVICE;
  st::PartitionName name{};
  plat::CopyBounded(name.name, 32, u"Part00");
  st::PartitionInfo partition{};
  const bool ok =
      disk->IoControl(st::kIoctlGetPartitionInfo, &name, sizeof(name), &partition, sizeof(partition));
  return ok ? RC_OK : RC_DEVICE;
}

eReturnCode DL_OpenStores() {
  DL_CreateConfigDirs();
  DL_CreateRFboardDir();
  DL_CreateAntennaDir();
  DL_CreateCableDir();
  DL_CreateServiceDir();
  DL_CreateStandardDir();
  DL_CreateMeasRoutineDir();
  DL_CreateSetupDir();
  DL_CreateDirAntennaDir();
  DL_CreateExtDeviceDir();
  DL_CreateTransmitterDir();
  DL_LoadFunctionalities();
  // Must keep the order of kDL_STORE_KINDS, because i picks both the pointer and the row: i = 1
  // pairs pcScreenShots with the png row.
  CStoreData** const stores[] = {&pcDataLogger, &pcScreenShots, &pcDemodWave};
  for (size_t i = 0; i < std::size(stores); ++i)
    OpenStore(*stores[i], kDL_STORE_KINDS[i].dir, kDL_STORE_KINDS[i].extension, kDL_STORE_KINDS[i].hooks());
  return RC_OK;
}

eReturnCode DL_CloseStores() {
  DL_ReleaseFunctionalities();
  CloseStore(pcDataLogger);
  CloseStore(pcScreenShots);
  CloseStore(pcDemodWave);
  return RC_OK;
}

eReturnCode DL_GetStoreSpace(CStoreData* store, uint64_t* freeBytes, uint64_t* totalBytes,
                             uint64_t* usedBytes) {
  uint64_t freeB = 0, total = 0, used = 0;
  eReturnCode rc = RC_DEVICE;
  if (store) {
    std::lock_guard guard(store->Lock());
    // Read under the store's lock, which stays held through the volume query because that uses the
    // TOC's root. If the query fails, usedBytes still receives the store's count along with
    // RC_DEVICE.
    if (const sDL_STORE* s = store->Toc()) {
      used = s->header.bytesInUse;
      plat::fs::SpaceInfo space;
      if (plat::fs::GetDiskFreeSpace(s->root, &space)) {
        freeB = space.freeBytesAvailable;
        total = space.totalBytes;
        rc = RC_OK;
      }
    }
  }
  if (freeBytes) *freeBytes = freeB;
  if (totalBytes) *totalBytes = total;
  if (usedBytes) *usedBytes = used;
  return rc;
}

eReturnCode DL_GetMemoryTotals(uint64_t* available, uint64_t* capacity) {
  uint64_t usedSum = 0, freeB = 0, total = 0;
  for (CStoreData* store : {pcDataLogger, pcScreenShots, pcDemodWave}) {
    uint64_t used = 0;
    // Free and total are overwritten, not summed, since the stores lie on one volume. With 10, 20
    // and 30 MB used and 500 MB free, available is 560 MB.
    if (DL_GetStoreSpace(store, &freeB, &total, &used) != RC_OK) freeB = total = used = 0;
    usedSum += used;
  }
  if (available) *available = freeB + usedSum;
  if (capacity) *capacity = total;
  return RC_OK;
}
