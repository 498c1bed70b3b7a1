// Processes: started with an instrument program path and a command line,
// waited for, exit code read. Programs live in the device's file system: the
// path "\Windows\FirmwareMain.exe" names the host executable
// DEVICE_ROOT/fs/Windows/FirmwareMain.exe (looked up case-insensitively).
// Started with posix_spawn (fork would copy a large parent's page tables).
// The child inherits the environment, so it shares the device root.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/text/text.h"

namespace plat {

// A change to the environment one child starts with: the variable set to
// the value, or, without a value, absent.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

class Process {
 public:
  // Starts the program. The command line is passed as one argument (argv[1]),
  // exactly as given, like the instrument passes its command-line text.
  // The child's environment is this process's with the changes applied; this
  // process's own environment is left as it is (setenv around a start would
  // race with getenv on every other thread).
  // Returns nullptr and sets the last error when the program cannot start.
  static std::unique_ptr<Process> Start(WStringView programPath, WStringView commandLine,
                                        std::span<const EnvironmentChange> environment = {});
  ~Process();  // releases the handle; does not kill the process
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Wait(uint32_t timeoutMs = UINT32_MAX);  // false on time-out
  bool HasEnded();
  // Exit code once ended (a process killed by a signal reports 128 + signal).
  uint32_t ExitCode();
  int HostPid() const;

 private:
  Process();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The instrument path of the running program ("\Windows\UlmixShell.exe"),
// found by mapping the host executable back into the device root; for a
// program outside the device root (tests, tools) "\Windows\" + its file name,
// so that the application directory is always the device's "\Windows\".
WString GetModuleFileName();

// The command line passed by Process::Start (argv[1]) or the empty text.
// Programs call SetCommandLine(argc, argv) first thing in main.
void SetCommandLine(int argc, char** argv);
WString GetCommandLine();

}  // namespace plat
