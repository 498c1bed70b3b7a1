// Kills a program at its n-th change of a file, seen from outside: the
// program runs under ptrace and every system call that changes a file
// beneath a given folder (a write, a flush, a truncation, a rename or an
// unlink) is a kill point. The program is killed with SIGKILL as it enters
// the n-th one, so everything before reached the kernel and nothing of that
// call did. This needs no hook inside the program's libraries: it is how a
// crash of the process at any moment is tried against a store that keeps
// its own journal (SQLite).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace powercut {

struct TracedRun {
  bool killed = false;
  int exitCode = -1;        // when not killed
  uint64_t killPoints = 0;  // file changes seen (up to the kill)
};

// Runs program with args (killAt 0: to its end, counting). nullopt when the
// host does not let the process be traced (or not on this architecture).
std::optional<TracedRun> RunKilledAtFileChange(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const std::filesystem::path& under, uint64_t killAt);

}  // namespace powercut
