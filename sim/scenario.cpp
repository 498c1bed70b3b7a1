// Scenario files and the settings they (and `ulmix hw set`) make.
#include "sim/scenario.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/ini_reader.h"
#include "platform/text/text.h"
#include "sim/gpio_model.h"
#include "sim/module_settings.h"
#include "sim/power_adc_model.h"

namespace sim {
namespace {

bool IEquals(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

bool ParseFloat(const std::string& s, float* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !(v == v) || v > 1e9 || v < -1e9) return false;
  *out = static_cast<float>(v);
  return true;
}

bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || end != s.c_str() + s.size() || v > max) return false;
  *out = v;
  return true;
}

bool ParseBool(const std::string& s, bool* out) {
  if (s == "1" || IEquals(s, "yes") || IEquals(s, "true") || IEquals(s, "on")) return *out = true, true;
  if (s == "0" || IEquals(s, "no") || IEquals(s, "false") || IEquals(s, "off")) return *out = false, true;
  return false;
}

std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, ',')) {
    const size_t b = item.find_first_not_of(" \t");
    const size_t e = item.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
  }
  return out;
}

const char* const kAdcNames[kAdcChannelCount] = {
    "ADC_V_FREE1", "ADC_V_FREE2", "ADC_V_FREE3", "ADC_V_FREE4", "ADC_V_FREE5", "ADC_V_MEAS1",
    "ADC_V_MEAS2", "ADC_V_MEAS3", "ADC_V_BATT",  "ADC_V_MEAS4", "ADC_V_MEAS5", "ADC_V_MEAS6",
    "ADC_V_FREE6", "ADC_V_FREE7", "ADC_V_FREE8", "ADC_V_FREE9"};

int AdcChannel(const std::string& name) {
  uint64_t n = 0;
  if (ParseUnsigned(name, kAdcChannelCount - 1, &n)) return static_cast<int>(n);
  for (uint32_t i = 0; i < kAdcChannelCount; ++i)
    if (IEquals(name, kAdcNames[i]) || IEquals(name, kAdcNames[i] + 4)) return static_cast<int>(i);
  return -1;
}

const char* const kAccessories[kAccessoryCount] = {"Antenna", "Cable", "AntennaHandle", "ExtDevice"};

const char* const kKnownEeproms[] = {"cpu",     "mainboard", "rfboard",   "antenna",
                                     "cable",   "antenna_handle", "ext_device"};

bool KnownEeprom(const std::string& s) {
  for (const char* n : kKnownEeproms)
    if (IEquals(s, n)) return true;
  return false;
}

void Rebase(HwStateData& d, uint64_t now) {
  d.batteryVolts = BatteryVoltsNow(d, now);
  d.batterySetMicros = now;
}

// Reading state while the INI reader delivers keys.
struct Reader {
  Scenario* out;
  std::string error;
  std::string failedSection, failedKey;
};

std::string Narrow(const char16_t* s) { return plat::WideToUtf8(s ? s : u""); }

bool ParseI2cFault(const std::string& v, bool busError, std::vector<I2cFaultSpec>* out) {
  for (const std::string& item : SplitList(v)) {
    const size_t colon = item.find(':');
    uint64_t bus = 0, address = 0;
    if (colon == std::string::npos || !ParseUnsigned(item.substr(0, colon), 3, &bus) || bus < 1 ||
        !ParseUnsigned(item.substr(colon + 1), 0x7F, &address))
      return false;
    out->push_back({static_cast<int>(bus), static_cast<uint8_t>(address), busError});
  }
  return true;
}

