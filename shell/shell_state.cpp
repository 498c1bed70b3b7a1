/*
 * Holds the shell's global state and prepares the identity texts for display.
 * SHELL_PrepareIdentityTexts reads the device record from the EEPROM, falls back to a default
 * record if that fails, and formats date, product and serial number into the global strings. It
 * has to run before the start screen builds its labels from them.
 */
#include "shell/shell_state.h"

#include "hwdriver/eeprom_records.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

eAppMode g_eAppMode = APPMODE_NORMAL;
eUsbMode g_eUsbMode = USBMODE_NONE;
char16_t g_wstrAppMode[kSHELL_TEXT_SIZE] = u"unknown";
char16_t g_wstrUsbMode[kSHELL_TEXT_SIZE] = u"unknown";
char16_t g_wstrOSVersion[kSHELL_TEXT_SIZE] = u"unknown Version";
char16_t g_wstrBLVersion[kSHELL_TEXT_SIZE] = u"unknown Version";
char16_t g_wstrFWVersion[kSHELL_TEXT_SIZE] = {};
char16_t g_wstrProductName[kSHELL_TEXT_SIZE] = {};
char16_t g_wstrSerialNo[kSHELL_TEXT_SIZE] = {};
char16_t g_wstrCalDate[kSHELL_TEXT_SIZE] = {};
std::atomic<bool> g_bPowerOffAtEnd{false};
sDEVICE_IDENTITY g_sShellDeviceIdentity = {};

namespace {

// N is deduced from the array, so the bound passed on is the field's own size.
template <size_t N>
void FillText(char16_t (&field)[N], const char16_t* text) {
  plat::CopyBounded(field, N, text);
}

sDEVICE_IDENTITY MakeDefaultIdentity() {
  sDEVICE_IDENTITY r = {};
  FillText(r.wstrProductIdentifier, u"-----");
  FillText(r.wstrProductId, u"BASE");
  FillText(r.wstrSerialNo, u"-----");
  FillText(r.wstrFirmwareVersion, u"-----");
  FillText(r.wstrDisplayName, u"-----");
  FillText(r.wstrVariantName, u"-----");
  FillText(r.wstrVariantPrefix, u"-----");
  for (sDEVICE_IDENTITY_DATE* d : {&r.sFirmwareDate, &r.sCalDate, &r.sCalDueDate}) *d = {1, 1, 1};
  return r;
}

}  // namespace

const sDEVICE_IDENTITY& SHELL_DefaultIdentity() {
  // Built on the first call and then kept, so the returned reference stays valid.
  static const sDEVICE_IDENTITY record = MakeDefaultIdentity();
  return record;
}

void SHELL_PrepareIdentityTexts() {
  // The default replaces the whole record, so nothing of a failed read remains. The texts then
  // become "BASE", "-----" and "01.01.01".
  if (DL_ReadDevConfFromEEprom(&g_sShellDeviceIdentity) != RC_OK)
    g_sShellDeviceIdentity = SHELL_DefaultIdentity();
  const sDEVICE_IDENTITY& r = g_sShellDeviceIdentity;
  // The three date parts in the order the record stores them (day, month, year).
  plat::Format(g_wstrCalDate, u"%02d.%02d.%02d", r.sCalDate.day, r.sCalDate.month, r.sCalDate.year);
  plat::Format(g_wstrProductName, u"%s", plat::FieldView(r.wstrProductId));
  plat::Format(g_wstrSerialNo, u"%s", plat::FieldView(r.wstrSerialNo));
}
