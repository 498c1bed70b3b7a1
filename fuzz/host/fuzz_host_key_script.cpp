// A `ulmix run --keys` text of any bytes: accepted scripts give keys in time
// order, each a known instrument key; a refused one names the bad item.
#include <string>

#include "host/key_script.h"
#include "platform/gui/display/instrument_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<host::ScriptedKey> keys;
  std::string error;
  if (!host::ParseKeyScript(text, &keys, &error)) {
    if (error.rfind("item ", 0) != 0) __builtin_trap();
    return 0;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const plat::InstrumentKey* k = plat::FindInstrumentKey(keys[i].name);
    if (!k || k->vk != keys[i].vk || k->scan != keys[i].scan) __builtin_trap();
    if (i > 0 && keys[i - 1].ms > keys[i].ms) __builtin_trap();
  }
  return 0;
}
