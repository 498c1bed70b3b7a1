/*
 * Sets the virtual instrument's hardware inputs from text and shows them as text again. The
 * functions work on the HwStateData the caller passes in, and those that write it directly check
 * the key and value first, so a refused setting changes nothing. The battery is stored as a
 * voltage and the time it was set, which is why battery and charger changes need the current time.
 * Supplies, accessories and pins are found by name through tables, while module, GPS, antenna and
 * accessory serial settings are passed on to the module settings code.
 */
#include "sim/scenario_inputs.h"

#include <cstdio>

#include "sim/gpio_model.h"
#include "sim/module_settings.h"
#include "sim/power_adc_model.h"

namespace sim {
namespace {

// The position in this table is the channel number, so the order must not change. AdcChannel skips
// the first four characters to accept the short form, so every name has to begin with "ADC_".
const char* const kAdcNames[kAdcChannelCount] = {"ADC_V_FREE1", "ADC_V_FREE2", "ADC_V_FREE3", "ADC_V_FREE4",
                                                 "ADC_V_FREE5", "ADC_V_MEAS1", "ADC_V_MEAS2", "ADC_V_MEAS3",
                                                 "ADC_V_BATT",  "ADC_V_MEAS4", "ADC_V_MEAS5", "ADC_V_MEAS6",
                                                 "ADC_V_FREE6", "ADC_V_FREE7", "ADC_V_FREE8", "ADC_V_FREE9"};
// Positions of "ADC_V_BATT" and "ADC_V_MEAS6" in the table above. The supply functions leave both
// out because these voltages have setters of their own.
constexpr int kBatteryChannel = 8, kLithiumChannel = 11;

// The position here is also the index into accessoryPlugged.
const char* const kAccessories[kAccessoryCount] = {"Antenna", "Cable", "AntennaHandle", "ExtDevice"};

std::string Fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

bool ParseNumberValue(const std::string& value, double* v, std::string* reason) {
  if (ParseNumberText(value, v)) return true;
  *reason = "expected a number";
  return false;
}

bool ParseFlagValue(const std::string& value, bool* b, std::string* reason) {
  if (ParseFlagText(value, b)) return true;
  *reason = "expected 0 or 1";
  return false;
}

// Makes the present voltage the new starting point: if the battery reads 7.5 V now, 7.5 and `now`
// are stored. Call it before changing anything the voltage course depends on, or the time already
// gone by would be counted under the new conditions. The voltage comes first because
// BatteryVoltsNow is given the state with the old set time still in it.
void Rebase(HwStateData& d, uint64_t now) {
  d.batteryVolts = BatteryVoltsNow(d, now);
  d.batterySetMicros = now;
}

}  // namespace

// Accepts a number, a full name or a name without "ADC_", in any case: "8", "ADC_V_BATT" and
// "v_batt" all give 8. Returns -1 for anything else, which callers must test before using it as an
// index.
int AdcChannel(const std::string& name) {
  uint64_t n = 0;
  if (ParseWholeText(name, kAdcChannelCount - 1, &n)) return static_cast<int>(n);
  for (uint32_t i = 0; i < kAdcChannelCount; ++i)
    if (IEquals(name, kAdcNames[i]) || IEquals(name, kAdcNames[i] + 4)) return static_cast<int>(i);
  return -1;
}

// Sets one bit per listed channel: "0,V_BATT" gives 0x101. Naming a channel twice does no harm. On
// failure *mask holds the bits of the items before the bad one, so pass a local and use it only on
// success.
bool AdcChannelMask(const std::string& list, uint32_t* mask, std::string* reason) {
  *mask = 0;
  for (const std::string& item : SplitScenarioList(list)) {
    const int ch = AdcChannel(item);
    if (ch < 0) {
      *reason = "unknown ADC channel '" + item + "'";
      return false;
    }
    *mask |= 1u << ch;
  }
  return true;
}

namespace inputs {

bool SetBatteryVoltage(HwStateData& d, const std::string&, const std::string& value, uint64_t now,
                       std::string* why) {
  double v = 0;
  if (!ParseNumberValue(value, &v, why)) return false;
  // The comma expression stores the message and then returns false; the setters below use the same
  // form.
  if (v < 0 || v > 20) return *why = "expected volts 0-20", false;
  d.batteryVolts = static_cast<float>(v);
  // The voltage and its time belong together; with an old time the new voltage would be taken as
  // set in the past.
  d.batterySetMicros = now;
  return true;
}
// Shows the voltage at `now`, not the stored starting value, so it can differ from what was last
// set.
std::string ShowBatteryVoltage(const HwStateData& d, const std::string&, uint64_t now) {
  return Fixed(BatteryVoltsNow(d, now), 3);
}

// The rate is in volts per hour and may have either sign.
bool SetDischarge(HwStateData& d, const std::string&, const std::string& value, uint64_t now,
                  std::string* why) {
  double v = 0;
  if (!ParseNumberValue(value, &v, why)) return false;
  if (v < -20 || v > 20) return *why = "expected volts per hour -20-20", false;
  // Must come before the new rate is stored, and after the checks so that a refused value leaves
  // the battery alone.
  Rebase(d, now);
  d.dischargeVoltsPerHour = static_cast<float>(v);
  return true;
}
std::string ShowDischarge(const HwStateData& d, const std::string&, uint64_t) {
  return Fixed(d.dischargeVoltsPerHour, 3);
}

bool SetLithium(HwStateData& d, const std::string&, const std::string& value, uint64_t, std::string* why) {
  double v = 0;
  if (!ParseNumberValue(value, &v, why)) return false;
  if (v < 0 || v > 5) return *why = "expected volts 0-5", false;
  d.lithiumVolts = static_cast<float>(v);
  return true;
}
std::string ShowLithium(const HwStateData& d, const std::string&, uint64_t) {
  return Fixed(d.lithiumVolts, 3);
}

bool SetCharger(HwStateData& d, const std::string&, const std::string& value, uint64_t now,
                std::string* why) {
  bool b = false;
  if (!ParseFlagValue(value, &b, why)) return false;
  // The voltage so far is settled while the old charger state is still in place.
  Rebase(d, now);
  d.chargerConnected = b;
  // Comes after the flag is stored, because the derived inputs are worked out from the state.
  // PWR_EXT follows the charger, and SetPin refuses to set it directly.
  RefreshDerivedInputs(d);
  return true;
}
std::string ShowCharger(const HwStateData& d, const std::string&, uint64_t) {
  return std::to_string(d.chargerConnected);
}

// Shared by both board temperatures. The range is tested only once the text has parsed, and *field
// keeps its old value on failure.
static bool Temperature(float* field, const std::string& value, std::string* why) {
  double v = 0;
  if (!ParseNumberText(value, &v) || v < -100 || v > 200) return *why = "expected degrees C -100-200", false;
  *field = static_cast<float>(v);
  return true;
}
bool SetMainboardTemp(HwStateData& d, const std::string&, const std::string& value, uint64_t,
                      std::string* why) {
  return Temperature(&d.mainboardTempC, value, why);
}
bool SetRfboardTemp(HwStateData& d, const std::string&, const std::string& value, uint64_t,
                    std::string* why) {
  return Temperature(&d.rfboardTempC, value, why);
}
std::string ShowMainboardTemp(const HwStateData& d, const std::string&, uint64_t) {
  return Fixed(d.mainboardTempC, 2);
}
std::string ShowRfboardTemp(const HwStateData& d, const std::string&, uint64_t) {
  return Fixed(d.rfboardTempC, 2);
}

bool SetCompassPresent(HwStateData& d, const std::string&, const std::string& value, uint64_t,
                       std::string* why) {
  bool b = false;
  if (!ParseFlagValue(value, &b, why)) return false;
  d.compassPresent = b;
  return true;
}
std::string ShowCompassPresent(const HwStateData& d, const std::string&, uint64_t) {
  return std::to_string(d.compassPresent);
}
// The heading is stored as given, not folded into 0-360: -90 stays -90 and is shown as "-90.0".
bool SetCompassHeading(HwStateData& d, const std::string&, const std::string& value, uint64_t,
                       std::string* why) {
  double v = 0;
  if (!ParseNumberText(value, &v) || v < -360 || v > 360) return *why = "expected degrees -360-360", false;
  d.compassHeadingDeg = static_cast<float>(v);
  return true;
}
std::string ShowCompassHeading(const HwStateData& d, const std::string&, uint64_t) {
  return Fixed(d.compassHeadingDeg, 1);
}

// The value is the voltage at the ADC pin, not that of the supply rail behind it, hence the limit
// of 5.
bool SetSupply(HwStateData& d, const std::string& key, const std::string& value, uint64_t, std::string* why) {
  const int ch = AdcChannel(key);
  if (ch < 0 || ch == kBatteryChannel || ch == kLithiumChannel)
    return *why = "unknown supply (the batteries are Battery.*)", false;
  double v = 0;
  if (!ParseNumberText(value, &v) || v < 0 || v > 5)
    return *why = "expected volts at the ADC pin, 0-5", false;
  d.adcVolts[ch] = static_cast<float>(v);
  return true;
}
std::string ShowSupply(const HwStateData& d, const std::string& key, uint64_t) {
  const int ch = AdcChannel(key);
  return ch < 0 ? std::string() : Fixed(d.adcVolts[ch], 3);
}
// Brings every accepted way to write a supply to one name: "5" and "v_meas1" both give
// "ADC_V_MEAS1". Unknown names and the two battery channels give an empty string.
std::string SupplyName(const std::string& written) {
  const int ch = AdcChannel(written);
  return ch < 0 || ch == kBatteryChannel || ch == kLithiumChannel ? std::string()
                                                                  : std::string(kAdcNames[ch]);
}
std::vector<std::string> SupplyNames() {
  std::vector<std::string> names;
  for (int ch = 0; ch < static_cast<int>(kAdcChannelCount); ++ch)
    if (ch != kBatteryChannel && ch != kLithiumChannel) names.emplace_back(kAdcNames[ch]);
  return names;
}

// Returns the index into accessoryPlugged, or -1 when the name is not in the table.
static int AccessoryIndex(const std::string& key) {
  for (uint32_t i = 0; i < kAccessoryCount; ++i)
    if (IEquals(key, kAccessories[i])) return static_cast<int>(i);
  return -1;
}
bool SetAccessory(HwStateData& d, const std::string& key, const std::string& value, uint64_t,
                  std::string* why) {
  const int i = AccessoryIndex(key);
  bool b = false;
  if (i < 0) return *why = "unknown accessory", false;
  if (!ParseFlagValue(value, &b, why)) return false;
  d.accessoryPlugged[i] = b;
  return true;
}
std::string ShowAccessory(const HwStateData& d, const std::string& key, uint64_t) {
  const int i = AccessoryIndex(key);
  return i < 0 ? std::string() : std::to_string(d.accessoryPlugged[i]);
}

// Gives the pin table's spelling of an input pin. An output pin gives an empty string just as an
// unknown name does, since only inputs can be set from outside.
std::string InputPinName(const std::string& written) {
  const PinWiring* p = FindPin(written);
  return p && p->input ? std::string(p->name) : std::string();
}
std::vector<std::string> InputPinNames() {
  std::vector<std::string> names;
  for (const PinWiring& p : PinTable())
    if (p.input) names.emplace_back(p.name);
  return names;
}
bool SetPin(HwStateData& d, const std::string& key, const std::string& value, uint64_t, std::string* why) {
  const PinWiring* p = FindPin(key);
  if (!p || !p->input) return *why = "not an input pin", false;
  // This level is derived from the charger flag, so setting it here would let the two disagree.
  if (IEquals(key, "PWR_EXT")) return *why = "follows Charger.Connected", false;
  bool b = false;
  if (!ParseFlagValue(value, &b, why)) return false;
  // Changes only this pin's bit: pin 5 has the mask 0x20, and the other pins of the bank keep
  // their levels.
  if (b)
    d.gpioInputs[p->bank] |= 1u << p->pin;
  else
    d.gpioInputs[p->bank] &= ~(1u << p->pin);
  return true;
}
std::string ShowPin(const HwStateData& d, const std::string& key, uint64_t) {
  const PinWiring* p = FindPin(key);
  return p ? std::to_string((d.gpioInputs[p->bank] >> p->pin) & 1u) : std::string();
}

// The module settings code needs the section name, which is not among the arguments here, so each
// of these wrappers supplies its own. Checking the key and value is left to ApplyModuleSetting.
bool SetModulesInput(HwStateData& d, const std::string& key, const std::string& value, uint64_t now,
                     std::string* why) {
  return ApplyModuleSetting(d, "Modules", key, value, now, why);
}
bool SetGpsInput(HwStateData& d, const std::string& key, const std::string& value, uint64_t now,
                 std::string* why) {
  return ApplyModuleSetting(d, "Gps", key, value, now, why);
}
bool SetDirAntennaInput(HwStateData& d, const std::string& key, const std::string& value, uint64_t now,
                        std::string* why) {
  return ApplyModuleSetting(d, "DirAntenna", key, value, now, why);
}
std::string ShowModulesInput(const HwStateData& d, const std::string& key, uint64_t now) {
  return ShowModuleSetting(d, "Modules", key, now);
}
std::string ShowGpsInput(const HwStateData& d, const std::string& key, uint64_t now) {
  return ShowModuleSetting(d, "Gps", key, now);
}
std::string ShowDirAntennaInput(const HwStateData& d, const std::string& key, uint64_t now) {
  return ShowModuleSetting(d, "DirAntenna", key, now);
}
std::string ShowAccessorySerial(const HwStateData& d, const std::string& key, uint64_t now) {
  return ShowModuleSetting(d, "Accessory", key, now);
}
bool SetAccessorySerial(HwStateData& d, const std::string& key, const std::string& value, uint64_t now,
                        std::string* why) {
  return ApplyModuleSetting(d, "Accessory", key, value, now, why);
}

// The new list replaces the old one: after "0,8", setting "3" leaves only channel 3 failing. The
// local mask keeps adcFailMask whole when an item is unknown.
bool SetAdcFail(HwStateData& d, const std::string&, const std::string& value, uint64_t, std::string* why) {
  uint32_t mask = 0;
  if (!AdcChannelMask(value, &mask, why)) return false;
  d.adcFailMask = mask;
  return true;
}
// Lists channel numbers in rising order, so 0x101 shows as "0,8", a form SetAdcFail accepts again.
std::string ShowAdcFail(const HwStateData& d, const std::string&, uint64_t) {
  std::string list;
  for (uint32_t ch = 0; ch < kAdcChannelCount; ++ch)
    if (d.adcFailMask & (1u << ch)) list += (list.empty() ? "" : ",") + std::to_string(ch);
  return list;
}

}  // namespace inputs
}  // namespace sim
