/*
 * Carries the device identity from an INI file to the EEPROM and from there into a process-wide
 * copy. Both INI readers feed the same per-key callback, which fills the record passed as user
 * pointer. The import turns to the INI file only when the EEPROM read fails. The shared copy is
 * written by DL_GetProductName alone, so DL_GetDeviceIdentity returns zeros until that has run.
 */
#include "datalogger/dev_config.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "common/global_parameters.h"
#include "common/ini_reader.h"
#include "common/variants.h"
#include "datalogger/config_store.h"
#include "hwdriver/eeprom_records.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

std::mutex g_identityMutex;
sDEVICE_IDENTITY g_identity{};

void ResetDates(sDEVICE_IDENTITY* r) {
  r->sCalDate = {1, 1, 0};
  r->sCalDueDate = {1, 1, 0};
}

// The numbers start from the present date, so a part the scan does not store keeps its value.
// "0.5.2020" becomes 1.1.2020 as a calibration date but 1.1.0 as a due date.
void ReadDate(const char16_t* value, sDEVICE_IDENTITY_DATE& date, bool dueDate) {
  uint16_t day = date.day, month = date.month, year = date.year;
  plat::Scan(value, u"%hu.%hu.%hu", &day, &month, &year);
  if (day == 0 || month == 0) {
    day = 1;
    month = 1;
    if (dueDate) year = 0;
  }
  date = {day, month, year};
}

int StoreValue(const char16_t* section, const char16_t* key, const char16_t* value, void* user) {
  auto* r = static_cast<sDEVICE_IDENTITY*>(user);
  const std::u16string_view s(section), k(key);
  if (s == u"Product" && k == u"ID") {
    plat::CopyBounded(r->wstrProductId, 16, value);
  } else if (s == u"Device") {
    if (k == u"ProductName")
      plat::CopyBounded(r->wstrProductIdentifier, 16, value);
    else if (k == u"SerialNo")
      plat::CopyBounded(r->wstrSerialNo, 16, value);
    else if (k == u"CalDate")
      ReadDate(value, r->sCalDate, false);
    else if (k == u"CalDueDate")
      ReadDate(value, r->sCalDueDate, true);
  }
  return 0;
}

int StoreQuotedValue(const char16_t* section, const char16_t* key, const char16_t* value, const bool*,
                     void* user) {
  return StoreValue(section, key, value, user);
}

}  // namespace

bool DL_ParseDevConfIni(const void* data, size_t size, sDEVICE_IDENTITY* record) {
  ResetDates(record);
  CIniMemorySource source(data, size);
  return COMMON_IniReadQuotedFrom(source, &StoreQuotedValue, 256, record) != 0;
}

eReturnCode DL_ReadDevConfIni(sDEVICE_IDENTITY* record) {
  ResetDates(record);
  char16_t path[260];
  DL_BuildConfigPath(path, g_wstrDL_DEVICE_PATHNAME, nullptr, u"DevConfig", u".ini");
  if (!COMMON_IniRead(path, &StoreValue, 256, record)) return RC_GENERAL;
  // Runs after the whole file is read, because the keys may come in any order.
  DL_RefreshDerivedIdentity(record);
  return RC_OK;
}

void DL_UpdateDevConfIniFilesToEEprom(bool deleteIni) {
  sDEVICE_IDENTITY record{};
  if (DL_ReadDevConfFromEEprom(&record) == RC_OK) return;
  if (DL_ReadDevConfIni(&record) != RC_OK) return;
  // The file names the variant; the EEPROM keeps the product identifier.
  char16_t id[260];
  plat::CopyBounded(id, 260, plat::FieldView(record.wstrProductIdentifier));
  if (!COMMON_FindVariantByName(id, id, 260)) return;
  plat::CopyBounded(record.wstrProductIdentifier, 16, plat::FieldView(id));
  // The file goes only after a successful write, so a failed import can be repeated.
  if (DL_WriteDevConfToEEprom(&record) == RC_OK && deleteIni) DL_DeleteDevConfigIni();
}

eReturnCode DL_GetProductName(char16_t* buffer, int32_t size) {
  sDEVICE_IDENTITY record{};
  const eReturnCode rc = DL_ReadDevConfFromEEprom(&record);
  {
    // The EEPROM is read before the lock is taken, and the result is stored even when the read
    // failed.
    std::lock_guard guard(g_identityMutex);
    g_identity = record;
  }
  // Without a buffer the call still refreshes the shared identity.
  if (buffer && size > 0)
    plat::CopyBounded(buffer, static_cast<size_t>(size), plat::FieldView(record.wstrProductIdentifier));
  return rc;
}

void DL_GetDeviceIdentity(sDEVICE_IDENTITY* out) {
  if (!out) return;
  std::lock_guard guard(g_identityMutex);
  *out = g_identity;
}
