// Parsing and applying the module inputs.
#include "sim/module_settings.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/devio/module_requests.h"
#include "platform/kernel/sync.h"
#include "sim/gpio_model.h"

namespace sim {
namespace {

// Sections, keys and word values are all compared through this, so "gps.fix" and "Gps.Fix" name
// the same setting.
bool IEquals(const std::string& a, const char* b) {
  return ::strcasecmp(a.c_str(), b) == 0;
}

// Accepts a number only when it uses up the whole text and lies within lo and hi, both included:
// "3.5V" fails because strtod stops at the V. On failure *out keeps its old value.
bool ParseDouble(const std::string& s, double lo, double hi, double* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also reads "nan" and "inf". A NaN passes both range comparisons, so isfinite is the
  // test that turns it away.
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// strtoull would take "-1" and wrap it to a huge value, so the first character is checked
// beforehand. Base 0 lets the prefix choose the notation: "0x10" is 16 and "010" is 8. *out is
// written only on success.
bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || end != s.c_str() + s.size() || v > max) return false;
  *out = v;
  return true;
}

// The returns use the comma operator: *out is assigned, then true is returned. Other numbers such
// as "2" are refused, and *out then stays as it was.
bool ParseBool(const std::string& s, bool* out) {
  if (s == "1" || IEquals(s, "yes") || IEquals(s, "true") || IEquals(s, "on")) return *out = true, true;
  if (s == "0" || IEquals(s, "no") || IEquals(s, "false") || IEquals(s, "off")) return *out = false, true;
  return false;
}

// Once b is found there is at least one other character, so find_last_not_of cannot fail. For " a
// b " b is 1 and the last index 3, which gives length 3.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "2, 3:off, 5": blink counts 1-20 of the error list, in order; ":off"
// marks an entry that is in the list but not active.
bool ParseErrorList(const std::string& v, ModuleControlInputs* c, std::string* why) {
  // The list is built in local arrays and copied only after the last entry has passed, so a bad
  // entry leaves the previous list whole.
  uint32_t n = 0;
  uint8_t blinks[kModuleErrorCapacity] = {};
  uint8_t active[kModuleErrorCapacity] = {};
  std::istringstream in(v);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (item.empty()) {
      // A value of blanks alone is an empty list and clears the errors; a gap between entries, as
      // in "2,,3", is an error.
      if (Trim(v).empty()) break;
      *why = "empty entry";
      return false;
    }
    bool on = true;
    // For "3:off" the state is "off" and the item shrinks to "3" before it is parsed as a number.
    // Without a colon the entry is active, the same as with ":on".
    const size_t colon = item.find(':');
    if (colon != std::string::npos) {
      const std::string state = Trim(item.substr(colon + 1));
      if (IEquals(state, "off"))
        on = false;
      else if (!IEquals(state, "on"))
        return *why = "expected BLINKS or BLINKS:off", false;
      item = Trim(item.substr(0, colon));
    }
    uint64_t b = 0;
    if (!ParseUnsigned(item, 20, &b) || b == 0) return *why = "blink counts are 1-20", false;
    // Tested before the write, so n never indexes past the arrays: the sixteenth entry still fits
    // and a seventeenth is refused.
    if (n == kModuleErrorCapacity) return *why = "at most 16 entries", false;
    blinks[n] = static_cast<uint8_t>(b);
    active[n] = on ? 1 : 0;
    ++n;
  }
  // Whole arrays are copied, zeros included, so a shorter list leaves nothing behind from a longer
  // earlier one.
  c->errorCount = n;
  std::memcpy(c->errorBlinks, blinks, sizeof blinks);
  std::memcpy(c->errorActive, active, sizeof active);
  return true;
}

