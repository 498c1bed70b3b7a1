#include "sim/rf/rf_scenario.h"

#include <cstdlib>
#include <strings.h>

namespace sim::rf {
namespace {

const std::map<std::string, std::string>* Section(const Scenario& s, const char* name) {
  for (const auto& [section, keys] : s.other) {
    if (strcasecmp(section.c_str(), name) == 0) return &keys;
  }
  return nullptr;
}

const std::string* Value(const std::map<std::string, std::string>* keys, const char* key) {
  if (keys == nullptr) return nullptr;
  for (const auto& [k, v] : *keys) {
    if (strcasecmp(k.c_str(), key) == 0) return &v;
  }
  return nullptr;
}

bool ParseU32(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == text.c_str() || (end && *end != '\0') || v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool Flag(const std::map<std::string, std::string>* keys, const char* key) {
  const std::string* v = Value(keys, key);
  uint32_t n = 0;
  if (v == nullptr) return false;
  if (strcasecmp(v->c_str(), "true") == 0 || strcasecmp(v->c_str(), "yes") == 0) return true;
  return ParseU32(*v, &n) && n != 0;
}

StuckRegister Stuck(const std::map<std::string, std::string>* keys) {
  StuckRegister r;
  const std::string* v = Value(keys, "StuckRegister");
  if (v == nullptr) return r;
  const size_t colon = v->find(':');
  if (colon == std::string::npos) return r;
  r.active = ParseU32(v->substr(0, colon), &r.reg) && ParseU32(v->substr(colon + 1), &r.value);
  return r;
}

}  // namespace

FpgaFaults ReadFpgaFaults(const Scenario& s) {
  const auto* keys = Section(s, "FPGA");
  FpgaFaults f;
  f.missing = Flag(keys, "Missing");
  f.stopped = Flag(keys, "Stopped");
  f.loadedAtPowerOn = Flag(keys, "Loaded");
  uint32_t status = 0;
  if (const std::string* v = Value(keys, "DownloadStatus"); v && ParseU32(*v, &status) && status <= 0xFFFF)
    f.forcedStatus = static_cast<int>(status);
  f.stuck = Stuck(keys);
  return f;
}

DdcFaults ReadDdcFaults(const Scenario& s) {
  const auto* keys = Section(s, "DDC");
  DdcFaults f;
  f.missing = Flag(keys, "Missing");
  f.initFails = Flag(keys, "InitFails");
  f.writeFails = Flag(keys, "WriteFails");
  f.readFails = Flag(keys, "ReadFails");
  f.clockNeverLocks = Flag(keys, "ClockFault");
  f.clockCheckWrong = Flag(keys, "ClockCheckFault");
  f.stuck = Stuck(keys);
  return f;
}

RfFaults ReadRfFaults(const Scenario& s) {
  const auto* keys = Section(s, "RF");
  RfFaults f;
  uint32_t rev = 0;
  if (const std::string* v = Value(keys, "Revision"); v && ParseU32(*v, &rev) && rev <= 15)
    f.revision = static_cast<uint8_t>(rev);
  for (int i = 0; i < 5; ++i) {
    const std::string key = "Pll" + std::to_string(i + 1);
    const std::string* v = Value(keys, key.c_str());
    if (v == nullptr) continue;
    if (strcasecmp(v->c_str(), "locked") == 0) f.pll[i] = LockOverride::Locked;
    if (strcasecmp(v->c_str(), "unlocked") == 0) f.pll[i] = LockOverride::Unlocked;
  }
  return f;
}

}  // namespace sim::rf
