// Tidying the file stores after the firmware, against the virtual
// instrument: the battery threshold, stores with and without marked records,
// the progress values the shutdown screen shows and the 400 ms holds.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/global_parameters.h"
#include "datalogger/record_writer.h"
#include "hwdriver/hwd_init.h"
#include "shell/boot.h"
#include "shell/post.h"
#include "tests/shell/instrument_fixture.h"

namespace {

class CleanUpTest : public InstrumentShellTest {
 protected:
  void SetUp() override {
    InstrumentShellTest::SetUp();
    if (HasFatalFailure()) return;
    PowerOn();
    ASSERT_EQ(HWD_Init(), RC_OK);
    g_bAUDIO_DEMODULATION = false;
    g_lCleanupStore = 0;
    g_lCleanupCount = 0;
    g_ulSelfTestItemPercent = 0;
  }
  // Writes `records` single records into the store and marks `marked` of them.
  static void Fill(CStoreData* store, uint32_t records, uint32_t marked) {
    ASSERT_NE(store, nullptr);
    for (uint32_t i = 0; i < records; ++i) {
      uint32_t slot = 0;
      sDL_RECORD_PLAN plan;
      plan.seed = i;
      ASSERT_EQ(DL_WriteRecord(*store, plan, &slot), RC_OK);
      if (i < marked) ASSERT_EQ(DL_MarkRecord(*store, slot), RC_OK);
    }
    ASSERT_EQ(store->SaveToc(), RC_OK);
  }
  // The 400 ms holds in a stretch of slept time. The drivers wait a few
  // milliseconds of their own (sensor conversion, checksum save to the
  // EEPROM), far less than one hold.
  static uint64_t Holds(uint64_t sleptMs) {
    EXPECT_LT(sleptMs % 400, 100u) << sleptMs << " ms slept";
    return sleptMs / 400;
  }
  static uint32_t ValidRecords(CStoreData* store) {
    std::lock_guard guard(store->Lock());
    return store->Toc() ? store->Toc()->header.validRecords.Get() : 0;
  }
  // Battery state as the clean-up reads it; loading the curve resets the filters.
  void OnBattery(int percent) {
    Set("Charger.Connected", "0");
    Set("Battery.Voltage", VoltsFor(percent));
    UseSimpleBatteryCurve();
  }
};

TEST_F(CleanUpTest, TidiesOnlyAboveThirtyPercentOrOnExternalPower) {
  // Levels of the capacity model: 40 % is the first one above the limit.
  const struct {
    const char* what;
    bool charger;
    int percent;
    bool adcFails;
    bool tidies;
  } cases[] = {
      {"30 % on battery", false, 30, false, false},
      {"40 % on battery", false, 40, false, true},
      {"5 % on external power", true, 5, false, true},
      {"battery unreadable", false, 40, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DL_OpenStores(), RC_OK);
    Fill(pcScreenShots, 1, 1);
    ASSERT_EQ(DL_CloseStores(), RC_OK);
    OnBattery(c.percent);
    Set("Charger.Connected", c.charger ? "1" : "0");
    Set("Faults.AdcFail", c.adcFails ? "8" : "");
    g_lCleanupStore = 0;
    const uint64_t sleptBefore = clock_.TotalSlept();
    BOOT_CleanUpStores();
    EXPECT_EQ(g_lCleanupStore, c.tidies ? 1 : 0);
    EXPECT_EQ(Holds(clock_.TotalSlept() - sleptBefore), c.tidies ? 1u : 0u);
    Set("Faults.AdcFail", "");
    ASSERT_EQ(DL_OpenStores(), RC_OK);
    {
      // Released before the close: the lock belongs to the store it deletes.
      std::lock_guard guard(pcScreenShots->Lock());
      ASSERT_NE(pcScreenShots->Toc(), nullptr);
      EXPECT_EQ(pcScreenShots->Toc()->header.marked.Get(), c.tidies ? 0u : 1u);
    }
    ASSERT_EQ(DL_CloseStores(), RC_OK);
  }
}

TEST_F(CleanUpTest, OnlyStoresWithMarkedRecordsReportAndHold) {
  OnBattery(100);
  // Screenshots: two records, one marked. Data logger: one record, none marked.
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  Fill(pcScreenShots, 2, 1);
  Fill(pcDataLogger, 1, 0);
  ASSERT_EQ(DL_CloseStores(), RC_OK);

  const uint64_t sleptBefore = clock_.TotalSlept();
  BOOT_CleanUpStores();
  // The screenshot store's last report stays; the data logger had nothing to
  // do, so it neither reported nor held the screen.
  EXPECT_EQ(g_lCleanupStore, 1);
  EXPECT_EQ(g_lCleanupCount, 0);
  EXPECT_EQ(g_ulSelfTestItemPercent, 0u);  // reset before the data-logger store
  EXPECT_EQ(Holds(clock_.TotalSlept() - sleptBefore), 1u);
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  EXPECT_EQ(ValidRecords(pcScreenShots), 1u);
  EXPECT_EQ(ValidRecords(pcDataLogger), 1u);
  ASSERT_EQ(DL_CloseStores(), RC_OK);

  // Nothing left to delete anywhere: no report, no hold, the last value stays.
  g_lCleanupStore = 0;
  const uint64_t sleptSecond = clock_.TotalSlept();
  BOOT_CleanUpStores();
  EXPECT_EQ(g_lCleanupStore, 0);
  EXPECT_EQ(Holds(clock_.TotalSlept() - sleptSecond), 0u);
}

TEST_F(CleanUpTest, ProgressGoesFromTheCountToOneHundredAndZero) {
  OnBattery(100);
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  Fill(pcDataLogger, 3, 3);
  // The purge's reports as the clean-up callbacks get them.
  std::vector<std::pair<uint32_t, uint32_t>> reports;
  ASSERT_EQ(pcDataLogger->PurgeMarked([&](uint32_t percent, uint32_t remaining) {
    reports.emplace_back(percent, remaining);
    BOOT_CleanupProgress2(percent, remaining);
  }),
            RC_OK);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), std::make_pair(0u, 3u));
  EXPECT_EQ(reports.back(), std::make_pair(100u, 0u));
  EXPECT_EQ(g_lCleanupStore, 2);
  EXPECT_EQ(g_ulSelfTestItemPercent, 100u);
  EXPECT_EQ(g_lCleanupCount, 0);
  EXPECT_EQ(ValidRecords(pcDataLogger), 0u);
  ASSERT_EQ(DL_CloseStores(), RC_OK);

  // The same through the clean-up, with the demodulation store included:
  // each store with work holds 400 ms, and the last one's values remain.
  g_bAUDIO_DEMODULATION = true;
  ASSERT_EQ(DL_OpenStores(), RC_OK);
  Fill(pcDataLogger, 2, 2);
  Fill(pcDemodWave, 1, 1);
  ASSERT_EQ(DL_CloseStores(), RC_OK);
  const uint64_t sleptBefore = clock_.TotalSlept();
  BOOT_CleanUpStores();
  EXPECT_EQ(Holds(clock_.TotalSlept() - sleptBefore), 2u);
  EXPECT_EQ(g_lCleanupStore, 3);
  EXPECT_EQ(g_ulSelfTestItemPercent, 100u);
  EXPECT_EQ(g_lCleanupCount, 0);
}

}  // namespace