struct Key {
  const char* section;
  const char* key;
};
// The list of what is accepted: IsModuleSetting searches it and ModuleSettingKeys prints it. A new
// key needs a row here, a branch in the matching Apply function and one in the matching Show
// function. With the row alone, a Modules or Gps key would be reported as applied without changing
// anything.
const Key kKeys[] = {
    {"Modules", "quit_after_ms"},
    {"Modules", "restart_count"},
    {"Modules", "quit"},
    {"Modules", "restart"},
    {"Modules", "meas_routine"},
    {"Modules", "cs_running"},
    {"Modules", "tcs_running"},
    {"Modules", "checker_pause"},
    {"Modules", "inhibit"},
    {"Modules", "countdown_stop"},
    {"Modules", "warning_voltage"},
    {"Modules", "gradient_threshold"},
    {"Modules", "averaging"},
    {"Modules", "critical_voltage"},
    {"Modules", "critical_duration_s"},
    {"Modules", "errors"},
    {"Modules", "declination"},
    {"Modules", "records_every_ms"},
    {"Modules", "records_kind"},
    {"Modules", "records_store"},
    {"Modules", "records_measurements"},
    {"Modules", "records_bytes"},
    {"Modules", "records_max"},
    {"Gps", "Fix"},
    {"Gps", "Satellites"},
    {"Gps", "Latitude"},
    {"Gps", "Longitude"},
    {"Gps", "Altitude"},
    {"Gps", "NorthSpeed"},
    {"Gps", "EastSpeed"},
    {"Gps", "Chip"},
    {"Gps", "Powered"},
    {"DirAntenna", "Plugged"},
    {"DirAntenna", "Id"},
    {"DirAntenna", "Heading"},
    {"DirAntenna", "Pitch"},
    {"DirAntenna", "Roll"},
    {"DirAntenna", "Press"},
    {"Accessory", "AntennaSerial"},
    {"Accessory", "CableSerial"},
    {"Accessory", "AntennaHandleSerial"},
    {"Accessory", "ExtDeviceSerial"},
};

// Changes the one bit and keeps the others: with flags 5, switching off bit 2 (value 4) leaves 1.
bool SetFlag(ModuleControlInputs& c, uint32_t bit, const std::string& v, std::string* why) {
  bool b = false;
  if (!ParseBool(v, &b)) return *why = "expected 0 or 1", false;
  c.flags = b ? c.flags | bit : c.flags & ~bit;
  return true;
}

// The first limit given brings the others with their defaults.
void GiveLimits(ModuleControlInputs& c) {
  // Later calls stop here, so limits that were set earlier are not put back to their defaults.
  if (c.flags & kModuleFlagLimitsGiven) return;
  c.flags |= kModuleFlagLimitsGiven;
  c.warningVoltage = modreq::kDefaultWarningVoltage;
  c.gradientThreshold = modreq::kDefaultGradientThreshold;
  c.averaging = modreq::kDefaultAveraging;
  c.criticalVoltage = modreq::kDefaultCriticalVoltage;
  c.criticalDurationS = modreq::kDefaultCriticalDurationS;
}

// The position of a name is the number stored, so the order has to follow the kRecordKind and
// kRecordStore constants. ShowRecords indexes the same arrays with the fixed sizes 4 and 3, which
// must grow with them.
const char* const kRecordKindNames[] = {"single", "series", "compressed", "mixed"};
const char* const kRecordStoreNames[] = {"datalogger", "screenshots", "demodwave"};

// N is taken from the array itself. *out receives the index of the matching name, for example 1
// for "series" among the kinds, and is left alone when nothing matches.
template <size_t N>
bool ParseName(const std::string& v, const char* const (&names)[N], uint32_t* out) {
  for (size_t i = 0; i < N; ++i)
    if (IEquals(v, names[i])) return *out = static_cast<uint32_t>(i), true;
  return false;
}

// 8 is the length of "records_". A shorter key is compared as it is, since substr from position 0
// does not throw. Both ApplyControl and ShowModuleSetting use this to separate the record settings
// from the control input.
bool IsRecordsKey(const std::string& key) {
  return IEquals(key.substr(0, 8), "records_");
}

