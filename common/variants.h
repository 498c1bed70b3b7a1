// The variants file: maps each product identifier to its product name, its
// family prefix (which selects the device type) and the names of its
// functionality-options, common parameter and device parameter files.
//
// It lies in the application directory as "Variants.ini", else
// "VariantsRelease.ini", else "VariantsDemo.ini". Every lookup reads the
// file anew; nothing is cached. Out buffers are sizes in characters,
// terminator included. A value that does not fit leaves out empty and the
// lookup returns false.
#pragma once

#include <cstdint>

// Full path of the variants file; false (out untouched) when there is none.
bool COMMON_GetVariantsFile(char16_t* out, int32_t size);

// "name" and "prefix" fall back to the section "unknown".
bool COMMON_GetVariantName(const char16_t* productId, char16_t* out, int32_t size);
bool COMMON_GetVariantPrefix(const char16_t* productId, char16_t* out, int32_t size);
// The three file names consult only the product's own section; callers retry
// with "unknown".
bool COMMON_GetVariantOptionIni(const char16_t* productId, char16_t* out, int32_t size);
bool COMMON_GetVariantCommonIni(const char16_t* productId, char16_t* out, int32_t size);
bool COMMON_GetVariantDeviceIni(const char16_t* productId, char16_t* out, int32_t size);

// Reverse lookup: the first section (in ascending order) whose "name" equals
// name exactly. outProductId and name may be the same buffer.
bool COMMON_FindVariantByName(char16_t* outProductId, const char16_t* name, int32_t size);
