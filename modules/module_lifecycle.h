// The end of the module threads. An end is requested once (the first request
// decides its kind): by RTDBSend_QuitCmd, by the control input (quit,
// restart, the quit timer), or by a softkey of the firmware screen. The
// module threads then return; the last one to return sets the presentation
// status's checker-stop flag and wakes the system checker. A power-off end
// also posts "UlmixShutdown" to the shell's main window; a restart ends the
// process with exit code 33 once the firmware releases the modules
// (DC_Release), which the shell answers by starting the firmware again.
#pragma once

#include <cstdint>
#include <string>

namespace modules {

enum class EndKind { None, PowerOff, Restart };

void RequestEnd(EndKind kind, const std::string& reason);
EndKind RequestedEnd();
// Waits at most timeoutMs for an end request (instrument time); true once requested.
bool WaitForEnd(uint32_t timeoutMs);

// Bracket the body of every module thread procedure.
void ThreadStarted(const char* name);
void ThreadEnded(const char* name);
int RunningThreads();

// Called by DC_Release: ends the process with 33 when a restart was asked for.
void EndProcessIfRestart();
// How the process is ended (tests replace it; default std::_Exit).
using ProcessExit = void (*)(int exitCode);
void SetProcessExit(ProcessExit exitFunction);

// The firmware screen's window, woken (a posted WM_NULL) by an end request
// so that its message loop need not poll (0: none).
void SetScreenWindow(uint32_t hwnd);

// The shell's main window from the firmware's command line (0: none).
void SetShellWindow(uint32_t hwnd);
uint32_t ShellWindow();

// Back to the state before any start: no end requested, nothing attached,
// no control input applied (tests that run the modules twice in one process).
void ResetLifecycle();

}  // namespace modules
