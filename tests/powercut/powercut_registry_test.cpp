// The registry killed at every file change of its database: a helper
// process writes the self-test records of a new boot, or imports a .reg
// text, and is killed as it enters its n-th write, flush, truncation, rename
// or unlink of a file of the device root, for every n. SQLite's own journal
// is what keeps the registry whole; nothing inside it is hooked. After each
// kill the registry is opened as the next boot opens it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/device_root.h"
#include "platform/registry/registry.h"
#include "shell/selftest_records.h"
#include "tests/powercut/harness/cut_sweep.h"
#include "tests/powercut/harness/kill_tracer.h"
#include "tests/powercut/helper/registry_cut_data.h"
#include "tests/support/temp_device_root.h"

namespace {

namespace fsys = std::filesystem;

constexpr size_t kCap = 60;  // kill points per operation outside a full sweep

// Every key ("key\\" -> "") and value ("key\name" -> type and bytes) of the
// registry.
using Values = std::map<std::string, std::string>;

Values AllValues() {
  Values out;
  std::function<void(const plat::WString&)> walk = [&](const plat::WString& key) {
    out[plat::WideToUtf8(key) + "\\"] = "";
    for (const plat::reg::Value& v : plat::reg::ListValues(key))
      out[plat::WideToUtf8(key) + "\\" + plat::WideToUtf8(v.name)] = std::to_string(v.type) + ":" + v.data;
    for (const plat::WString& sub : plat::reg::ListSubkeys(key)) walk(key.empty() ? sub : key + u"\\" + sub);
  };
  walk(u"");
  return out;
}

// What differs from before_ / after_, for the failure message.
std::string Describe(const Values& v) {
  std::string out;
  for (const auto& [k, d] : v) out += k + " = " + std::to_string(d.size()) + " bytes\n";
  return out;
}

// The values the records consist of, in the order they are written.
std::vector<std::string> SelfTestWriteOrder() {
  std::vector<std::string> order{"_SelfTest\\NrOfTests"};
  for (int i = 0; i < kSELFTEST_SLOTS; ++i)
    for (const char* name : {"Name", "Step", "State", "Comment", "ErrorCode", "BlinkCode"})
      order.push_back("_SelfTest\\Test" + std::to_string(i) + "\\" + name);
  return order;
}

class RegistryKillSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = device_.Path().string() + "-baseline";
    Use(device_.Path());
    // The keys the factory provides, a few others, and the records of the
    // boot before.
    for (int i = 0; i < kSELFTEST_SLOTS; ++i)
      ASSERT_TRUE(plat::reg::CreateKey(u"_SelfTest\\Test" + plat::Utf8ToWide(std::to_string(i))));
    ASSERT_TRUE(
        plat::reg::ImportRegText("Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\r\n"
                                 "\"APPMode\"=dword:00000000\r\n\"Version\"=\"7.0.0\"\r\n"
                                 "\"Removed\"=\"soon gone\"\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\Drivers\\Old\\Sub]\r\n\"X\"=dword:00000001\r\n",
                                 nullptr));
    const sSELFTEST_TABLE old = powercut::SelfTestTable(false);
    ASSERT_EQ(SELFTEST_WriteRecords(&old), RC_OK);
    before_ = AllValues();
    // Copied with its write-ahead log: nothing writes meanwhile.
    fsys::copy(device_.Path(), baseline_, fsys::copy_options::recursive);
  }
  void TearDown() override {
    plat::SetDeviceRoot(device_.Path());
    plat::reg::SetDatabasePath({});
    std::error_code ec;
    fsys::remove_all(baseline_, ec);
    for (const fsys::path& p : used_) fsys::remove_all(p, ec);
  }

  // Makes root the device root whose registry the process uses.
  void Use(const fsys::path& root) {
    plat::SetDeviceRoot(root);
    plat::reg::SetDatabasePath(root / "registry.sqlite3");
  }
  // A fresh copy of the baseline under a name of its own: the process keeps
  // its connection to the last database it used until it uses another.
  fsys::path FreshCopy() {
    const fsys::path p = device_.Path().string() + "-run" + std::to_string(used_.size());
    fsys::remove_all(p);
    fsys::copy(baseline_, p, fsys::copy_options::recursive);
    used_.push_back(p);
    return p;
  }
  void Drop(const fsys::path& p) {
    Use(baseline_ / "unused");
    std::error_code ec;
    fsys::remove_all(p, ec);
  }

  std::optional<powercut::TracedRun> Run(const fsys::path& root, const std::string& op, uint64_t killAt) {
    return powercut::RunKilledAtFileChange(ULMIX_POWERCUT_REGISTRY_HELPER, {root.string(), op}, root, killAt);
  }

  // Kills op at each of its kill points (sampled down to kCap outside a full
  // sweep); check judges the registry found after the kill, in the root
  // given, before the next boot touches it.
  void Sweep(const std::string& label, const std::string& op,
             const std::function<void(const Values&, const std::string&)>& check) {
    const fsys::path uncut = FreshCopy();
    const auto run = Run(uncut, op, 0);
    if (!run) GTEST_SKIP() << "this host does not let a test trace its helper process";
    ASSERT_FALSE(run->killed);
    ASSERT_EQ(run->exitCode, 0) << op;
    ASSERT_GT(run->killPoints, 2u) << op << ": the helper changed no file";
    Use(uncut);
    after_ = AllValues();
    Drop(uncut);
    ASSERT_NE(after_, before_);
    std::vector<uint64_t> points;
    const uint64_t n = run->killPoints;
    const bool full = powercut::FullSweep();
    const uint64_t tries = full || n <= kCap ? n : kCap;
    for (uint64_t k = 0; k < tries; ++k) points.push_back(1 + k * n / tries);
    points.back() = n;
    for (uint64_t point : points) {
      const std::string where =
          op + " killed at file change " + std::to_string(point) + " of " + std::to_string(n);
      const fsys::path root = FreshCopy();
      const auto killed = Run(root, op, point);
      ASSERT_TRUE(killed && killed->killed) << where;
      Use(root);
      check(AllValues(), where);
      Drop(root);
      if (HasFailure()) return;
    }
    std::printf("%s: %zu kill points (of %llu), nothing lost\n", label.c_str(), points.size(),
                static_cast<unsigned long long>(n));
    RecordProperty(op + "_kill_points", int(points.size()));
  }

  ulmix_test::TempDeviceRoot device_{"ulmix-pcreg"};
  fsys::path baseline_;
  std::vector<fsys::path> used_;
  Values before_, after_;
};