// The stand-in measurement routine's records.
bool ApplyRecords(ModuleRecordInputs& r, const std::string& key, const std::string& v, std::string* why) {
  // The limits given to ParseUnsigned keep every value far below 32 bits, so the narrowing casts
  // in the branches lose nothing.
  uint64_t u = 0;
  if (IEquals(key, "records_every_ms")) {
    if (!ParseUnsigned(v, 3600000, &u) || (u != 0 && u < 10))
      return *why = "expected milliseconds 10-3600000, or 0 for none", false;
    r.everyMs = static_cast<uint32_t>(u);
  } else if (IEquals(key, "records_kind")) {
    if (!ParseName(v, kRecordKindNames, &r.kind))
      return *why = "expected single, series, compressed or mixed", false;
  } else if (IEquals(key, "records_store")) {
    if (!ParseName(v, kRecordStoreNames, &r.store))
      return *why = "expected datalogger, screenshots or demodwave", false;
  } else if (IEquals(key, "records_measurements")) {
    if (!ParseUnsigned(v, 64, &u) || u == 0) return *why = "expected a count 1-64", false;
    r.measurements = static_cast<uint32_t>(u);
  } else if (IEquals(key, "records_bytes")) {
    if (!ParseUnsigned(v, 65536, &u) || u == 0) return *why = "expected bytes 1-65536", false;
    r.bytes = static_cast<uint32_t>(u);
  } else if (IEquals(key, "records_max")) {
    if (!ParseUnsigned(v, 9999, &u)) return *why = "expected a count 0-9999", false;
    r.maxPerStart = static_cast<uint32_t>(u);
  }
  return true;
}

// Each branch parses first and stores afterwards, so a refused value leaves the state as it was. A
// key without a branch would end in success, which is why ApplyModuleSetting checks the key
// against kKeys before coming here.
bool ApplyControl(HwStateData& d, const std::string& key, const std::string& v, std::string* why) {
  if (IsRecordsKey(key)) return ApplyRecords(d.modules.records, key, v, why);
  ModuleControlInputs& c = d.modules.control;
  uint64_t u = 0;
  double f = 0;
  bool b = false;
  if (IEquals(key, "quit_after_ms")) {
    if (!ParseUnsigned(v, 86400000, &u)) return *why = "expected milliseconds 0-86400000", false;
    c.quitAfterMs = static_cast<uint32_t>(u);
  } else if (IEquals(key, "restart_count")) {
    if (!ParseUnsigned(v, 1000, &u)) return *why = "expected a count 0-1000", false;
    c.restartCount = static_cast<uint32_t>(u);
  } else if (IEquals(key, "quit") || IEquals(key, "restart")) {
    if (!ParseBool(v, &b)) return *why = "expected 0 or 1", false;
    (IEquals(key, "quit") ? c.quit : c.restart) = b;
  } else if (IEquals(key, "meas_routine")) {
    return SetFlag(c, kModuleFlagMeasRoutine, v, why);
  } else if (IEquals(key, "cs_running")) {
    return SetFlag(c, kModuleFlagCS, v, why);
  } else if (IEquals(key, "tcs_running")) {
    return SetFlag(c, kModuleFlagTCS, v, why);
  } else if (IEquals(key, "checker_pause")) {
    return SetFlag(c, kModuleFlagCheckerPause, v, why);
  } else if (IEquals(key, "inhibit")) {
    return SetFlag(c, kModuleFlagInhibit, v, why);
  } else if (IEquals(key, "countdown_stop")) {
    return SetFlag(c, kModuleFlagCountdownStop, v, why);
  } else if (IEquals(key, "warning_voltage") || IEquals(key, "critical_voltage")) {
    if (!ParseDouble(v, 0, 20, &f)) return *why = "expected volts 0-20", false;
    // Must stand after the parse and before the store. A refused value then does not mark the
    // limits as given, and the defaults do not overwrite the new value. Setting critical_voltage
    // to 11 on fresh inputs fills in all five defaults, then replaces that one with 11.
    GiveLimits(c);
    (IEquals(key, "warning_voltage") ? c.warningVoltage : c.criticalVoltage) = static_cast<float>(f);
  } else if (IEquals(key, "gradient_threshold")) {
    if (!ParseDouble(v, -10, 10, &f)) return *why = "expected volts per sample -10 to 10", false;
    GiveLimits(c);
    c.gradientThreshold = static_cast<float>(f);
  } else if (IEquals(key, "averaging")) {
    if (!ParseUnsigned(v, 64, &u)) return *why = "expected a window length 0-64", false;
    GiveLimits(c);
    c.averaging = static_cast<uint32_t>(u);
  } else if (IEquals(key, "critical_duration_s")) {
    if (!ParseUnsigned(v, 3600, &u)) return *why = "expected seconds 0-3600", false;
    GiveLimits(c);
    c.criticalDurationS = static_cast<uint32_t>(u);
  } else if (IEquals(key, "errors")) {
    return ParseErrorList(v, &c, why);
  } else if (IEquals(key, "declination")) {
    if (!ParseDouble(v, -180, 180, &f)) return *why = "expected degrees -180 to 180", false;
    c.declinationDeg = f;
  }
  return true;
}

