// Store checksum, identity and battery-type records of the CPU-module EEPROM.
#include "hwdriver/eeprom_records.h"

#include <cstring>

#include "common/device_type.h"
#include "common/global_parameters.h"
#include "common/variants.h"
#include "diagnostics/log.h"
#include "hwdriver/checksum.h"
#include "hwdriver/eeprom.h"
#include "hwdriver/i2c.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

const sI2C_DEVICES_DEF* Cpu() {
  return &sCpuModuleEeprom;
}

// The line goes in as an argument of "%s", so a percent sign in it is printed as it stands.
// Without a trace log the line is dropped.
void Trace(const char16_t* line) {
  if (pGlobalTraceLog) pGlobalTraceLog->WriteLine(u"%s", line);
}

// A value of 0 is written without error but reads back as RC_CHECKSUM, because its record is {0,
// 0}. The result of EEPROM_Write goes back to the caller unchanged; failLine only reaches the
// trace log.
eReturnCode WriteChecksum(uint32_t address, uint32_t value, const char16_t* failLine) {
  const sSTORE_CHECKSUM r = EEPROM_MakeStoreChecksum(value);
  const eReturnCode rc = EEPROM_Write(Cpu(), address, &r, sizeof r);
  if (rc != RC_OK) Trace(failLine);
  return rc;
}

// Separates a transfer failure, which is traced and returned as it came, from a record that was
// read but does not hold together, which gives RC_CHECKSUM without a trace line. Both set the
// value to 0, so a caller never keeps an old number.
eReturnCode ReadChecksum(uint32_t address, uint32_t* value, const char16_t* failLine) {
  sSTORE_CHECKSUM r{};
  uint32_t ignored = 0;
  // A null pointer is redirected to a local, so a caller can ask only whether the record is valid
  // and the assignments below need no test.
  if (!value) value = &ignored;
  const eReturnCode rc = EEPROM_Read(Cpu(), address, sizeof r, &r, sizeof r);
  if (rc != RC_OK) {
    *value = 0;
    Trace(failLine);
    return rc;
  }
  if (!EEPROM_StoreChecksumValid(r)) {
    *value = 0;
    return RC_CHECKSUM;
  }
  *value = r.ulValue;
  return RC_OK;
}

// Writes {0, 0}, the pair that EEPROM_StoreChecksumValid rejects, so a later read gives
// RC_CHECKSUM until a nonzero value is stored.
eReturnCode ClearChecksum(uint32_t address, const char16_t* failLine) {
  const sSTORE_CHECKSUM r{0, 0};
  const eReturnCode rc = EEPROM_Write(Cpu(), address, &r, sizeof r);
  if (rc != RC_OK) Trace(failLine);
  return rc;
}

// The clear operations pass the write texts too, so the log does not tell a failed clear from a
// failed write.
constexpr char16_t kDlWriteFail[] = u"EEPROM write datalogger checksum failed";
constexpr char16_t kDlReadFail[] = u"EEPROM read datalogger checksum failed";
constexpr char16_t kSsWriteFail[] = u"EEPROM write screenshot checksum failed";
constexpr char16_t kSsReadFail[] = u"EEPROM read screenshot checksum failed";
constexpr char16_t kDwWriteFail[] = u"EEPROM write demod wave checksum failed";
constexpr char16_t kDwReadFail[] = u"EEPROM read demod wave checksum failed";

constexpr char16_t kDefaultBatteryId[] = u"5108_42_07";

// Zeroes all 31 code units before copying the 10 characters and their terminator, so nothing of a
// rejected record stays behind the default text.
void SetDefaultBatteryId(char16_t* buffer) {
  std::memset(buffer, 0, EEPROM_BATTERY_ID_CHARS * sizeof(char16_t));
  std::memcpy(buffer, kDefaultBatteryId, sizeof kDefaultBatteryId);
}

}  // namespace

