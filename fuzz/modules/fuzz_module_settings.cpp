// Scenario and `ulmix hw set` values of the module inputs: "Section.Key=Value"
// on arbitrary bytes. Applied values stay within their documented ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/module_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t dot = in.find('.'), eq = in.find('=');
  // Both searches take the first match, so "A.b=c=d" splits into "A", "b" and "c=d", while "A=1.5"
  // is dropped because its only dot follows the equals sign.
  if (dot == std::string::npos || eq == std::string::npos || eq < dot) return 0;
  sim::HwStateData d{};
  sim::SetModuleInputDefaults(d.modules);
  std::string error;
  // Nothing here looks at error afterwards, so the checks below also run on a refused setting, and
  // the defaults must pass them too.
  sim::ApplyModuleSetting(d, in.substr(0, dot), in.substr(dot + 1, eq - dot - 1), in.substr(eq + 1), 1000000,
                          &error);
  const sim::ModuleInputs& m = d.modules;
  if (m.control.errorCount > sim::kModuleErrorCapacity || m.gps.chip[sizeof m.gps.chip - 1] != 0)
    std::abort();
  if (m.gps.latitudeDeg < -90 || m.gps.latitudeDeg > 90 || m.control.averaging > 64) std::abort();
  const sim::ModuleRecordInputs& r = m.records;
  // An everyMs of 0 passes, 1 to 9 abort.
  if (r.kind > sim::kRecordKindMixed || r.store > sim::kRecordStoreDemodWave || r.measurements == 0 ||
      r.measurements > 64 || r.bytes == 0 || r.bytes > 65536 || (r.everyMs != 0 && r.everyMs < 10))
    std::abort();
  return 0;
}