// One byte of the field is kept for the terminating zero, hence 39 characters. Comma, asterisk and
// dollar sign are refused because they delimit the fields, checksum and start of an NMEA sentence.
// An empty text passes.
bool ValidChipText(const std::string& v) {
  if (v.size() > sizeof(GpsInputs::chip) - 1) return false;
  for (char ch : v)
    if (ch < 0x20 || ch > 0x7E || ch == ',' || ch == '*' || ch == '$') return false;
  return true;
}

// Makes the present position the new starting point. It has to run before a speed or coordinate
// changes, or the new speed would also count for the time already past: after 60 s at 10 m/s
// north, setting the speed to 0 would throw the position back 600 m.
void RebaseGps(GpsInputs& g, uint64_t now) {
  // The outputs are fields of the input itself. This works because GpsPositionAt writes its
  // results only after its last read of g, and setMicros must still hold the old time during the
  // call.
  GpsPositionAt(g, now, &g.latitudeDeg, &g.longitudeDeg);
  g.setMicros = now;
}

bool ApplyGps(HwStateData& d, const std::string& key, const std::string& v, uint64_t now, std::string* why) {
  GpsInputs& g = d.modules.gps;
  double f = 0;
  uint64_t u = 0;
  bool b = false;
  if (IEquals(key, "Fix")) {
    if (!ParseBool(v, &b)) return *why = "expected 0 or 1", false;
    g.fix = b;
  } else if (IEquals(key, "Satellites")) {
    if (!ParseUnsigned(v, 32, &u)) return *why = "expected 0-32", false;
    g.satellites = static_cast<uint32_t>(u);
  } else if (IEquals(key, "Latitude")) {
    if (!ParseDouble(v, -90, 90, &f)) return *why = "expected degrees -90 to 90", false;
    // Rebasing first keeps the distance already covered in longitude; only the latitude is then
    // replaced by the given value.
    RebaseGps(g, now);
    g.latitudeDeg = f;
  } else if (IEquals(key, "Longitude")) {
    if (!ParseDouble(v, -180, 180, &f)) return *why = "expected degrees -180 to 180", false;
    RebaseGps(g, now);
    g.longitudeDeg = f;
  } else if (IEquals(key, "Altitude")) {
    if (!ParseDouble(v, -1000, 20000, &f)) return *why = "expected metres -1000 to 20000", false;
    g.altitudeM = static_cast<float>(f);
  } else if (IEquals(key, "NorthSpeed") || IEquals(key, "EastSpeed")) {
    if (!ParseDouble(v, -1000, 1000, &f)) return *why = "expected metres per second -1000 to 1000", false;
    RebaseGps(g, now);
    (IEquals(key, "NorthSpeed") ? g.northMps : g.eastMps) = static_cast<float>(f);
  } else if (IEquals(key, "Chip")) {
    if (!ValidChipText(v)) return *why = "expected up to 39 printable characters without , * $", false;
    // Clearing the whole field removes the tail of a longer earlier text and supplies the
    // terminating zero, which memcpy does not copy.
    std::memset(g.chip, 0, sizeof g.chip);
    std::memcpy(g.chip, v.data(), v.size());
  } else if (IEquals(key, "Powered")) {
    if (!ParseBool(v, &b)) return *why = "expected 0 or 1", false;
    // Power is not part of GpsInputs: it is the output bit of the GPS_PWR pin, which
    // ShowModuleSetting reads back. The other pins of the bank keep their levels.
    const PinWiring* p = FindPin("GPS_PWR");
    if (!p) return *why = "no GPS_PWR pin", false;
    if (b)
      d.gpioOutputs[p->bank] |= 1u << p->pin;
    else
      d.gpioOutputs[p->bank] &= ~(1u << p->pin);
  }
  return true;
}

