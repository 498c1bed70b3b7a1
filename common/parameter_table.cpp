// The parameter table, in the order of the parameter list.
#include "common/parameter_table.h"

#include "common/global_parameters.h"

// Defaults fall into the variadic part and are dropped; the empty u"" prefix makes the stringized
// name UTF-16.
const sPARAMETER_ENTRY g_asParameterTable[] = {
#define ULMIX_PARAMETER_ENTRY(kind, name, length, ...) {PARAM_##kind, &name, u"" #name, length},
    ULMIX_DEVICE_PARAMETERS(ULMIX_PARAMETER_ENTRY)
#undef ULMIX_PARAMETER_ENTRY
};
const size_t g_nParameterTableSize = sizeof(g_asParameterTable) / sizeof(g_asParameterTable[0]);
// Stops the build when the list grows or shrinks without this count.
static_assert(sizeof(g_asParameterTable) / sizeof(g_asParameterTable[0]) == 89,
              "the system has 89 device global parameters");
