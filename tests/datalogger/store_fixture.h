// A fresh device root per test with a "\NAND Flash\" volume, the virtual
// clock (the stores' 5 and 10 ms waits cost nothing), default parameters,
// and an in-memory stand-in for a store checksum record of the EEPROM that
// behaves like the real one (value plus complement; {0, 0} reads invalid).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/store_data.h"
#include "datalogger/toc.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "tests/support/temp_device_root.h"

// Gives store tests a repeatable device: SetUp rebuilds the volume, parameters, function flags and
// clock before each test, and the helpers open a checked store and fill it with records. The store
// reaches the checksum record through callbacks bound to eeprom_, which belongs to the fixture and
// so carries a checksum from one store to the next within a test. A store must be gone before the
// fixture is, as its callbacks point into it.
struct FakeChecksumRecord {
  uint32_t value = 0, check = 0;
  int writes = 0, reads = 0, clears = 0;
  std::vector<uint32_t> written;

  // The callbacks are listed in the order write, read, clear and capture this, so the record must
  // stay at its address while a store holds them.
  sDL_CHECKSUM_HOOKS Hooks() {
    return {[this](uint32_t v) {
              ++writes;
              written.push_back(v);
              value = v;
              // Zero gets check 0 instead of its complement, so writing 0 leaves the record as
              // invalid as a clear does. A value of 5 gets 0xFFFFFFFA, whose complement is 5
              // again.
              check = v ? ~v : 0;
              return RC_OK;
            },
            [this](uint32_t* v) {
              ++reads;
              if (value != ~check) {
                *v = 0;
                return RC_CHECKSUM;
              }
              *v = value;
              return RC_OK;
            },
            [this] {
              ++clears;
              value = check = 0;
              return RC_OK;
            }};
  }
  bool Valid() const { return value == ~check; }
};

class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char16_t* kRoot = u"\\NAND Flash\\DataLogger\\";

  void SetUp() override {
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
    ASSERT_TRUE(plat::fs::CreateDirectories(kRoot));
    COMMON_RestoreParameterDefaults();
    // The flags are globals that outlive a test, and OpenChecked sets one of them.
    for (bool& f : g_abFctnalityAvailable) f = false;
    clock_ = std::make_unique<plat::VirtualClock>(1000);
    clock_->SetLocalTime(plat::SystemTime{2024, 3, 4, 14, 10, 0, 0, 0});
    scoped_ = std::make_unique<plat::ScopedClock>(*clock_);
  }
  void TearDown() override {
    scoped_.reset();
    plat::fs::SetWriteHook(nullptr);
  }

  // The data-logger store guarded by the EEPROM checksum (as on a device
  // with the data logger activated).
  std::unique_ptr<CStoreData> OpenChecked() {
    // Set before the constructor runs, so the store finds the function active from the start.
    g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
    return std::make_unique<CStoreData>(kRoot, u"dat", eeprom_.Hooks());
  }

  // Sizes and seeds differ by record: n = 3 writes 300, 301 and 302 bytes with seeds 0, 1 and 2. A
  // second call starts again at seed 0.
  void WriteSingles(CStoreData& store, int n, uint32_t bytes = 300) {
    for (int i = 0; i < n; ++i) {
      sDL_RECORD_PLAN plan;
      plan.bytesPerFile = bytes + static_cast<uint32_t>(i);
      plan.seed = static_cast<uint32_t>(i);
      ASSERT_EQ(DL_WriteRecord(store, plan), RC_OK);
      clock_->Advance(1500);  // distinct creation times
    }
  }
  // Writes one record for the whole series; 4 measurements with nothing missing take five files.
  void WriteSeries(CStoreData& store, uint32_t measurements, std::vector<uint32_t> missing = {},
                   std::vector<uint32_t> types = {}) {
    sDL_RECORD_PLAN plan;
    plan.series = true;
    plan.measurements = measurements;
    plan.missing = std::move(missing);
    plan.typeFiles = std::move(types);
    plan.compressed = true;
    plan.bytesPerFile = 1000;
    ASSERT_EQ(DL_WriteRecord(store, plan), RC_OK);
    clock_->Advance(1500);
  }

  static std::string Path(const std::u16string& instrumentPath) {
    std::filesystem::path host;
    plat::fs::ToHostPath(instrumentPath, host);
    return host.string();
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-store"};
  // Initialised from device_, so it must stay declared after it.
  const std::filesystem::path root_ = device_.Path();
  FakeChecksumRecord eeprom_;
  std::unique_ptr<plat::VirtualClock> clock_;
  std::unique_ptr<plat::ScopedClock> scoped_;
};

// The TOC header as numbers, for compact comparisons.
struct TocCounts {
  uint32_t measurements, files, marked, valid, used;
  bool operator==(const TocCounts&) const = default;
};
inline TocCounts CountsOf(const sDL_STORE& s) {
  return {s.header.measurements, s.header.files, s.header.marked, s.header.validRecords, s.header.usedSlots};
}
inline std::ostream& operator<<(std::ostream& o, const TocCounts& c) {
  return o << "{meas=" << c.measurements << " files=" << c.files << " marked=" << c.marked
           << " valid=" << c.valid << " used=" << c.used << "}";
}
