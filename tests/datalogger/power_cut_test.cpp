// Power cuts: a helper process writes records, rebuilds or purges and is cut
// off before its k-th write, for every k. On the next start the store must
// be trusted and consistent, or untrusted; after the rebuild every record
// that was valid before is there with its counts.
#include <sys/wait.h>

#include <cstdio>
#include <map>

#include "datalogger/file_names.h"
#include "datalogger/stores.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"
#include "store_fixture.h"

namespace {

namespace fsys = std::filesystem;

// Record index -> measurements of the valid records.
using Records = std::map<uint32_t, uint32_t>;

Records ValidRecords(const sDL_STORE& s) {
  Records r;
  for (uint32_t slot = 0; slot < s.header.usedSlots; ++slot)
    if (s.entries[slot].state == kDL_STATE_VALID)
      r[s.entries[slot].recordIndex] = s.entries[slot].measurements;
  return r;
}

// A trusted TOC must describe the flash: every counted main file exists and
// the header agrees with its entries.
void ExpectConsistent(const sDL_STORE& s, const std::string& where) {
  uint32_t valid = 0, measurements = 0;
  for (uint32_t slot = 0; slot < s.header.usedSlots; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state != kDL_STATE_VALID) continue;
    ++valid;
    measurements += e.measurements;
    // Count the record's main files on the flash (a series cut off while
    // recording has no index yet): the entry must count exactly those.
    char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
    uint32_t present = 0;
    for (uint32_t m = e.series ? 0 : 1; m <= (e.series ? e.highest.Get() : 1u); ++m) {
      ASSERT_EQ(DL_BuildFileName(s, e.recordIndex, m, e.series, dir, name), RC_OK);
      present += plat::fs::Exists(name) ? 1 : 0;
    }
    EXPECT_EQ(present, e.fileCount) << where << ": record " << e.recordIndex;
  }
  EXPECT_EQ(s.header.validRecords, valid) << where;
  EXPECT_EQ(s.header.measurements, measurements) << where;
}

class PowerCutTest : public StoreTest {
 protected:
  void AttachInstrument() {
    std::string error;
    inst_ = sim::Instrument::Create(plat::DeviceRoot(), &error);
    ASSERT_TRUE(inst_) << error;
    plat::devio::SetBackend(inst_);
    ASSERT_EQ(I2C_Init(2), RC_OK);
  }
  void DetachInstrument() {
    I2C_DeInit(2);
    plat::devio::SetBackend(nullptr);
    inst_.reset();
  }
  void TearDown() override {
    DetachInstrument();
    std::error_code ec;
    fsys::remove_all(baseline_, ec);
    fsys::remove_all(work_, ec);
    StoreTest::TearDown();
  }

  // A store with four single records, a series of three and one record
  // marked for deletion, trusted by the EEPROM checksum.
  void MakeBaseline() {
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root_, true, &error)) << error;
    AttachInstrument();
    g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
    {
      CStoreData store(kRoot, u"dat", DL_DataLoggerChecksumHooks());
      WriteSingles(store, 4);
      WriteSeries(store, 3, {}, {1});
      ASSERT_EQ(DL_MarkRecord(store, 1), RC_OK);
      before_ = ValidRecords(*store.Toc());
      ASSERT_EQ(store.Close(), RC_OK);
    }
    DetachInstrument();
    baseline_ = root_.string() + "-baseline";
    work_ = root_.string() + "-work";
    fsys::remove_all(baseline_);
    fsys::copy(root_, baseline_, fsys::copy_options::recursive);
  }

  // Runs the helper on a fresh copy of the baseline; returns its exit code
  // and, when it ran to the end, the number of writes it made.
  int RunHelper(const char* op, uint64_t cutAt, uint64_t* writes) {
    fsys::remove_all(work_);
    fsys::copy(baseline_, work_, fsys::copy_options::recursive);
    std::string cmd = "ULMIX_FS_CUT_AFTER_WRITES=" + std::to_string(cutAt) +
                      " '" ULMIX_STORE_CUT_HELPER "' '" + work_.string() + "' " + op;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    unsigned long long n = 0;
    if (std::fscanf(p, "%llu", &n) == 1 && writes) *writes = n;
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void CheckAfterCut(const std::string& where, bool purge) {
    plat::SetDeviceRoot(work_);
    AttachInstrument();
    g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
    {
      CStoreData store(kRoot, u"dat", DL_DataLoggerChecksumHooks());
      if (!store.NeedsRebuild()) {
        ExpectConsistent(*store.Toc(), where + " (trusted)");
      } else {
        ++untrusted_;
        store.Reorganize({});
        EXPECT_FALSE(store.NeedsRebuild()) << where;
        ExpectConsistent(*store.Toc(), where + " (rebuilt)");
      }
      const Records after = ValidRecords(*store.Toc());
      for (const auto& [index, measurements] : before_) {
        const auto it = after.find(index);
        ASSERT_NE(it, after.end()) << where << ": record " << index << " lost";
        EXPECT_EQ(it->second, measurements) << where << ": record " << index;
      }
      // The marked record may be gone (purge) or back (rebuild), never half.
      if (!purge) EXPECT_LE(after.size(), before_.size() + 4) << where;
    }
    DetachInstrument();
    plat::SetDeviceRoot(root_);
  }

  fsys::path baseline_, work_;
  std::shared_ptr<sim::Instrument> inst_;
  Records before_;
  int untrusted_ = 0;
};

}  // namespace

TEST_F(PowerCutTest, EveryCutLeavesATrustedOrRebuildableStore) {
  MakeBaseline();
  for (const char* op : {"write", "rebuild", "purge"}) {
    uint64_t writes = 0;
    ASSERT_EQ(RunHelper(op, 0, &writes), 0) << op;
    ASSERT_GT(writes, 0u) << op;
    RecordProperty(std::string(op) + "_writes", static_cast<int>(writes));
    untrusted_ = 0;
    for (uint64_t k = 1; k <= writes; ++k) {
      const std::string where = std::string(op) + " cut before write " + std::to_string(k);
      ASSERT_EQ(RunHelper(op, k, nullptr), 137) << where;
      CheckAfterCut(where, std::string(op) == "purge");
      if (HasFatalFailure()) return;
    }
    // Cuts in the middle of the work must have been detected.
    EXPECT_GT(untrusted_, 0) << op;
  }
}