int OnKey(const char16_t* section16, const char16_t* key16, const char16_t* value16, const bool*, void* user) {
  Reader& r = *static_cast<Reader*>(user);
  const std::string section = Narrow(section16), key = Narrow(key16), value = Narrow(value16);
  auto fail = [&](const std::string& why) {
    r.error = why;
    r.failedSection = section;
    r.failedKey = key;
    return 1;
  };
  if (section.size() > 3 && ::strncasecmp(section.c_str(), "At ", 3) == 0) {
    uint64_t at = 0;
    if (!ParseUnsigned(section.substr(3), UINT32_MAX, &at)) return fail("bad time in section [" + section + "]");
    HwStateData probe{};
    Setting s{key, value};
    std::string why;
    if (!ApplySetting(probe, s, 0, &why)) return fail(why);
    r.out->changes.push_back({at, s});
    return 0;
  }
  if (IEquals(section, "Faults")) {
    if (IEquals(key, "NoAck") || IEquals(key, "BusError")) {
      if (!ParseI2cFault(value, IEquals(key, "BusError"), &r.out->i2cFaults))
        return fail("expected BUS:ADDRESS[, ...], e.g. 2:0x52");
    } else if (IEquals(key, "EraseEeprom")) {
      for (const std::string& e : SplitList(value)) {
        if (!KnownEeprom(e)) return fail("unknown EEPROM '" + e + "'");
        r.out->erasedEeproms.push_back(e);
      }
    } else if (IEquals(key, "CorruptEeprom")) {
      for (const std::string& item : SplitList(value)) {
        const size_t colon = item.find(':');
        uint64_t offset = 0;
        if (colon == std::string::npos || !KnownEeprom(item.substr(0, colon)) ||
            !ParseUnsigned(item.substr(colon + 1), 4095, &offset))
          return fail("expected EEPROM:OFFSET, e.g. cpu:200");
        r.out->corruptedEeproms.emplace_back(item.substr(0, colon), static_cast<uint32_t>(offset));
      }
    } else if (IEquals(key, "AdcFail")) {
      HwStateData probe{};
      std::string why;
      if (!ApplySetting(probe, {"Faults.AdcFail", value}, 0, &why)) return fail(why);
      r.out->adcFailMask = probe.adcFailMask;
    } else if (IEquals(key, "EepromWriteCycleMs")) {
      float ms = 0;
      if (!ParseFloat(value, &ms) || ms < 0 || ms > 1000) return fail("expected milliseconds 0-1000");
      r.out->eepromWriteCycleUs = static_cast<uint64_t>(ms * 1000.0f);
    } else {
      return fail("unknown fault key");
    }
    return 0;
  }
  for (const char* s : {"Battery", "Charger", "Temperature", "Compass", "Supply", "Accessory", "Pins", "Modules",
                        "Gps", "DirAntenna"}) {
    if (IEquals(section, s)) {
      Setting setting{section + "." + key, value};
      HwStateData probe{};
      std::string why;
      if (!ApplySetting(probe, setting, 0, &why)) return fail(why);
      r.out->initial.push_back(setting);
      return 0;
    }
  }
  // Sections of other parts of the virtual instrument (FPGA, DDC, RF,
  // firmware, modules, files): kept for them as written.
  r.out->other[section][key] = value;
  return 0;
}

int LineOf(const std::string& text, const std::string& section, const std::string& key) {
  std::istringstream in(text);
  std::string line, current;
  for (int n = 1; std::getline(in, line); ++n) {
    const size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    if (line[b] == '[') {
      const size_t e = line.find(']', b);
      current = e == std::string::npos ? current : line.substr(b + 1, e - b - 1);
      continue;
    }
    if (current == section && line.compare(b, key.size(), key) == 0) return n;
  }
  return 0;
}

}  // namespace

bool LoadScenario(const std::filesystem::path& file, Scenario* out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = file.string() + ": cannot be read";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  Scenario s;
  Reader r{&s, {}, {}, {}};
  CIniMemorySource source(text.data(), text.size());
  COMMON_IniReadQuotedFrom(source, OnKey, 256, &r);
  if (!r.error.empty()) {
    if (error) {
      const int line = LineOf(text, r.failedSection, r.failedKey);
      *error = file.string() + ":" + std::to_string(line) + ": [" + r.failedSection + "] " + r.failedKey +
               ": " + r.error;
    }
    return false;
  }
  std::stable_sort(s.changes.begin(), s.changes.end(),
                   [](const TimedChange& a, const TimedChange& b) { return a.atMs < b.atMs; });
  if (s.changes.size() > 256) {
    if (error) *error = file.string() + ": more than 256 timed changes";
    return false;
  }
  *out = std::move(s);
  return true;
}

std::vector<std::string> SettingKeys() {
  std::vector<std::string> k = {"Battery.Voltage", "Battery.DischargePerHour", "Battery.Lithium",
                                "Charger.Connected", "Temperature.Mainboard", "Temperature.RFboard",
                                "Compass.Present", "Compass.Heading", "Faults.AdcFail"};
  for (const char* a : kAccessories) k.push_back(std::string("Accessory.") + a);
  for (const char* n : kAdcNames) k.push_back(std::string("Supply.") + n);
  for (const PinWiring& p : PinTable())
    if (p.input) k.push_back(std::string("Pins.") + p.name);
  for (const std::string& m : ModuleSettingKeys()) k.push_back(m);
  return k;
}

