// The device global parameters: the system's switches, limits, paths and
// file names, as named process globals with built-in defaults. Each
// executable applies its product's common and device parameter files once at
// start (COMMON_ReadInDeviceGlobalParameters); from then on they are
// read-only. The name of each variable is also its key in a parameter file.
#pragma once

#include <cstdint>

#include "common/parameter_list.h"

// A date as the parameter files write it: day.month.two-digit year.
struct sDATE {
  uint16_t day;
  uint16_t month;
  uint16_t year;
};
static_assert(sizeof(sDATE) == 6, "sDATE is three 16-bit numbers");

// Applies the product's common and then device parameter file (named by the
// variants file, falling back to the product "unknown") and sets
// g_eDeviceType from the product's prefix.
void COMMON_ReadInDeviceGlobalParameters(const char16_t* productId);
// Applies one parameter file: keys of its unnamed section that name a
// parameter overwrite that parameter; everything else is ignored.
void COMMON_ApplyParameterFile(const char16_t* path);
// Puts every parameter back to its built-in default (tests, tools).
void COMMON_RestoreParameterDefaults();

#define ULMIX_DECLARE_PARAMETER(kind, name, length, ...) extern ULMIX_PARAMETER_OBJECT(kind, name, length);
ULMIX_DEVICE_PARAMETERS(ULMIX_DECLARE_PARAMETER)
#undef ULMIX_DECLARE_PARAMETER
