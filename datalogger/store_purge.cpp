// Deleting the records marked for deletion, one deletion per pass.
#include "common/global_parameters.h"
#include "datalogger/store_data.h"
#include "datalogger/store_layout.h"
#include "datalogger/toc.h"

eReturnCode CStoreData::PurgeMarked(const PurgeProgress& progress) {
  // The purge runs when the firmware has ended; a store still in use by
  // another thread is left for the next time rather than waited for.
  if (!lock_.TryEnter()) return RC_OK;
  struct Leave {
    plat::CriticalSection& lock;
    ~Leave() { lock.Leave(); }
  } leave{lock_};
  if (!store_) return RC_OK;
  sDL_STORE& s = *store_;
  auto report = [&](uint32_t percent, uint32_t remaining) {
    if (progress) progress(percent, remaining);
  };
  const uint32_t first = s.header.marked;
  if (first == 0) return RC_OK;
  report(0, first);
  uint32_t remaining = first;
  // Each deletion waits 10 ms. A TOC whose checksum holds may still mark a
  // series with billions of measurements; deleting them one by one would keep
  // the power-off busy for days. One purge deletes at most as many as a store
  // has slots (a store full of single records still goes in one purge); what
  // is left waits for the next one.
  for (uint32_t passes = 0; passes < kDL_PURGE_DELETIONS_PER_CALL; ++passes) {
    uint32_t deleted = 0;
    if (!s.seriesOpen && s.header.usedSlots != s.header.validRecords) {
      InvalidateChecksumLocked();
      deleted = DL_DeleteMarked(s, 1);
    }
    remaining = s.header.marked;
    // A pass that deletes nothing (a count that no marked slot backs, or an
    // open series) would repeat for ever: stop, reporting what is left.
    if (deleted == 0 && remaining != 0) break;
    report(static_cast<uint32_t>((static_cast<uint64_t>(first - remaining) * 100) / first), remaining);
    if (remaining == 0) break;
  }
  report(100, remaining);
  if (g_bSAVE_TOC_ALWAYS_DATALOGGER) SaveTocLocked();
  return RC_OK;
}