// The records are one transaction: after a kill every value is the old
// boot's, or every value is the new boot's; every key is still there, and
// the next boot's write of its records succeeds and leaves the registry as
// an uncut run does.
TEST_F(RegistryKillSweep, SelfTestRecordsAreAllOldOrAllNew) {
  const std::vector<std::string> order = SelfTestWriteOrder();
  int old = 0;  // kills that left the last boot's records
  Sweep("self-test records", "selftest", [&](const Values& found, const std::string& where) {
    size_t newer = 0;
    for (const std::string& name : order) {
      const auto it = found.find(name);
      ASSERT_NE(it, found.end()) << where << ": " << name << " lost";
      ASSERT_NE(before_.at(name), after_.at(name)) << name;
      if (it->second == after_.at(name))
        ++newer;
      else
        EXPECT_EQ(it->second, before_.at(name)) << where << ": " << name << " is neither old nor new";
    }
    EXPECT_TRUE(newer == 0 || newer == order.size())
        << where << ": " << newer << " of " << order.size() << " values new";
    if (newer == 0) ++old;
    Values outside = found, outsideBefore = before_;
    for (const std::string& name : order) outside.erase(name), outsideBefore.erase(name);
    EXPECT_EQ(outside, outsideBefore) << where;
    // The next boot.
    const sSELFTEST_TABLE next = powercut::SelfTestTable(true);
    EXPECT_EQ(SELFTEST_WriteRecords(&next), RC_OK) << where;
    EXPECT_EQ(AllValues(), after_) << where;
  });
  EXPECT_GT(old, 0) << "no kill fell before the end of the write of the records";
}

// An import is one transaction: a kill leaves all of it or none of it.
TEST_F(RegistryKillSweep, ImportIsAllOrNothing) {
  Sweep("registry .reg import", "import", [&](const Values& found, const std::string& where) {
    EXPECT_TRUE(found == before_ || found == after_) << where << ":\n" << Describe(found);
    EXPECT_EQ(found.count("Drivers\\Old\\Sub\\X"), found == before_ ? 1u : 0u) << where;
  });
}

}  // namespace
