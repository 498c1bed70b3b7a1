// Starting the measurement firmware from its start file, waiting for it and
// telling whether it asked to be started again (exit code 33).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/process/process.h"

constexpr uint32_t kFIRMWARE_RESTART_CODE = 33;

// The process information of the last start attempt; empty after a failed
// one. Resetting it releases the handles of the previous process.
struct sPROCESS_INFORMATION {
  std::unique_ptr<plat::Process> process;
  uint32_t processId = 0;
};

extern sPROCESS_INFORMATION g_sFirmwareProcess;
// The shell's main window handle (0 while there is none, as in the console
// boot); written by the window's thread, read by the boot thread.
extern std::atomic<uint32_t> g_hShellMainWindow;

// Starts programPath with commandLine (may be null) without waiting. A bare
// program name is looked up in "\Windows\", as the instrument's loader does.
bool StartProcess(const char16_t* programPath, const char16_t* commandLine);
bool StartFirmwareFromFile(const char16_t* startFilePath, const char16_t* selfTestText,
                           const char16_t* recordsText);
// The NAND start file first (unless the application mode is Application),
// then the system copy.
bool StartFirmware(const char16_t* selfTestText, const char16_t* recordsText);
// Waits for the last started process; true exactly when it ended with 33.
bool WaitFirmwareEnd();
// Cuts white space and control characters from both ends of a terminated
// text in place; returns the first kept character.
char* TrimLine(char* text);

// The program path named by a start file whose first bytes are text[0..size):
// its first line (at most 259 characters), cut of white space and control
// characters at both ends, in wide characters (programSize including the
// terminator). Empty when nothing remains.
void LAUNCHER_ProgramFromStartText(const char* text, size_t size, char16_t* program, size_t programSize);

// The command line " %lu,%s,%s" (40 characters).
void LAUNCHER_FormatCommandLine(char16_t* out, size_t size, uint32_t window, const char16_t* selfTestText,
                                const char16_t* recordsText);
