/*
 * Turns the environment variables into hooks on the file layer and the EEPROM model. Both sources
 * advance one shared counter, so a cut number means the same place in a run repeated with the same
 * operations. The hooks also record each point, and the record is written out at normal exit for
 * ReadTrace to load in the process that plans the cuts. ArmFromEnvironment has to run before the
 * operations that are to be counted.
 */
#include "tests/powercut/harness/cut_harness.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/fs/fs.h"
#include "sim/eeprom_model.h"

namespace powercut {
namespace {

// State shared by the hooks, which take the mutex around the counters and the trace. Points are
// counted from 1, which leaves cutAt 0 free to mean no cut.
struct Armed {
  uint64_t cutAt = 0;  // 0: never
  bool torn = false;
  uint64_t bytes = 0;
  std::string tracePath;
  std::mutex mutex;
  uint64_t points = 0;       // cut points passed so far
  uint64_t lastFsPoint = 0;  // the cut point of the last file operation
  std::vector<CutPoint> trace;
};
// WriteTrace finds the state here, because a function given to atexit can take no argument.
Armed* g_armed = nullptr;

// True only if the variable is set, not empty and a decimal number to its last character.
bool Number(const char* name, uint64_t& out) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return end != nullptr && *end == '\0';
}

void WriteTrace() {
  Armed& a = *g_armed;
  std::lock_guard lock(a.mutex);
  if (a.tracePath.empty()) return;
  FILE* f = std::fopen(a.tracePath.c_str(), "w");
  if (!f) return;
  for (const CutPoint& p : a.trace)
    std::fprintf(f, "%c %llu\n", p.kind, static_cast<unsigned long long>(p.size));
  std::fclose(f);
}

}  // namespace

bool ArmFromEnvironment() {
  auto* a = new Armed();  // lives as long as the process
  uint64_t lose = 0;
  const bool at = Number("ULMIX_CUT_AT", a->cutAt);
  a->torn = Number("ULMIX_CUT_BYTES", a->bytes);
  const bool losing = Number("ULMIX_CUT_LOSE_UNFLUSHED", lose) && lose != 0;
  if (const char* t = std::getenv("ULMIX_CUT_TRACE")) a->tracePath = t;
  // A byte count or the lose-unflushed flag alone arms nothing: it takes a cut point or a trace
  // file.
  if (!at && a->tracePath.empty()) {
    delete a;
    return false;
  }
  g_armed = a;
  // The cut models durability itself; the work copy goes after the run.
  plat::fs::SkipHostSyncs(true);
  if (losing) plat::fs::KeepFlushedShadows(true);
  // Counts a file operation before it happens and makes an untorn cut there. A torn cut is left to
  // the next hook, which knows the write's size. PowerCut is called after the lock is released.
  plat::fs::SetWriteHook([a](uint64_t, plat::WStringView) {
    uint64_t point;
    {
      std::lock_guard lock(a->mutex);
      point = ++a->points;
      a->lastFsPoint = point;
      a->trace.push_back({'f', 0});
    }
    if (point == a->cutAt && !a->torn) plat::fs::PowerCut();
  });
  // A data write has already been counted by the hook above, so this one counts nothing and only
  // turns that last trace entry from f into w with its size. With the cut at this point and 4
  // bytes asked for, a 10-byte write returns 4; other writes return their full size.
  plat::fs::SetTornWriteHook([a](uint64_t, plat::WStringView, uint64_t size) {
    std::lock_guard lock(a->mutex);
    a->trace.back() = {'w', size};
    return a->lastFsPoint == a->cutAt && a->torn ? a->bytes : size;
  });
  sim::EepromModel::SetPageWriteCut(
      [a](uint64_t, size_t length) -> size_t {
        std::lock_guard lock(a->mutex);
        const uint64_t point = ++a->points;
        a->trace.push_back({'e', length});
        // An untorn cut lets 0 bytes of the page through, which puts it before the write.
        return point == a->cutAt ? size_t(a->torn ? a->bytes : 0) : length;
      },
      [] { plat::fs::PowerCut(); });
  std::atexit(WriteTrace);
  return true;
}

// A file that cannot be opened gives an empty list, the same as a run that passed no cut points.
// Reading stops at the first line that does not fit the format.
std::vector<CutPoint> ReadTrace(const std::string& path) {
  std::vector<CutPoint> out;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char kind = 0;
  unsigned long long size = 0;
  while (std::fscanf(f, " %c %llu", &kind, &size) == 2) out.push_back({kind, size});
  std::fclose(f);
  return out;
}

}  // namespace powercut
