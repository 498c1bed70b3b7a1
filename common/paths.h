// Where the running program lives and where the instrument's storage roots
// are. Buffer sizes are in characters, terminator included (callers pass 260).
#pragma once

#include <cstdint>

// The directory of the running executable with its trailing backslash
// ("\Windows\"). Left empty when the path does not fit.
void COMMON_GetApplicationPath(char16_t* buf, int32_t size);
// The root path: g_wstrDL_VOLUME_NAME ("\NAND Flash\" by default).
void COMMON_GetRootPath(char16_t* buf, int32_t size);
// The internal root path: g_wstrDL_INTERNAL_ROOT_PATH.
void COMMON_GetInternalRootPath(char16_t* buf, int32_t size);
