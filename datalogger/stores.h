// The three file stores of the instrument and the checks around them: the
// flash device, opening and closing all stores, memory totals.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "datalogger/store_data.h"

extern CStoreData* pcDataLogger;
extern CStoreData* pcScreenShots;
extern CStoreData* pcDemodWave;

// 0 when the flash device "DSK1:" and its partition "Part00" can be queried.
eReturnCode DL_CheckStorage();
// Creates the configuration directories, computes the functionality flags
// and opens the three stores (each with its EEPROM checksum hooks).
eReturnCode DL_OpenStores();
// Releases the functionality document and closes the three stores (saving
// dirty TOCs with their checksums).
eReturnCode DL_CloseStores();
// available = free bytes + bytes used by the three stores; capacity = total.
eReturnCode DL_GetMemoryTotals(uint64_t* available, uint64_t* capacity);
// usedBytes = the store's bytes in use; free and total of its volume. 408
// when the volume cannot be queried (or there is no store).
eReturnCode DL_GetStoreSpace(CStoreData* store, uint64_t* freeBytes, uint64_t* totalBytes,
                             uint64_t* usedBytes);

// The EEPROM checksum hooks of each store.
sDL_CHECKSUM_HOOKS DL_DataLoggerChecksumHooks();
sDL_CHECKSUM_HOOKS DL_ScreenShotChecksumHooks();
sDL_CHECKSUM_HOOKS DL_DemodWaveChecksumHooks();

// The three stores in their fixed order (data logger, screenshots,
// demodulation wave): the name the tools and the scenario use, the folder
// below the internal root, the extension of the record files and the
// EEPROM checksum that guards the TOC.
struct sDL_STORE_KIND {
  const char* name;
  const char16_t* dir;
  const char16_t* extension;
  sDL_CHECKSUM_HOOKS (*hooks)();
};
inline constexpr sDL_STORE_KIND kDL_STORE_KINDS[] = {
    {"datalogger", u"DataLogger\\", u"dat", DL_DataLoggerChecksumHooks},
    {"screenshots", u"ScreenShots\\", u"png", DL_ScreenShotChecksumHooks},
    {"demodwave", u"DemodWave\\", u"wma", DL_DemodWaveChecksumHooks},
};