// For 0x12345678 the check word is 0xEDCBA987. 0 is the exception: its complement would make a
// valid record, so the check word is 0 as well and the record counts as empty.
sSTORE_CHECKSUM EEPROM_MakeStoreChecksum(uint32_t value) {
  return {value, value == 0 ? 0u : ~value};
}
// {0, 0} fails because ~0 is 0xFFFFFFFF, and a record of all one bits fails because its complement
// is 0. Cleared and all-ones memory therefore both read as holding no checksum.
bool EEPROM_StoreChecksumValid(const sSTORE_CHECKSUM& r) {
  return r.ulValue == ~r.ulCheck;
}

// The three checksum records are 8 bytes long and start at 0, 16 and 32, so none of them crosses a
// 32-byte page boundary.
eReturnCode EEPROM_WriteDataloggerChecksum(uint32_t v) {
  return WriteChecksum(EEPROM_ADDR_DATALOGGER_CHECKSUM, v, kDlWriteFail);
}
eReturnCode EEPROM_ReadDataloggerChecksum(uint32_t* v) {
  return ReadChecksum(EEPROM_ADDR_DATALOGGER_CHECKSUM, v, kDlReadFail);
}
eReturnCode EEPROM_ClearDataloggerChecksum() {
  return ClearChecksum(EEPROM_ADDR_DATALOGGER_CHECKSUM, kDlWriteFail);
}
eReturnCode EEPROM_WriteScreenshotChecksum(uint32_t v) {
  return WriteChecksum(EEPROM_ADDR_SCREENSHOT_CHECKSUM, v, kSsWriteFail);
}
eReturnCode EEPROM_ReadScreenshotChecksum(uint32_t* v) {
  return ReadChecksum(EEPROM_ADDR_SCREENSHOT_CHECKSUM, v, kSsReadFail);
}
eReturnCode EEPROM_ClearScreenshotChecksum() {
  return ClearChecksum(EEPROM_ADDR_SCREENSHOT_CHECKSUM, kSsWriteFail);
}
eReturnCode EEPROM_WriteDemodWaveChecksum(uint32_t v) {
  return WriteChecksum(EEPROM_ADDR_DEMODWAVE_CHECKSUM, v, kDwWriteFail);
}
eReturnCode EEPROM_ReadDemodWaveChecksum(uint32_t* v) {
  return ReadChecksum(EEPROM_ADDR_DEMODWAVE_CHECKSUM, v, kDwReadFail);
}
eReturnCode EEPROM_ClearDemodWaveChecksum() {
  return ClearChecksum(EEPROM_ADDR_DEMODWAVE_CHECKSUM, kDwWriteFail);
}

// This clears the derived fields too, so DL_ReadDevConfFromEEprom refreshes them after falling
// back to it.
void DL_DefaultIdentity(sDEVICE_IDENTITY* r) {
  std::memset(r, 0, sizeof *r);
  r->sCalDate = {1, 1, 0};
  r->sCalDueDate = {1, 1, 0};
}

// Overwrites whatever the record held in these fields, so a stored record shows the running
// firmware's version, not the one that wrote it. The product identifier must be set before the
// call, since prefix, name and display name all follow from it.
void DL_RefreshDerivedIdentity(sDEVICE_IDENTITY* r) {
  plat::CopyBounded(r->wstrFirmwareVersion, 21, plat::FieldView(g_wstrFIRMWARE_VERSION));
  r->sFirmwareDate = {g_sFIRMWARE_DATE.day, g_sFIRMWARE_DATE.month, g_sFIRMWARE_DATE.year};
  // The stored identifier need not be terminated within its field.
  char16_t product[17] = {};
  plat::CopyBounded(product, 17, plat::FieldView(r->wstrProductIdentifier));
  char16_t prefix[15] = {}, name[15] = {};
  COMMON_GetVariantPrefix(product, prefix, 15);
  COMMON_GetVariantName(product, name, 15);
  plat::CopyBounded(r->wstrVariantPrefix, 15, plat::FieldView(prefix));
  plat::CopyBounded(r->wstrVariantName, 15, plat::FieldView(name));
  // With the name "N" and the product "P" the display name is "N (P)". Without a variant name, or
  // on DEVICE_KMW, it is the product identifier alone.
  if (name[0] == 0 || g_eDeviceType == DEVICE_KMW)
    plat::Format(r->wstrDisplayName, 31, u"%s", product);
  else
    plat::Format(r->wstrDisplayName, 31, u"%s (%s)", name, product);
}

