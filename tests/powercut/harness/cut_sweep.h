// The parent's side of a power-cut sweep: which cut points to try for a
// traced run, running a helper program cut at one of them, and a picture of
// the device's files to tell what an operation changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/powercut/harness/cut_harness.h"

namespace powercut {

struct Cut {
  uint64_t at = 0;  // the cut point, 1-based
  bool torn = false;
  uint64_t bytes = 0;  // with torn: bytes of the write that reach the flash
  bool loseUnflushed = false;
  std::string Describe() const;
};

// ULMIX_POWERCUT_FULL=1: every cut point at every byte count.
bool FullSweep();

// Every cut point of a traced run, each before the operation and (for data
// and page writes) torn after 1, half and all but one of its bytes, each with
// and without the loss of what was not flushed; every byte count in a full
// sweep. Outside a full sweep, sampled evenly down to cap, the last one kept.
std::vector<Cut> CutsOf(const std::vector<CutPoint>& trace, size_t cap);

// Runs "program root op" with the cut armed (cut == nullptr: uncut, its cut
// points traced into tracePath). Returns the exit code, 128 + signal when
// the program was killed.
int RunCutProgram(const std::string& program, const std::filesystem::path& root, const std::string& op,
                  const Cut* cut, const std::string& tracePath);

// The files under dir (relative path -> content, with a trailing "(read-only)"
// mark where the file is), leaving out the temporary files of atomic writes.
using FileSet = std::map<std::string, std::string>;
FileSet Snapshot(const std::filesystem::path& dir);

// Where a and b differ, one path a line ("" when they are the same); paths
// for which ignore() says true are left out.
std::string Differences(const FileSet& a, const FileSet& b, bool (*ignore)(const std::string&) = nullptr);

}  // namespace powercut
