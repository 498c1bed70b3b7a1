// `ulmix eeprom`: decode or erase the CPU-module EEPROM.
#include <cstdio>
#include <string>

#include "common/global_parameters.h"
#include "hwdriver/checksum.h"
#include "hwdriver/eeprom.h"
#include "hwdriver/eeprom_records.h"
#include "platform/kernel/device_root.h"
#include "platform/text/text.h"
#include "tools/ulmix/code_words.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/tool_clock.h"
#include "tools/ulmix/tool_instrument.h"

namespace {

// Prints the identity, battery-type and store checksum records of the CPU-module EEPROM as
// name=value lines, or fills that memory with 0xFF. RunEeprom applies the root, checks its words
// and the speed, and then installs an instrument, which must stand before Show reads through the
// driver calls. Erase does not use the driver: it fills the instrument's EEPROM object directly.
// The bus time is reported after a show that succeeded, not after an erase.
const char kHelp[] =
    "usage: ulmix eeprom [--root DIR] [--speed N|max] show\n"
    "       ulmix eeprom [--root DIR] erase\n"
    "\n"
    "show:  the identity header (valid marker, checksum, length), the identity fields\n"
    "       as stored, the result of the system's identity read (0, 414 or 418) and,\n"
    "       marked derived.*, the identity as that read gives it (defaults for an\n"
    "       invalid record, refreshed versions and names); the battery-type\n"
    "       identifier and its result, the three store checksum records; lines\n"
    "       name=value. Changes nothing; the device must exist (ulmix image).\n"
    "erase: fills the CPU-module EEPROM with 0xFF.\n"
    "show ends with the instrument time its reads took on the bus:\n" ULMIX_SPEED_HELP;

// n is the size of the field in characters, not the length of its text. It must match the array in
// the record, since a larger number could run into the next field.
std::string Text(const char16_t* field, size_t n) {
  return plat::WideToUtf8(plat::FieldView(field, n));
}

// Day, month and year are printed without leading zeros: day 5, month 3, year 2020 gives 5.3.2020.
void Date(const char* prefix, const char* name, const sDEVICE_IDENTITY_DATE& d) {
  std::printf("%s.%s=%u.%u.%u\n", prefix, name, d.day, d.month, d.year);
}

// The prefix keeps the two printouts apart: the same field appears as identity.serial_no for the
// stored record and as derived.identity.serial_no for the system's view.
void Identity(const char* prefix, const sDEVICE_IDENTITY& id) {
  std::printf("%s.product_identifier=%s\n", prefix, Text(id.wstrProductIdentifier, 16).c_str());
  std::printf("%s.product_id=%s\n", prefix, Text(id.wstrProductId, 16).c_str());
  std::printf("%s.serial_no=%s\n", prefix, Text(id.wstrSerialNo, 16).c_str());
  std::printf("%s.firmware_version=%s\n", prefix, Text(id.wstrFirmwareVersion, 21).c_str());
  std::printf("%s.display_name=%s\n", prefix, Text(id.wstrDisplayName, 31).c_str());
  std::printf("%s.variant_name=%s\n", prefix, Text(id.wstrVariantName, 15).c_str());
  std::printf("%s.variant_prefix=%s\n", prefix, Text(id.wstrVariantPrefix, 15).c_str());
  Date(prefix, "firmware_date", id.sFirmwareDate);
  Date(prefix, "cal_date", id.sCalDate);
  Date(prefix, "cal_due_date", id.sCalDueDate);
}

// The header read doubles as the test whether the EEPROM answers: if it fails, the command ends
// before it has printed a value. Later failures show up in the result and valid lines, and the
// exit status stays 0.
int Show() {
  sEEPROM_RECORD_HEADER h{};
  const eReturnCode hr = EEPROM_Read(&sCpuModuleEeprom, EEPROM_ADDR_IDENTITY_HEADER, sizeof h, &h, sizeof h);
  if (hr != RC_OK) {
    std::fprintf(stderr, "ulmix eeprom: the CPU-module EEPROM does not answer: %s\n",
                 ulmix::ReturnCodeWords(hr).c_str());
    return ulmix::kExitFailure;
  }
  std::printf("identity.header.valid=%u\nidentity.header.checksum=0x%08X\nidentity.header.length=%u\n",
              h.ulValid, h.ulChecksum, h.ulLength);
  // The record as it stands in the EEPROM, then as the system reads it: an
  // invalid record replaced by the defaults and the derived fields
  // (versions, names, firmware date) refreshed from this build and the
  // variants file. Only the stored fields are the EEPROM's contents.
  sDEVICE_IDENTITY stored{};
  const eReturnCode sr =
      EEPROM_Read(&sCpuModuleEeprom, EEPROM_ADDR_IDENTITY, sizeof stored, &stored, sizeof stored);
  // A failed read leaves out the identity.* field lines and the rest is still shown.
  if (sr == RC_OK) Identity("identity", stored);
  sDEVICE_IDENTITY id{};
  const eReturnCode ir = DL_ReadDevConfFromEEprom(&id);
  std::printf("identity.result=%d\n", static_cast<int>(ir));
  std::printf("# derived: the identity as the system reads it\n");
  Identity("derived.identity", id);
  char16_t battery[EEPROM_BATTERY_ID_CHARS];
  const eReturnCode br = DL_GetBatteryTypeId(battery);
  std::printf("battery.id=%s\nbattery.result=%d\n", Text(battery, EEPROM_BATTERY_ID_CHARS).c_str(),
              static_cast<int>(br));
  struct Store {
    const char* name;
    uint32_t address;
  } stores[] = {{"datalogger", EEPROM_ADDR_DATALOGGER_CHECKSUM},
                {"demodwave", EEPROM_ADDR_DEMODWAVE_CHECKSUM},
                {"screenshot", EEPROM_ADDR_SCREENSHOT_CHECKSUM}};
  for (const Store& s : stores) {
    sSTORE_CHECKSUM r{};
    const eReturnCode rc = EEPROM_Read(&sCpuModuleEeprom, s.address, sizeof r, &r, sizeof r);
    // valid=1 needs both a read that worked and a record that passes the check; after a failed
    // read the record is not judged. The value is printed either way, so it means something only
    // together with valid.
    std::printf("store.%s.value=0x%08X\nstore.%s.valid=%d\n", s.name, r.ulValue, s.name,
                rc == RC_OK && EEPROM_StoreChecksumValid(r) ? 1 : 0);
  }
  return ulmix::kExitOk;
}

int RunEeprom(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  const auto& rest = args.Rest();
  if (rest.size() != 1 || (rest[0] != "show" && rest[0] != "erase"))
    return ulmix::UsageError("eeprom", "expected show or erase");
  const auto speed = ulmix::TakeSpeed(args, "eeprom");
  if (!speed) return ulmix::kExitUsage;
  // Erase changes the device, so it is refused while the root is in use. Show is not held back by
  // this.
  if (rest[0] == "erase" && ulmix::RefuseWhenRootInUse("eeprom", root)) return ulmix::kExitFailure;
  // This has to come before InstallInstrument, which works on the root: show promises to change
  // nothing.
  if (rest[0] == "show") plat::LookAtReadOnlyRoot();
  const ulmix::ToolClock clock(*speed);
  auto inst = ulmix::InstallInstrument(root, "eeprom");
  if (!inst) return ulmix::kExitFailure;
  if (rest[0] == "erase") {
    inst->Eeprom(sim::EepromId::CpuModule)->Fill(0xFF);
    return ulmix::kExitOk;
  }
  const int result = Show();
  if (result == ulmix::kExitOk) clock.Report();
  return result;
}

// The constructor of this namespace-scope object runs at program start, which is how the command
// gets registered without a call from elsewhere.
ulmix::Registration g_reg{"eeprom",  "decode or erase the CPU-module EEPROM",   kHelp,
                          RunEeprom, {ulmix::kRootOption, ulmix::kSpeedOption}, {{"show", "erase"}}};

}  // namespace