eReturnCode DL_ReadDevConfFromEEprom(sDEVICE_IDENTITY* record) {
  if (!record) return RC_ARGUMENT;
  sEEPROM_RECORD_HEADER h{};
  const bool headerRead = EEPROM_Read(Cpu(), EEPROM_ADDR_IDENTITY_HEADER, sizeof h, &h, sizeof h) == RC_OK;
  eReturnCode rc = EEPROM_Read(Cpu(), EEPROM_ADDR_IDENTITY, sizeof *record, record, sizeof *record);
  // The header is judged first: an unread or unmarked header gives RC_NOT_VALID even if the record
  // itself was read. A record that failed to read behind a valid header normally ends as
  // RC_CHECKSUM, as its bytes do not match.
  if (!headerRead || h.ulValid != 1) {
    rc = RC_NOT_VALID;
    DL_DefaultIdentity(record);
  } else if (CalcChecksum32(record, sizeof *record) != h.ulChecksum) {
    rc = RC_CHECKSUM;
    DL_DefaultIdentity(record);
  }
  // Must follow the checksum test, because it changes fields inside the record that was summed
  // when it was stored.
  DL_RefreshDerivedIdentity(record);
  return rc;
}

eReturnCode DL_WriteDevConfToEEprom(sDEVICE_IDENTITY* record) {
  if (!record) return RC_ARGUMENT;
  DL_RefreshDerivedIdentity(record);
  sEEPROM_RECORD_HEADER h{};
  // Summed after the refresh, so that the checksum matches the bytes that are written. The
  // caller's record keeps the refreshed fields.
  h.ulChecksum = CalcChecksum32(record, sizeof *record);
  h.ulLength = sizeof *record;
  // The record has one place, so a power cut while its pages are written
  // loses it; it must then read as invalid. Its checksum does not cover the
  // last two bytes (the due date's year): a header already marked valid
  // would accept a record cut short just before them. So the header is
  // written not valid first (the marker is its first word: a torn header is
  // not valid either), then the record, then the marker.
  EEPROM_Write(Cpu(), EEPROM_ADDR_IDENTITY_HEADER, &h, sizeof h);
  const eReturnCode rc = EEPROM_Write(Cpu(), EEPROM_ADDR_IDENTITY, record, sizeof *record);
  // Leaving here skips the write that would mark the record valid.
  if (rc != RC_OK) return rc;
  h.ulValid = 1;
  return EEPROM_Write(Cpu(), EEPROM_ADDR_IDENTITY_HEADER, &h, sizeof h);
}

// The buffer must hold EEPROM_BATTERY_ID_CHARS code units, as 62 bytes are read straight into it.
// Both reads run before the header is judged, so each rejecting branch has to put the default back
// over what the second read delivered.
eReturnCode DL_GetBatteryTypeId(char16_t* buffer) {
  if (!buffer) return RC_ARGUMENT;
  constexpr uint32_t kBytes = EEPROM_BATTERY_ID_CHARS * sizeof(char16_t);
  SetDefaultBatteryId(buffer);
  sEEPROM_RECORD_HEADER h{};
  const bool headerRead = EEPROM_Read(Cpu(), EEPROM_ADDR_BATTERY_HEADER, sizeof h, &h, sizeof h) == RC_OK;
  const eReturnCode rc = EEPROM_Read(Cpu(), EEPROM_ADDR_BATTERY_ID, kBytes, buffer, kBytes);
  if (!headerRead || h.ulValid != 1) {
    SetDefaultBatteryId(buffer);
    return RC_NOT_VALID;
  }
  if (CalcChecksum32(buffer, kBytes) != h.ulChecksum) {
    SetDefaultBatteryId(buffer);
    return RC_CHECKSUM;
  }
  // A valid record need not hold a terminator: the identifier names a file.
  buffer[EEPROM_BATTERY_ID_CHARS - 1] = 0;
  return rc;
}
