// The device global parameters with their built-in defaults.
#include "common/global_parameters.h"

#include <cstring>
#include <vector>

#include "common/parameter_table.h"

#define ULMIX_DEFINE_PARAMETER(kind, name, length, ...) \
  ULMIX_PARAMETER_OBJECT(kind, name, length) = {__VA_ARGS__};
ULMIX_DEVICE_PARAMETERS(ULMIX_DEFINE_PARAMETER)
#undef ULMIX_DEFINE_PARAMETER

namespace {

// The built-in defaults, captured during static initialisation of this file
// (the table is constant-initialised, the variables above are initialised
// before this object), so they can be restored however the values changed.
struct DefaultSnapshot {
  std::vector<std::vector<unsigned char>> bytes;
  DefaultSnapshot() {
    for (size_t i = 0; i < g_nParameterTableSize; ++i) {
      const sPARAMETER_ENTRY& e = g_asParameterTable[i];
      const size_t n = ParameterSize(e);
      const auto* p = static_cast<const unsigned char*>(e.variable);
      bytes.emplace_back(p, p + n);
    }
  }
  static size_t ParameterSize(const sPARAMETER_ENTRY& e) {
    switch (e.type) {
      case PARAM_BOOL:
        return sizeof(bool);
      case PARAM_INT:
        return sizeof(int32_t);
      case PARAM_FLOAT:
        return sizeof(float);
      case PARAM_DOUBLE:
        return sizeof(double);
      case PARAM_TEXT:
        return sizeof(char16_t) * static_cast<size_t>(e.maxLength);
      case PARAM_DATE:
        return sizeof(sDATE);
      default:
        return 0;
    }
  }
};
const DefaultSnapshot g_defaults;

}  // namespace

void COMMON_RestoreParameterDefaults() {
  for (size_t i = 0; i < g_nParameterTableSize; ++i) {
    const auto& saved = g_defaults.bytes[i];
    if (!saved.empty()) std::memcpy(g_asParameterTable[i].variable, saved.data(), saved.size());
  }
}
