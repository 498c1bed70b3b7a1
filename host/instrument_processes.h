// The power switch's hold on the instrument's processes. The switch is the
// child subreaper of everything it starts, so a process whose parent ended
// (the firmware when the shell was killed) becomes its child instead of
// running on elsewhere, and every process of the instrument is one of its
// descendants. Only descendants are ever signalled, each through a pidfd
// opened before it was confirmed to be one: never a pid read from a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Makes this process the subreaper of what it starts. False where the
// kernel has none.
bool BecomeSubreaper();

// The text every started program inherits in ULMIX_POWER_SWITCH: this
// process's pid and start time (see platform/kernel/lifetime.h).
std::string PowerSwitchIdentity();

struct InstrumentProcess {
  int32_t pid = 0;
  uint64_t startTime = 0;
  std::string name;  // the program file's name: "FirmwareMain.exe"
  int pidfd = -1;    // owned by whoever holds the list
};

// "NAME (pid N)", as the boot report lists ended processes.
std::string Describe(const InstrumentProcess& p);
void CloseAll(std::vector<InstrumentProcess>& processes);

// The live descendants of this process (ended ones not collected yet left
// out), each with a pidfd.
std::vector<InstrumentProcess> LiveDescendants();

// The live processes, on this host, that a power switch of the identity
// given ("PID START") started: those whose environment names it. For a
// device root whose run has ended while its processes did not.
std::vector<InstrumentProcess> ProcessesOfPowerSwitch(const std::string& identity);

enum class EndHow { Kill, PullBattery };
// Ends every process in the list and what they start meanwhile (the list
// is looked at again until nothing new appears), and waits until they are
// gone, bounded by waitMs of host time. PullBattery stops them all first
// and then kills them, so that none sees another end. Returns "NAME (pid
// N)" of each process ended; closes the pidfds.
std::vector<std::string> EndProcesses(const std::function<std::vector<InstrumentProcess>()>& find, EndHow how,
                                      uint32_t waitMs);

// Kills (SIGKILL) the descendant running the program named (its file name),
// or with "" the first descendant that is not the shell (the firmware the
// shell started), and waits (bounded) until it has ended. Returns "NAME
// (pid N)" of it, "" when none runs.
std::string KillOneProgram(const std::string& program);

// Collects the children that were handed to this process (ended orphans of
// the instrument), except the one with pid keep (the shell, which its
// Process collects).
void CollectAdoptedChildren(int32_t keep);

}  // namespace host