bool ApplyDirAntenna(HwStateData& d, const std::string& key, const std::string& v, std::string* why) {
  DirAntennaInputs& a = d.modules.dirAntenna;
  double f = 0;
  uint64_t u = 0;
  bool b = false;
  if (IEquals(key, "Plugged")) {
    if (!ParseBool(v, &b)) return *why = "expected 0 or 1", false;
    a.plugged = b;
    // Unplugging discards the presses not yet read, so they do not turn up after the handle is
    // plugged in again.
    if (!b) a.pendingButtons = 0;
  } else if (IEquals(key, "Id")) {
    if (!ParseUnsigned(v, 0xFFFF, &u)) return *why = "expected 0-0xFFFF", false;
    // High byte first: 0x0102 becomes id[0] = 0x01 and id[1] = 0x02.
    a.id[0] = static_cast<uint8_t>(u >> 8);
    a.id[1] = static_cast<uint8_t>(u);
  } else if (IEquals(key, "Press")) {
    if (!ParseUnsigned(v, 3, &u) || u == 0)
      return *why = "expected 1 (button 1), 2 (button 2) or 3 (both)", false;
    // Presses add up until they are read: 1 followed by 2 gives 3. The same button pressed twice
    // before a read counts once.
    a.pendingButtons |= static_cast<uint8_t>(u);
  } else {
    // The remaining keys are Heading, Pitch and Roll, which share one range. The table check in
    // ApplyModuleSetting keeps others from landing in the roll angle.
    if (!ParseDouble(v, -360, 360, &f)) return *why = "expected degrees -360 to 360", false;
    (IEquals(key, "Heading") ? a.headingDeg
     : IEquals(key, "Pitch") ? a.pitchDeg
                             : a.rollDeg) = static_cast<float>(f);
  }
  return true;
}

}  // namespace

// Zero is a meaningful default for the fields not set below: no timed quit, no records, no GPS
// fix, handle unplugged, and limits not given.
void SetModuleInputDefaults(ModuleInputs& m) {
  std::memset(&m, 0, sizeof m);
  m.gps.satellites = 8;
  // The 15 characters are copied without a terminator; the memset above has already supplied it.
  std::memcpy(m.gps.chip, "VGNSS-1 FW 2.04", 15);
  m.dirAntenna.id[0] = 0x01;
  m.dirAntenna.id[1] = 0x02;
  m.records.measurements = 3;
  m.records.bytes = 256;
}

// Section and key must match in the same row, so "Gps.Plugged" is unknown although both words
// occur in the table.
bool IsModuleSetting(const std::string& section, const std::string& key) {
  for (const Key& k : kKeys)
    if (IEquals(section, k.section) && IEquals(key, k.key)) return true;
  return false;
}

// Checks the key, then hands the value to the function of its section. nowMicros matters only to
// the GPS settings, which rebase the position on it. *error is written only on failure, and error
// may be null.
bool ApplyModuleSetting(HwStateData& d, const std::string& section, const std::string& key,
                        const std::string& value, uint64_t nowMicros, std::string* error) {
  std::string why;
  bool ok = false;
  if (!IsModuleSetting(section, key)) {
    why = "unknown key";
  } else if (IEquals(section, "Modules")) {
    ok = ApplyControl(d, key, value, &why);
  } else if (IEquals(section, "Gps")) {
    ok = ApplyGps(d, key, value, nowMicros, &why);
  } else if (IEquals(section, "DirAntenna")) {
    ok = ApplyDirAntenna(d, key, value, &why);
  } else {
    // Only section Accessory is left here. The loop condition includes ok, so a bad number stores
    // nothing.
    uint64_t u = 0;
    ok = ParseUnsigned(value, UINT32_MAX, &u);
    if (!ok) why = "expected a serial number 0-4294967295 (0: the EEPROM's own)";
    // The order is the slot order of accessorySerial and must match the same list in
    // ShowModuleSetting.
    const char* names[kAccessorySlots] = {"AntennaSerial", "CableSerial", "AntennaHandleSerial",
                                          "ExtDeviceSerial"};
    for (uint32_t i = 0; ok && i < kAccessorySlots; ++i)
      if (IEquals(key, names[i])) d.modules.accessorySerial[i] = static_cast<uint32_t>(u);
  }
  // Counts every accepted Modules setting, the record settings and repeated equal values included;
  // refused values and other sections do not count.
  if (ok && IEquals(section, "Modules")) ++d.modules.control.changeCount;
  if (!ok && error) *error = why;
  return ok;
}

