// Lines of "\Windows\ParamOverride.ini", the file through which a scenario's
// [Parameters] reach the shell. The shell reads it with the system's INI
// reader, which cuts a value at ';' or '=' unless it is quoted, trims blanks
// at its ends and allows 255 bytes a line: each value is written so that the
// reader gives back exactly that value, or refused. The scenario reader
// checks a scenario's [Parameters] by these rules (installed before main).
#pragma once

#include <string>

namespace host {

// The global parameter a written [Parameters] key names (names are
// case-sensitive, as the system reads them); "" for none.
std::string ParameterName(const std::string& written);

// The line "NAME=VALUE" (system code page, without line end) for a UTF-8
// value; false and *reason when no line reads back as that value.
bool ParameterOverrideLine(const std::string& name, const std::string& value, std::string* line,
                           std::string* reason);

}  // namespace host
