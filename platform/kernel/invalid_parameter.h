// The run-time library's handler for invalid parameters. A run-time function
// that is handed an invalid parameter reports it here; when a program has
// installed a handler, that handler runs and the function then returns its
// error to its caller instead of ending the program.
#pragma once

#include <cstdint>

namespace plat {

using InvalidParameterHandler = void (*)(const char16_t* expression, const char16_t* function,
                                         const char16_t* file, uint32_t line, uintptr_t reserved);

// Installs handler (nullptr: none); returns the one it replaces.
InvalidParameterHandler SetInvalidParameterHandler(InvalidParameterHandler handler);
// Reports an invalid parameter to the installed handler, if any.
void ReportInvalidParameter(const char16_t* expression, const char16_t* function, const char16_t* file,
                            uint32_t line);

}  // namespace plat