bool ApplySetting(HwStateData& d, const Setting& s, uint64_t now, std::string* error) {
  const size_t dot = s.key.find('.');
  const std::string section = dot == std::string::npos ? "" : s.key.substr(0, dot);
  const std::string key = dot == std::string::npos ? s.key : s.key.substr(dot + 1);
  auto bad = [&](const std::string& what) {
    if (error) *error = s.key + "=" + s.value + ": " + what;
    return false;
  };
  if (IsModuleSetting(section, key) || IEquals(section, "Modules") || IEquals(section, "Gps") ||
      IEquals(section, "DirAntenna")) {
    std::string why;
    return ApplyModuleSetting(d, section, key, s.value, now, &why) || bad(why);
  }
  float f = 0;
  bool b = false;
  if (IEquals(section, "Battery")) {
    if (!ParseFloat(s.value, &f)) return bad("expected a number");
    if (IEquals(key, "Voltage")) {
      if (f < 0 || f > 20) return bad("expected volts 0-20");
      d.batteryVolts = f;
      d.batterySetMicros = now;
    } else if (IEquals(key, "DischargePerHour")) {
      Rebase(d, now);
      d.dischargeVoltsPerHour = f;
    } else if (IEquals(key, "Lithium")) {
      if (f < 0 || f > 5) return bad("expected volts 0-5");
      d.lithiumVolts = f;
    } else {
      return bad("unknown key");
    }
    return true;
  }
  if (IEquals(section, "Charger") && IEquals(key, "Connected")) {
    if (!ParseBool(s.value, &b)) return bad("expected 0 or 1");
    Rebase(d, now);
    d.chargerConnected = b;
    RefreshDerivedInputs(d);
    return true;
  }
  if (IEquals(section, "Temperature")) {
    if (!ParseFloat(s.value, &f) || f < -100 || f > 200) return bad("expected degrees C");
    if (IEquals(key, "Mainboard"))
      d.mainboardTempC = f;
    else if (IEquals(key, "RFboard"))
      d.rfboardTempC = f;
    else
      return bad("unknown key");
    return true;
  }
  if (IEquals(section, "Compass")) {
    if (IEquals(key, "Present")) {
      if (!ParseBool(s.value, &b)) return bad("expected 0 or 1");
      d.compassPresent = b;
    } else if (IEquals(key, "Heading")) {
      if (!ParseFloat(s.value, &f)) return bad("expected degrees");
      d.compassHeadingDeg = f;
    } else {
      return bad("unknown key");
    }
    return true;
  }
  if (IEquals(section, "Supply")) {
    const int ch = AdcChannel(key);
    if (ch < 0 || ch == 8 || ch == 11) return bad("unknown supply (the batteries are Battery.*)");
    if (!ParseFloat(s.value, &f) || f < 0 || f > 5) return bad("expected volts at the ADC pin, 0-5");
    d.adcVolts[ch] = f;
    return true;
  }
  if (IEquals(section, "Accessory")) {
    for (uint32_t i = 0; i < kAccessoryCount; ++i) {
      if (IEquals(key, kAccessories[i])) {
        if (!ParseBool(s.value, &b)) return bad("expected 0 or 1");
        d.accessoryPlugged[i] = b;
        return true;
      }
    }
    return bad("unknown accessory");
  }
  if (IEquals(section, "Pins")) {
    const PinWiring* p = FindPin(key);
    if (!p || !p->input) return bad("not an input pin");
    if (IEquals(key, "PWR_EXT")) return bad("follows Charger.Connected");
    if (!ParseBool(s.value, &b)) return bad("expected 0 or 1");
    if (b)
      d.gpioInputs[p->bank] |= 1u << p->pin;
    else
      d.gpioInputs[p->bank] &= ~(1u << p->pin);
    return true;
  }
  if (IEquals(section, "Faults") && IEquals(key, "AdcFail")) {
    uint32_t mask = 0;
    for (const std::string& item : SplitList(s.value)) {
      const int ch = AdcChannel(item);
      if (ch < 0) return bad("unknown ADC channel '" + item + "'");
      mask |= 1u << ch;
    }
    d.adcFailMask = mask;
    return true;
  }
  return bad("unknown key");
}

}  // namespace sim
