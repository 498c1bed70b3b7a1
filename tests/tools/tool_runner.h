// Runs the `ulmix` binary in a child process and captures what it prints.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"

namespace tooltest {

struct ToolResult {
  int status = -1;  // exit status, -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

// Runs `ulmix ARGS...` with ULMIX_ROOT unset, so every test names its root.
ToolResult RunTool(const std::vector<std::string>& args);

// The same with the tool's memory bounded: an address-space limit of
// memoryMiB, or under a sanitizer (whose shadow memory takes terabytes of
// address space) its own resident-memory limit, which ends the tool with
// SIGABRT when passed. A tool that needs more ends with a signal.
ToolResult RunToolWithin(const std::vector<std::string>& args, uint64_t memoryMiB);
// Runs the tool as the last words of another command line: wrapper, then
// the tool's path and ARGS (for example unshare to give it a mount of its own).
ToolResult RunToolWrapped(const std::vector<std::string>& wrapper, const std::vector<std::string>& args);
// The wrapper under which root is a read-only bind mount of itself (a mount
// namespace of the tool's own, so nothing outside sees it), or empty when
// this machine cannot make one (no unshare, no mount privilege).
std::vector<std::string> ReadOnlyRootWrapper(const std::string& root);

// The bound the bad-input tests run the tool under.
constexpr uint64_t kToolMemoryMiB = 512;

// A fresh directory under the system's temporary directory, removed again.
using TempDir = ulmix_test::TempFolder;

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
std::vector<std::string> Lines(const std::string& text);
// Every entry below ROOT (relative name to bytes; a folder or other
// non-file entry as "<not a file>"), empty when ROOT does not exist: what
// "nothing was created, removed or changed" compares.
std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root);
// The name=value lines of TEXT (a repeated name keeps its last value).
std::map<std::string, std::string> KeyValues(const std::string& text);

}  // namespace tooltest