std::vector<std::string> ModuleSettingKeys() {
  std::vector<std::string> out;
  for (const Key& k : kKeys) out.push_back(std::string(k.section) + "." + k.key);
  return out;
}

namespace {

// Six significant digits hide the rounding of the float fields: 11.1 stored as a float still
// prints as "11.1".
std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

std::string ShowRecords(const ModuleRecordInputs& r, const std::string& key) {
  if (IEquals(key, "records_every_ms")) return std::to_string(r.everyMs);
  // The number comes from the shared state, so it is checked before it indexes the names; an
  // unknown one shows as "?".
  if (IEquals(key, "records_kind")) return r.kind < 4 ? kRecordKindNames[r.kind] : "?";
  if (IEquals(key, "records_store")) return r.store < 3 ? kRecordStoreNames[r.store] : "?";
  if (IEquals(key, "records_measurements")) return std::to_string(r.measurements);
  if (IEquals(key, "records_bytes")) return std::to_string(r.bytes);
  if (IEquals(key, "records_max")) return std::to_string(r.maxPerStart);
  return "";
}

std::string ShowControl(const ModuleControlInputs& c, const std::string& key) {
  const std::pair<const char*, uint32_t> flags[] = {
      {"meas_routine", kModuleFlagMeasRoutine}, {"cs_running", kModuleFlagCS},
      {"tcs_running", kModuleFlagTCS},          {"checker_pause", kModuleFlagCheckerPause},
      {"inhibit", kModuleFlagInhibit},          {"countdown_stop", kModuleFlagCountdownStop}};
  for (const auto& [name, bit] : flags)
    if (IEquals(key, name)) return (c.flags & bit) ? "1" : "0";
  // Until a limit has been given the five fields are not filled in, so the defaults are shown in
  // their place.
  const bool given = (c.flags & kModuleFlagLimitsGiven) != 0;
  if (IEquals(key, "quit_after_ms")) return std::to_string(c.quitAfterMs);
  if (IEquals(key, "restart_count")) return std::to_string(c.restartCount);
  if (IEquals(key, "quit")) return c.quit ? "1" : "0";
  if (IEquals(key, "restart")) return c.restart ? "1" : "0";
  if (IEquals(key, "warning_voltage")) return Num(given ? c.warningVoltage : modreq::kDefaultWarningVoltage);
  if (IEquals(key, "critical_voltage"))
    return Num(given ? c.criticalVoltage : modreq::kDefaultCriticalVoltage);
  if (IEquals(key, "gradient_threshold"))
    return Num(given ? c.gradientThreshold : modreq::kDefaultGradientThreshold);
  if (IEquals(key, "averaging")) return std::to_string(given ? c.averaging : modreq::kDefaultAveraging);
  if (IEquals(key, "critical_duration_s"))
    return std::to_string(given ? c.criticalDurationS : modreq::kDefaultCriticalDurationS);
  if (IEquals(key, "declination")) return Num(c.declinationDeg);
  if (IEquals(key, "errors")) {
    std::string out;
    // The second bound keeps the loop inside the arrays whatever count the shared state holds.
    // Blinks 2 and 3 with active 1 and 0 print as "2, 3:off".
    for (uint32_t i = 0; i < c.errorCount && i < kModuleErrorCapacity; ++i)
      out += (i ? ", " : "") + std::to_string(c.errorBlinks[i]) + (c.errorActive[i] ? "" : ":off");
    return out.empty() ? "none" : out;
  }
  return "";
}

}  // namespace

