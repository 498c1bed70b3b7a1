// The scenario table. docs/scenarios.md documents every row (a test checks
// it); keep the doc line short, the document says the rest.
#include "sim/scenario_schema.h"

#include <atomic>

#include "sim/scenario_expect.h"
#include "sim/scenario_inputs.h"
#include "sim/scenario_lists.h"

namespace sim {
namespace {

using namespace inputs;

// Holds the table of scenario sections and keys and answers three questions from it: how a section
// is spelled, which row a written key belongs to, and whether a value suits that row. A caller
// first finds the row and the key's canonical name with FindScenarioKey, then passes both to
// CheckScenarioValue, which runs the row's parser and, for hardware inputs, a trial apply. Keys
// under Parameters depend on two replaceable function pointers, so a rule must be installed with
// SetParameterRule before such keys are looked up.
std::atomic<std::string (*)(const std::string&)> g_parameterName{nullptr};
// Null means that no rule is installed and every value passes. Both pointers are initialised at
// compile time, so SetParameterRule may already run from another file's static initialiser without
// its setting being overwritten later.
std::atomic<bool (*)(const std::string&, const std::string&, std::string*)> g_parameterValue{nullptr};

// Canonical-name function of the Parameters row. With a rule installed, an empty result makes
// FindScenarioKey pass over the row, so the key counts as unknown.
std::string ParameterName(const std::string& written) {
  // The pointer is loaded once into a local, so the null test and the call are sure to use the
  // same function even if the rule is replaced in between.
  const auto name = g_parameterName.load(std::memory_order_acquire);
  // Without a rule the name comes back exactly as written, letter case included, since there is no
  // list of names to take a spelling from. An empty name stays empty and is therefore still not
  // found.
  return name ? name(written) : written;
}

// Adapts the installed value rule to the signature of a ValueParser check. The key it passes on is
// the canonical one, because CheckScenarioValue is given that name and not the written one.
bool CheckParameterValue(const ValueParser&, const std::string& key, const std::string& value,
                         std::string* reason) {
  const auto check = g_parameterValue.load(std::memory_order_acquire);
  // When no rule is installed this returns true and leaves *reason alone; otherwise the rule alone
  // decides and fills in the reason.
  return !check || check(key, value, reason);
}

// A parser keeps the bare pointer to its description and copying it into a row copies only that
// pointer, so these texts must live as long as the program, as string literals do. The parsers and
// name sets must also stay above the table, which copies them while it is being built.
const ValueParser kI2cList = Custom(CheckI2cAddressList, "BUS:ADDRESS[, ...], e.g. 2:0x52");
// The names are repeated here for the message only; a new EEPROM name has to be added to this text
// as well as to the check.
const ValueParser kEepromList = Custom(
    CheckEepromList, "EEPROM names: cpu, mainboard, rfboard, antenna, cable, antenna_handle, ext_device");
// The example cpu:200 selects the byte at offset 200 of the cpu EEPROM, which CorruptEeprom flips
// at power-on.
const ValueParser kEepromOffsets = Custom(CheckEepromOffsets, "EEPROM:OFFSET[, ...], e.g. cpu:200");
const ValueParser kOutputPins = Custom(CheckOutputPinList, "output pin names, e.g. LI_TEST");
const ValueParser kAdcList = Custom(CheckAdcList, "ADC channel names or numbers");
// Shared by the StuckRegister rows of FPGA and DDC: 8:1023 makes register 8 always read 1023.
const ValueParser kRegister = Custom(CheckRegisterValue, "REGISTER:VALUE, e.g. 8:1023");
const ValueParser kExitCodes = Custom(CheckExitCodes, "comma-separated numbers 0-255, e.g. 33,33,0");
// The check behind this parser is looked up at each call, so a rule set after the table was built
// still takes effect.
const ValueParser kParameter = Custom(CheckParameterValue, "a value the shell's parameter reader reads back");
const ValueParser kDateTime = Custom(CheckLocalDateTime, "YYYY-MM-DD hh:mm:ss, from 1980 on");
// With a null check, CheckScenarioValue goes straight to the row's apply function. A row using
// this parser without an input would accept any text at all.
const ValueParser kModuleValue{};  // the apply function checks the value
const ValueParser kLock = OneOf("auto|locked|unlocked");

// Supply channels and input pins are closed sets, so these two also give the function that lists
// every name; one table row then stands for many keys.
const KeyNames kSupplies{SupplyName, SupplyNames};
const KeyNames kInputPins{InputPinName, InputPinNames};
// The second member is null because parameter names form an open set that cannot be listed.
const KeyNames kParameters{ParameterName, nullptr};
// The slot rows all lie in the Expect section and FindScenarioKey takes the first row that returns
// a name. Each of these functions must therefore return an empty string for keys meant for another
// row: Test3Error reaches the TestNError row only if ExpectSlotStateKey, asked earlier, turns it
// down.
const KeyNames kSlotStates{ExpectSlotStateKey, nullptr};
const KeyNames kSlotErrors{ExpectSlotErrorKey, nullptr};
const KeyNames kSlotSteps{ExpectSlotStepKey, nullptr};
const KeyNames kSlotComments{ExpectSlotCommentKey, nullptr};
const KeyNames kSlotBlinks{ExpectSlotBlinkKey, nullptr};
// Follows the same rule as the slot names: it must refuse whatever is not a journal key, although
// its row is the last one asked.
const KeyNames kJournalLines{ExpectJournalKey, nullptr};
const ValueParser kEndText = Custom(CheckEndText, "an end as the report's End line names it");
// Number(0.1, 1000) would not do here, because the word max is a valid speed too and is the row's
// default.
const ValueParser kRunSpeed = Custom(CheckRunSpeed, "max or 0.1 to 1000");
// Differs from kExitCodes in also taking none, so that a scenario can expect that there were no
// exit codes.
const ValueParser kExpectedCodes = Custom(CheckExpectedExitCodes, "exit codes 0-255 or none, e.g. 33,0");
// Refuses an empty value. Rows where an empty text is a meaningful expectation, such as
// StatusLine, use a plain ValueParser{} instead, which accepts everything.
const ValueParser kText = Custom(CheckNotEmpty, "a text");

// One row a line, so that adding a key is a one-line change.
// clang-format off
const std::vector<ScenarioKey> kScenarioKeys = {
    // section, key, value, default, doc[, hardware input[, names]]
    {"Battery", "Voltage", Number(0, 20), "8.1", "main battery terminal voltage (V)",
     {SetBatteryVoltage, ShowBatteryVoltage}},
    {"Battery", "DischargePerHour", Number(-20, 20), "0", "fall of the battery voltage per hour without charger",
     {SetDischarge, ShowDischarge}},
    {"Battery", "Lithium", Number(0, 5), "3.0", "backup cell voltage, seen while LI_TEST is high",
     {SetLithium, ShowLithium}},
    {"Charger", "Connected", Flag(), "0", "external power; PWR_EXT reads 0 while connected", {SetCharger, ShowCharger}},
    {"Temperature", "Mainboard", Number(-100, 200), "25", "mainboard sensor (°C)",
     {SetMainboardTemp, ShowMainboardTemp}},
    {"Temperature", "RFboard", Number(-100, 200), "30", "RF board sensor (°C)", {SetRfboardTemp, ShowRfboardTemp}},
    {"Compass", "Present", Flag(), "1", "the compass acknowledges", {SetCompassPresent, ShowCompassPresent}},
    {"Compass", "Heading", Number(-360, 360), "0", "heading the compass reports (degrees)",
     {SetCompassHeading, ShowCompassHeading}},
    {"Supply", "CHANNEL", Number(0, 5),
     "MEAS1 1.64, MEAS2 1.45, MEAS3 1.46, MEAS4 1.50, MEAS5 1.73, others 0", "volts at an ADC pin other than the batteries'",
     {SetSupply, ShowSupply}, kSupplies},
    {"Accessory", "Antenna", Flag(), "0", "antenna EEPROM on bus 1 answers", {SetAccessory, ShowAccessory}},
    {"Accessory", "Cable", Flag(), "0", "cable EEPROM on bus 1 answers", {SetAccessory, ShowAccessory}},
    {"Accessory", "AntennaHandle", Flag(), "0", "antenna handle EEPROM answers", {SetAccessory, ShowAccessory}},
    {"Accessory", "ExtDevice", Flag(), "0", "external device EEPROM answers", {SetAccessory, ShowAccessory}},
    {"Pins", "PIN", Flag(), "1", "external level of an input pin", {SetPin, ShowPin}, kInputPins},

    {"Faults", "NoAck", kI2cList, "none", "those devices never acknowledge"},
    {"Faults", "BusError", kI2cList, "none", "transfers to those devices fail with a bus error"},
    {"Faults", "EraseEeprom", kEepromList, "none", "those EEPROMs are filled with 0xFF at power-on"},
    {"Faults", "CorruptEeprom", kEepromOffsets, "none", "the byte at OFFSET is flipped at power-on"},
    {"Faults", "AdcFail", kAdcList, "none", "reading those ADC channels fails", {SetAdcFail, ShowAdcFail}},
    {"Faults", "PinWriteFails", kOutputPins, "none", "writing those output pins fails"},
    {"Faults", "EepromWriteCycleMs", Number(0, 1000), "5", "write-cycle time of every EEPROM (ms)"},

    {"FPGA", "Missing", Flag(), "0", "\"FPG1:\" cannot be opened"},
    {"FPGA", "DownloadStatus", Whole(0, 0xFFFF), "none", "every download answers this status"},
    {"FPGA", "Loaded", Flag(), "0", "a program is in the FPGA from power-on"},
    {"FPGA", "Stopped", Flag(), "0", "the recorder address stands still"},
    {"FPGA", "StuckRegister", kRegister, "none", "register R always reads V"},

    {"DDC", "Missing", Flag(), "0", "\"DDC1:\" cannot be opened"},
    {"DDC", "InitFails", Flag(), "0", "the initialisation request fails"},
    {"DDC", "WriteFails", Flag(), "0", "every register write fails"},
    {"DDC", "ReadFails", Flag(), "0", "every register read fails"},
    {"DDC", "ClockFault", Flag(), "0", "the clock never locks"},
    {"DDC", "ClockCheckFault", Flag(), "0", "the clock locks but the check values are off"},
    {"DDC", "StuckRegister", kRegister, "none", "unpaged register R always reads V"},
    {"DDC", "BaseSetupWriteFails", Flag(), "0", "writes to a register page fail (the base setup's)"},

    {"RF", "Revision", Whole(0, 15), "2", "board revision nibble"},
    {"RF", "Pll1", kLock, "auto", "lock line of PLL 1"},
    {"RF", "Pll2", kLock, "auto", "lock line of PLL 2"},
    {"RF", "Pll3", kLock, "auto", "lock line of PLL 3"},
    {"RF", "Pll4", kLock, "auto", "lock line of PLL 4"},
    {"RF", "Pll5", kLock, "auto", "lock line of PLL 5"},
    {"RF", "LockReadFails", Flag(), "0", "reading the PLL lock lines (expanders 0x23, 0x24) fails"},

    {"Flash", "Missing", Flag(), "0", "the storage device \"DSK1:\" cannot be opened"},

    {"Firmware", "program", OneOf("firmware|standin"), "none",
     "the program the start file names: the firmware or the scripted stand-in"},
    {"Firmware", "exit_codes", kExitCodes, "0", "exit codes of the stand-in firmware's starts"},
    {"Firmware", "run_ms", Whole(0, 60000), "0", "how long each firmware start runs (ms)"},
    {"Firmware", "hang", OneOf("none|event"), "none", "event: each start waits for an event nobody sets"},

    // The firmware modules' inputs; their values are checked by the modules' own parser.
    {"Modules", "quit_after_ms", kModuleValue, "0", "each start quits this long after its modules started", {SetModulesInput, ShowModulesInput}},
    {"Modules", "restart_count", kModuleValue, "0", "that many timed quits of a power cycle are restarts", {SetModulesInput, ShowModulesInput}},
    {"Modules", "quit", kModuleValue, "0", "1: quit now, the power-off path", {SetModulesInput, ShowModulesInput}},
    {"Modules", "restart", kModuleValue, "0", "1: restart now (exit code 33)", {SetModulesInput, ShowModulesInput}},
    {"Modules", "meas_routine", kModuleValue, "0", "presentation status", {SetModulesInput, ShowModulesInput}},
    {"Modules", "cs_running", kModuleValue, "0", "presentation status", {SetModulesInput, ShowModulesInput}},
    {"Modules", "tcs_running", kModuleValue, "0", "presentation status", {SetModulesInput, ShowModulesInput}},
    {"Modules", "checker_pause", kModuleValue, "0", "presentation status", {SetModulesInput, ShowModulesInput}},
    {"Modules", "inhibit", kModuleValue, "0", "battery record", {SetModulesInput, ShowModulesInput}},
    {"Modules", "countdown_stop", kModuleValue, "0", "battery record", {SetModulesInput, ShowModulesInput}},
    {"Modules", "warning_voltage", kModuleValue, "6.8", "battery limits", {SetModulesInput, ShowModulesInput}},
    {"Modules", "critical_voltage", kModuleValue, "6.4", "battery limits", {SetModulesInput, ShowModulesInput}},
    {"Modules", "gradient_threshold", kModuleValue, "-0.02", "battery limits", {SetModulesInput, ShowModulesInput}},
    {"Modules", "averaging", kModuleValue, "8", "battery limits", {SetModulesInput, ShowModulesInput}},
    {"Modules", "critical_duration_s", kModuleValue, "10", "battery limits", {SetModulesInput, ShowModulesInput}},
    {"Modules", "errors", kModuleValue, "none", "the system data's error list", {SetModulesInput, ShowModulesInput}},
    {"Modules", "declination", kModuleValue, "0", "device setup", {SetModulesInput, ShowModulesInput}},
    {"Modules", "records_every_ms", kModuleValue, "0", "the stand-in measurement routine writes a record this often", {SetModulesInput, ShowModulesInput}},
    {"Modules", "records_kind", kModuleValue, "single", "single, series, compressed or mixed records", {SetModulesInput, ShowModulesInput}},
    {"Modules", "records_store", kModuleValue, "datalogger", "the store the records go to", {SetModulesInput, ShowModulesInput}},
    {"Modules", "records_measurements", kModuleValue, "3", "measurements of a series record", {SetModulesInput, ShowModulesInput}},
    {"Modules", "records_bytes", kModuleValue, "256", "data bytes of each measurement file", {SetModulesInput, ShowModulesInput}},
    {"Modules", "records_max", kModuleValue, "0", "records each firmware start writes at most; 0: no limit", {SetModulesInput, ShowModulesInput}},
    {"Gps", "Fix", kModuleValue, "0", "the receiver has a position", {SetGpsInput, ShowGpsInput}},
    {"Gps", "Satellites", kModuleValue, "8", "satellites in use", {SetGpsInput, ShowGpsInput}},
    {"Gps", "Latitude", kModuleValue, "0", "the position when set", {SetGpsInput, ShowGpsInput}},
    {"Gps", "Longitude", kModuleValue, "0", "the position when set", {SetGpsInput, ShowGpsInput}},
    {"Gps", "Altitude", kModuleValue, "0", "the altitude", {SetGpsInput, ShowGpsInput}},
    {"Gps", "NorthSpeed", kModuleValue, "0", "a moving position", {SetGpsInput, ShowGpsInput}},
    {"Gps", "EastSpeed", kModuleValue, "0", "as NorthSpeed", {SetGpsInput, ShowGpsInput}},
    {"Gps", "Chip", kModuleValue, "VGNSS-1 FW 2.04", "the chip's identification text", {SetGpsInput, ShowGpsInput}},
    {"Gps", "Powered", kModuleValue, "0", "the GPS_PWR latch at power-on (a receiver left powered)", {SetGpsInput, ShowGpsInput}},
    {"DirAntenna", "Plugged", kModuleValue, "0", "the handle answers", {SetDirAntennaInput, ShowDirAntennaInput}},
    {"DirAntenna", "Id", kModuleValue, "0x0102", "its two identifier bytes (high byte first)", {SetDirAntennaInput, ShowDirAntennaInput}},
    {"DirAntenna", "Press", kModuleValue, "none", "a press, reported once by the next read of the buttons", {SetDirAntennaInput, ShowDirAntennaInput}},
    {"DirAntenna", "Heading", kModuleValue, "0", "the handle's compass heading", {SetDirAntennaInput, ShowDirAntennaInput}},
    {"DirAntenna", "Pitch", kModuleValue, "0", "the handle's pitch", {SetDirAntennaInput, ShowDirAntennaInput}},
    {"DirAntenna", "Roll", kModuleValue, "0", "the handle's roll", {SetDirAntennaInput, ShowDirAntennaInput}},
    {"Accessory", "AntennaSerial", kModuleValue, "0", "the serial number the antenna EEPROM shows", {SetAccessorySerial, ShowAccessorySerial}},
    {"Accessory", "CableSerial", kModuleValue, "0", "the same for the cable", {SetAccessorySerial, ShowAccessorySerial}},
    {"Accessory", "AntennaHandleSerial", kModuleValue, "0", "the same for the antenna handle", {SetAccessorySerial, ShowAccessorySerial}},
    {"Accessory", "ExtDeviceSerial", kModuleValue, "0", "the same for the external device", {SetAccessorySerial, ShowAccessorySerial}},

    {"Clock", "Start", kDateTime, "none", "the instrument's local time at power-on"},

    {"Parameters", "NAME", kParameter, "none", "a global parameter for this power cycle", {}, kParameters},

    // Read by `ulmix suite` only: how it runs the scenario and what the report must show.
    {"Run", "Speed", kRunSpeed, "max", "the run's --speed"},
    {"Run", "Timeout", Number(0.001, 86400), "20", "the run's --timeout (s)"},
    {"Run", "Keys", kText, "none", "the run's --keys"},
    {"Run", "Console", Flag(), "0", "text-console boot"},
    {"Run", "PullBattery", Whole(1, 86400000), "none", "the run's --pull-battery (ms)"},
    {"Run", "StartFile", kText, "factory", "the program \\Windows\\startup.txt names"},
    {"Expect", "End", kEndText, "none", "the report's End line"},
    {"Expect", "TestN", OneOf("OK|ERROR"), "none", "the state of self-test slot N", {}, kSlotStates},
    {"Expect", "TestNError", Whole(0, 0x7FFFFFFF), "none", "its error code", {}, kSlotErrors},
    {"Expect", "TestNStep", kText, "none", "its step", {}, kSlotSteps},
    {"Expect", "TestNComment", ValueParser{}, "none", "its comment", {}, kSlotComments},
    {"Expect", "TestNBlinkCode", Whole(0, 0x7FFFFFFF), "none", "its blink code", {}, kSlotBlinks},
    {"Expect", "FirmwareStarts", Whole(0, 1000), "none", "how many firmware starts"},
    {"Expect", "ExitCodes", kExpectedCodes, "none", "their exit codes in order"},
    {"Expect", "CommandLine", kText, "none", "the first start's command line"},
    {"Expect", "LastScreen", kText, "none", "the last screen the programs named"},
    {"Expect", "StatusLine", ValueParser{}, "none", "the last status-line text"},
    {"Expect", "JournalN", kText, "none", "a modules' journal entry that must appear", {}, kJournalLines},
};
// clang-format on

std::string Canonical(const ScenarioKey& row, const std::string& written) {
  // A row with its own name function leaves the decision wholly to it. The placeholder in row.key,
  // such as PIN or NAME, is never compared with what was written.
  if (row.names.canonical) return row.names.canonical(written);
  // Ordinary rows match without regard to letter case and return the table's spelling: for the
  // Voltage row, voltage gives Voltage and volt gives an empty string, meaning no match.
  return IEquals(written, row.key) ? std::string(row.key) : std::string();
}

}  // namespace

// The table is filled during static initialisation, so static initialisers in other files must not
// rely on it. After that it never changes, and references and row pointers into it stay valid
// until the program ends.
const std::vector<ScenarioKey>& ScenarioSchema() {
  return kScenarioKeys;
}

std::string CanonicalScenarioSection(const std::string& section) {
  // The first row of the section supplies the spelling, so battery returns Battery. All rows of
  // one section should be spelled alike, or the result would depend on their order.
  for (const ScenarioKey& row : kScenarioKeys)
    if (IEquals(section, row.section)) return row.section;
  return {};
}

// The result points into the table and is not owned by the caller. When nothing matches,
// *canonical keeps its previous content, so test the pointer before using the name.
const ScenarioKey* FindScenarioKey(const std::string& section, const std::string& key,
                                   std::string* canonical) {
  // The whole table is searched because the rows of a section need not be adjacent. Accessory has
  // two groups: cableserial passes Antenna, Cable and the other switches and matches CableSerial
  // much further down.
  for (const ScenarioKey& row : kScenarioKeys) {
    if (!IEquals(section, row.section)) continue;
    std::string name = Canonical(row, key);
    // An empty name means only that this row does not take the key; a later row of the same
    // section still may.
    if (name.empty()) continue;
    // The name may be moved out because the function returns right after. Callers that need only
    // the row can pass null.
    if (canonical) *canonical = std::move(name);
    return &row;
  }
  // Null covers both an unknown section and an unknown key in a known one;
  // CanonicalScenarioSection tells the two apart.
  return nullptr;
}

// Expects the row and the canonical key from the same FindScenarioKey call, since one function can
// serve several keys. SetAccessory, for example, handles four rows and has only the key to tell
// them apart.
bool CheckScenarioValue(const ScenarioKey& row, const std::string& canonicalKey, const std::string& value,
                        std::string* reason) {
  // The parser runs first, so apply sees only texts that passed it: Battery Voltage 25 fails
  // against Number(0, 20) and never reaches SetBatteryVoltage.
  if (row.value.check && !row.value.check(row.value, canonicalKey, value, reason)) return false;
  // Rows without a hardware input, such as those of Faults other than AdcFail, have no further
  // rule, so passing the parser is enough.
  if (!row.input.apply) return true;
  // The trial works on a zeroed local state, so checking a value leaves the running instrument
  // untouched. An apply function thus sees zeros here and not the current inputs, and its verdict
  // should not depend on them.
  HwStateData scratch{};
  // The result of apply is the verdict and its reason goes to the caller. The time passed is 0, as
  // the scratch state is thrown away and has no timeline.
  return row.input.apply(scratch, canonicalKey, value, 0, reason);
}

// Replaces both functions at once for the whole process; a default ParameterRule brings back the
// state in which every name and value is taken. The two pointers are published one after the
// other, so call this before lookups begin, to keep names and values under the same rule.
void SetParameterRule(ParameterRule rule) {
  // The release stores pair with the acquire loads in ParameterName and CheckParameterValue, so
  // whatever was set up before this call is visible to a thread that sees the new pointer.
  g_parameterName.store(rule.name, std::memory_order_release);
  g_parameterValue.store(rule.value, std::memory_order_release);
}

}  // namespace sim
