#include "modules/record_job.h"

#include <iterator>
#include <mutex>
#include <string>

#include "common/paths.h"
#include "datalogger/record_writer.h"
#include "datalogger/stores.h"
#include "datalogger/toc.h"
#include "hwdriver/eeprom_records.h"
#include "modules/command_journal.h"
#include "modules/module_control.h"
#include "modules/module_lifecycle.h"
#include "platform/devio/module_requests.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace modules {
namespace {

const char* const kKindNames[] = {"single", "series", "compressed"};

// Without the functionality flags loaded, CheckToc alone would take valid
// TOC files on trust. A TOC saved before the last record's
// files reached the flash would then hand that record's index to the next
// record, which would overwrite it; so the EEPROM must vouch for exactly
// this TOC as well.
bool Trusted(CStoreData& store, const sDL_STORE_KIND& k) {
  if (store.CheckToc() || store.IsDamaged()) return false;
  const sDL_CHECKSUM_HOOKS hooks = k.hooks();
  uint32_t vouched = 0;
  if (!hooks.read || hooks.read(&vouched) != RC_OK) return false;
  std::lock_guard guard(store.Lock());
  return store.Toc() && vouched == DL_TocChecksum(*store.Toc());
}

// Sleeps on the end event until tick due; true when the end came first.
// An end asked for at the due instant itself comes first as well: measurement
// control's poll of the control input may fall on the same instant, and which
// of the two threads the host runs first must not decide whether the record
// is written.
bool WaitUntil(uint32_t due) {
  for (;;) {
    const int32_t left = static_cast<int32_t>(due - plat::GetTickCount());
    if (left <= 0) {
      plat::Settle();
      return RequestedEnd() != EndKind::None;
    }
    if (WaitForEnd(static_cast<uint32_t>(left))) return true;
  }
}

std::string RecordStoreName(uint32_t store) {
  return store < std::size(kDL_STORE_KINDS) ? kDL_STORE_KINDS[store].name : "";
}

void JournalRecord(CStoreData& store, const sDL_STORE_KIND& k, uint32_t slot, uint32_t kind, uint32_t due) {
  uint32_t index = 0, files = 0, measurements = 0;
  {
    std::lock_guard guard(store.Lock());
    const sTOC_ENTRY& e = store.Toc()->entries[slot];
    index = e.recordIndex.Get();
    files = e.fileCount.Get();
    measurements = e.measurements.Get();
  }
  Journal(std::string("record store=") + k.name + " index=" + std::to_string(index) +
          " slot=" + std::to_string(slot) + " kind=" + kKindNames[kind] + " files=" + std::to_string(files) +
          " measurements=" + std::to_string(measurements) + " due=" + std::to_string(due));
}

// The store of that kind when the firmware holds the stores open for its
// run (null otherwise). Its TOC in memory is then the only true one: a
// second store object on the same folder would save a TOC that knows
// nothing of the clean-up's deletions, or the clean-up one that knows
// nothing of the new records.
CStoreData* OpenStore(uint32_t store) {
  CStoreData* const open[] = {pcDataLogger, pcScreenShots, pcDemodWave};
  return store < std::size(open) ? open[store] : nullptr;
}

// A record into the store the firmware holds open: checked when it was
// opened, saved (TOC and checksum) after every record as a closed store is.
bool WriteIntoOpenStore(CStoreData& store, const sDL_STORE_KIND& k, const sDL_RECORD_PLAN& plan,
                        uint32_t kind, uint32_t due) {
  if (store.IsDamaged()) {
    Journal(std::string("records: ") + k.name + " untrusted, none written");
    return false;
  }
  uint32_t slot = 0;
  if (const eReturnCode rc = DL_WriteRecord(store, plan, &slot); rc != RC_OK) {
    Journal(std::string("record failed store=") + k.name + " rc=" + std::to_string(rc));
    // A rolled-back record leaves the TOC dirty and its checksum withdrawn:
    // saving vouches for it again. One refused before any change is left.
    bool changed = false;
    {
      std::lock_guard guard(store.Lock());
      changed = store.Toc() && store.Toc()->dirty;
    }
    if (changed) store.SaveToc();
    return false;
  }
  JournalRecord(store, k, slot, kind, due);
  if (const eReturnCode rc = store.SaveToc(); rc != RC_OK)
    Journal(std::string("record TOC not saved store=") + k.name + " rc=" + std::to_string(rc));
  return true;
}

// Writes the n-th record of this start (1 for the first), due at tick due:
// opens the store, checks it, writes, journals the record once the writer
// returned success, and closes the store (saving the TOC and its checksum).
// False when nothing more should be written this start (the store cannot be
// trusted, or the write failed).
bool WriteOneRecord(const modreq::RecordsReply& r, uint32_t n, uint32_t due) {
  if (r.store >= std::size(kDL_STORE_KINDS)) return false;
  const sDL_STORE_KIND& k = kDL_STORE_KINDS[r.store];
  const uint32_t kind = r.kind == modreq::kRecordKindMixed ? (n - 1) % 3 : r.kind;
  if (kind >= std::size(kKindNames)) return false;
  sDL_RECORD_PLAN plan;
  plan.series = kind != modreq::kRecordKindSingle;
  plan.measurements = plan.series ? (r.measurements ? r.measurements : 1) : 1;
  plan.compressed = kind == modreq::kRecordKindCompressed;
  plan.bytesPerFile = r.bytes ? r.bytes : 1;
  plan.seed = StartNumber() * 65536u + n;

  if (CStoreData* shared = OpenStore(r.store)) return WriteIntoOpenStore(*shared, k, plan, kind, due);

  char16_t root[260] = {};
  COMMON_GetInternalRootPath(root, 260);
  plat::AppendBounded(root, 260, k.dir);
  if (!plat::fs::IsDirectory(root)) plat::fs::CreateDirectories(root);
  CStoreData store(root, k.extension, k.hooks());
  if (!Trusted(store, k)) {
    // Left exactly as found: closing would save and vouch for a TOC nobody checked.
    store.Discard();
    Journal(std::string("records: ") + k.name + " untrusted, none written");
    return false;
  }
  uint32_t slot = 0;
  if (const eReturnCode rc = DL_WriteRecord(store, plan, &slot); rc != RC_OK) {
    Journal(std::string("record failed store=") + k.name + " rc=" + std::to_string(rc));
    bool changed = false;
    {
      std::lock_guard guard(store.Lock());
      changed = store.Toc() && store.Toc()->dirty;
    }
    // A rolled-back record leaves the TOC dirty and its checksum withdrawn:
    // saving vouches for it again. One refused before any change (a full
    // store) is left as found: with the functionality flags not loaded the
    // store never learnt its checksum, and a clean close would clear it.
    if (changed)
      store.Close();
    else
      store.Discard();
    return false;
  }
  // Complete from here on: its files are on the flash, and a rebuild finds
  // it even if the TOC below is never saved.
  JournalRecord(store, k, slot, kind, due);
  if (const eReturnCode rc = store.Close(); rc != RC_OK)
    Journal(std::string("record TOC not saved store=") + k.name + " rc=" + std::to_string(rc));
  return true;
}

}  // namespace

void RunMeasurementRoutine() {
  modreq::RecordsReply r;
  ReadRecords(&r);
  if (r.everyMs == 0) {
    while (!WaitForEnd(UINT32_MAX)) {
    }
    return;
  }
  Journal("recording " + RecordStoreName(r.store) + " every " + std::to_string(r.everyMs) + " ms");
  const uint32_t started = plat::GetTickCount();
  for (uint32_t n = 1; r.maxPerStart == 0 || n <= r.maxPerStart; ++n) {
    // Absolute due times: the time a write takes does not shift the next one.
    const uint32_t due = started + n * r.everyMs;
    if (WaitUntil(due)) return;
    if (!WriteOneRecord(r, n, due)) break;
  }
  while (!WaitForEnd(UINT32_MAX)) {
  }
}

}  // namespace modules
