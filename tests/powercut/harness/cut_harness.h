// Power cuts for test programs, armed from the environment of a helper
// process that the cut test starts once per cut point:
//   ULMIX_CUT_AT=k             the power goes at the k-th cut point: a
//                              write-type file operation or an EEPROM page
//                              write, counted together from the start;
//   ULMIX_CUT_BYTES=b          ... inside that write, after b of its bytes
//                              (a torn file write, a partly written page);
//                              without it, before the operation;
//   ULMIX_CUT_LOSE_UNFLUSHED=1 ... and every file write since that file's
//                              last flush is lost (the page cache);
//   ULMIX_CUT_TRACE=FILE       at a normal exit, FILE lists every cut point
//                              the run passed, one "kind size" line each
//                              (kind f: file operation without data, w: file
//                              data write, e: EEPROM page write).
// Armed, the process leaves out the host's own syncs: the cut models what
// reached the flash itself, and the work copy is thrown away after the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace powercut {

// False when nothing is armed (no variable set).
bool ArmFromEnvironment();

struct CutPoint {
  char kind = 'f';
  uint64_t size = 0;
};
std::vector<CutPoint> ReadTrace(const std::string& path);

}  // namespace powercut
