// A purge whose TOC marks more than any store can hold stops after a bounded
// number of deletions instead of keeping the power-off busy for days.
#include <gtest/gtest.h>

#include "datalogger/toc.h"
#include "store_fixture.h"

namespace {

TEST_F(StoreTest, PurgeOfAHugeMarkedSeriesIsBoundedPerCall) {
  auto store = OpenChecked();
  WriteSeries(*store, 3, {}, {});
  WriteSingles(*store, 1);
  ASSERT_EQ(DL_MarkRecord(*store, 0), RC_OK);
  // A consistent TOC (saved with its checksum) that claims a series of four
  // billion measurements.
  sDL_STORE& s = *store->Toc();
  s.entries[0].measurements = 4000000000u;
  s.entries[0].highest = 4000000000u;
  s.header.marked = 4000000000u;
  s.dirty = true;
  ASSERT_EQ(store->SaveToc(), RC_OK);
  ASSERT_TRUE(eeprom_.Valid());

  const uint32_t before = clock_->TickCount();
  uint32_t lastRemaining = 0;
  store->PurgeMarked([&](uint32_t, uint32_t n) { lastRemaining = n; });
  // Each deletion waits 10 ms of instrument time: one purge's share only.
  EXPECT_LE(clock_->TickCount() - before, kDL_PURGE_DELETIONS_PER_CALL * 10u + 1000u);
  EXPECT_EQ(s.header.marked, 4000000000u - kDL_PURGE_DELETIONS_PER_CALL);
  EXPECT_EQ(lastRemaining, s.header.marked);
  EXPECT_EQ(s.entries[0].state, kDL_STATE_MARKED);  // left for the next purge
  EXPECT_EQ(s.entries[1].state, kDL_STATE_VALID);   // the other record is untouched
}

}  // namespace
