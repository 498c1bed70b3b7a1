// The entry of UlmixShell and its power-off.
#pragma once

// 2 in application mode Shell, 0 otherwise.
int ShellMain(void* instance);
// The libraries' start as the shell's entry does it: the CPU-module bus,
// the EEPROM's device configuration, the product's parameters (and the
// run's override file), the logs.
void SHELL_InitLibraries();
// Asks for the power-off at the end of ShellMain (any thread).
void RequestPowerOff();
// "LC_ENA" high, 100 ms, then the power-off key pressed and released silently.
void SHELL_PowerOff();
// The parameter file applied after the product's own ones, for settings of
// one run of the virtual instrument (e.g. the text console).
constexpr const char16_t* kSHELL_PARAMETER_OVERRIDE_FILE = u"\\Windows\\ParamOverride.ini";