std::string ShowModuleSetting(const HwStateData& d, const std::string& section, const std::string& key,
                              uint64_t nowMicros) {
  if (!IsModuleSetting(section, key)) return "";
  const ModuleInputs& m = d.modules;
  if (IEquals(section, "Modules") && IsRecordsKey(key)) return ShowRecords(m.records, key);
  if (IEquals(section, "Modules")) return ShowControl(m.control, key);
  if (IEquals(section, "Gps")) {
    const GpsInputs& g = m.gps;
    double lat = 0, lon = 0;
    // Latitude and longitude are shown as moved up to nowMicros, not as stored; the state itself
    // is not changed.
    GpsPositionAt(g, nowMicros, &lat, &lon);
    if (IEquals(key, "Fix")) return g.fix ? "1" : "0";
    if (IEquals(key, "Satellites")) return std::to_string(g.satellites);
    if (IEquals(key, "Latitude")) return Num(lat);
    if (IEquals(key, "Longitude")) return Num(lon);
    if (IEquals(key, "Altitude")) return Num(g.altitudeM);
    if (IEquals(key, "NorthSpeed")) return Num(g.northMps);
    if (IEquals(key, "EastSpeed")) return Num(g.eastMps);
    // strnlen stops at the end of the field even if the shared state holds no terminating zero.
    if (IEquals(key, "Chip")) return std::string(g.chip, strnlen(g.chip, sizeof g.chip));
    // Powered is the one key left. The shift binds tighter than the &, so the pin's bit is moved
    // to position 0 and then masked.
    const PinWiring* p = FindPin("GPS_PWR");
    return p && (d.gpioOutputs[p->bank] >> p->pin & 1) ? "1" : "0";
  }
  if (IEquals(section, "DirAntenna")) {
    const DirAntennaInputs& a = m.dirAntenna;
    if (IEquals(key, "Plugged")) return a.plugged ? "1" : "0";
    if (IEquals(key, "Id")) {
      char b[8];
      std::snprintf(b, sizeof b, "0x%02X%02X", a.id[0], a.id[1]);
      return b;
    }
    if (IEquals(key, "Press")) return a.pendingButtons ? std::to_string(a.pendingButtons) : "none";
    return Num(IEquals(key, "Heading") ? a.headingDeg : IEquals(key, "Pitch") ? a.pitchDeg : a.rollDeg);
  }
  const char* names[kAccessorySlots] = {"AntennaSerial", "CableSerial", "AntennaHandleSerial",
                                        "ExtDeviceSerial"};
  for (uint32_t i = 0; i < kAccessorySlots; ++i)
    if (IEquals(key, names[i])) return std::to_string(m.accessorySerial[i]);
  return "";
}

// Treats the ground as flat around the set point. Northward, 10 m/s for 1113.2 s is 11132 m, or
// 0.1 degrees. Degrees of longitude shrink with the cosine of the starting latitude, so the same
// distance eastward at 60 degrees is 0.2 degrees.
void GpsPositionAt(const GpsInputs& g, uint64_t nowMicros, double* latitudeDeg, double* longitudeDeg) {
  constexpr double kMetresPerDegree = 111320.0;
  constexpr double kPi = 3.14159265358979323846;
  // A time at or before setMicros counts as no movement; the unsigned subtraction would otherwise
  // wrap to an enormous interval.
  const double dt = nowMicros > g.setMicros ? static_cast<double>(nowMicros - g.setMicros) / 1e6 : 0.0;
  double lat = g.latitudeDeg + g.northMps * dt / kMetresPerDegree;
  // At a pole the cosine is practically zero, so below 1e-6 the eastward movement is dropped
  // instead of being divided by it.
  const double c = std::cos(g.latitudeDeg * kPi / 180.0);
  double lon = g.longitudeDeg + (c > 1e-6 ? g.eastMps * dt / (kMetresPerDegree * c) : 0.0);
  // Past a pole the track comes down the other side; longitudes wrap.
  if (lat > 90) lat = 180 - lat, lon += 180;
  // For example -90.5 becomes -89.5 on the opposite meridian. This has to come before the wrap
  // below, which brings the added 180 degrees back into range.
  if (lat < -90) lat = -180 - lat, lon += 180;
  // fmod keeps the sign of its argument, so a negative remainder needs 360 added. 190 gives 370,
  // then 10, and ends as -170; -190 gives -10, then 350, and ends as 170.
  lon = std::fmod(lon + 180.0, 360.0);
  if (lon < 0) lon += 360.0;
  *latitudeDeg = lat;
  *longitudeDeg = lon - 180.0;
}

// ApplyModuleSetting does not call this itself, so whoever applies a Modules setting has to. If
// the event cannot be created nothing is signalled, and the caller is not told.
void TellModulesTheControlChanged() {
  if (auto e = plat::Event::Create(modreq::kControlChangedEvent, false, false)) e->Set();
}

}  // namespace sim
