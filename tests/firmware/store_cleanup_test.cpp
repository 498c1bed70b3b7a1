// The store clean-up tasks: a marked record is removed a few per turn, never
// while a recording keeps the store open, and not at all on a product
// without the data logger or with the delete-all setting.
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/store_layout.h"
#include "firmware/sensor_tasks.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

class StoreCleanupTest : public FirmwareTest {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    PowerOn();
    ASSERT_EQ(DL_OpenStores(), RC_OK);
    ASSERT_TRUE(pcDataLogger);
    for (uint32_t i = 0; i < 2; ++i) {
      sDL_RECORD_PLAN plan;
      plan.seed = i;
      uint32_t slot = 0;
      ASSERT_EQ(DL_WriteRecord(*pcDataLogger, plan, &slot), RC_OK);
      clock_.Advance(1500);
    }
    ASSERT_EQ(DL_MarkRecord(*pcDataLogger, 0), RC_OK);
    g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
    g_bDELETE_ALL_FILES_DATALOGGER = false;
  }
  void TearDown() override {
    g_abFctnalityAvailable[kFctDataLoggerActivated] = false;
    FirmwareTest::TearDown();
  }
  static uint32_t FirstState() { return pcDataLogger->Toc()->entries[0].state; }
};

TEST_F(StoreCleanupTest, AnOpenStoreWaitsForTheNextTurn) {
  pcDataLogger->Toc()->seriesOpen = true;
  ASSERT_TRUE(pcDataLogger->IsOpen());
  DataLoggerCleanupTask();
  EXPECT_EQ(FirstState(), kDL_STATE_MARKED);
  pcDataLogger->Toc()->seriesOpen = false;
  DataLoggerCleanupTask();
  EXPECT_EQ(FirstState(), kDL_STATE_FREE);
  EXPECT_EQ(pcDataLogger->Toc()->header.validRecords, 1u);
}

TEST_F(StoreCleanupTest, NothingWithoutTheDataLoggerOrWithDeleteAll) {
  g_abFctnalityAvailable[kFctDataLoggerActivated] = false;
  DataLoggerCleanupTask();
  EXPECT_EQ(FirstState(), kDL_STATE_MARKED);
  g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
  g_bDELETE_ALL_FILES_DATALOGGER = true;
  DataLoggerCleanupTask();
  EXPECT_EQ(FirstState(), kDL_STATE_MARKED);
  // The demodulation-wave store's task leaves the data logger alone.
  g_bDELETE_ALL_FILES_DATALOGGER = false;
  DemodWaveCleanupTask();
  EXPECT_EQ(FirstState(), kDL_STATE_MARKED);
}

TEST_F(StoreCleanupTest, ClosedStoresAreSkipped) {
  DL_CloseStores();
  ASSERT_EQ(pcDataLogger, nullptr);
  DataLoggerCleanupTask();  // no store yet: nothing to do, no crash
  DemodWaveCleanupTask();
}

}  // namespace
