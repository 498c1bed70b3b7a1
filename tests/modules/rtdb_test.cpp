// The runtime database: stable pointers and lock pairs that exclude the
// threads of the process from each other, one record at a time.
#include "modules/rtdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/kernel/thread.h"

namespace {

TEST(RtdbTest, PointersStayTheSame) {
  EXPECT_EQ(RTDB_GetSystemDataPtr(), RTDB_GetSystemDataPtr());
  EXPECT_EQ(RTDB_GetCommonDataPtr(), RTDB_GetCommonDataPtr());
  EXPECT_EQ(RTDB_GetDeviceSetupPtr(), RTDB_GetDeviceSetupPtr());
  EXPECT_EQ(RTDB_GetPresentationStatusPtr(), RTDB_GetPresentationStatusPtr());
}

// Read-modify-write of two fields under each lock from several threads: a
// lock that does not exclude loses updates (and TSan reports the race).
TEST(RtdbTest, EachLockPairExcludesOtherThreads) {
  tsSYSTEM_DATA* s = RTDB_GetSystemDataPtr();
  sCommonData* c = RTDB_GetCommonDataPtr();
  sDEVICE_SETUP* d = RTDB_GetDeviceSetupPtr();
  s->ulOperatingTime = 0;
  s->ulOperatingTimeOnBattery = 0;
  c->ulCableChecksum = 0;
  d->rdMagneticDeclination = 0;
  constexpr int kThreads = 6, kRounds = 2000;
  std::vector<std::unique_ptr<plat::Thread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(plat::Thread::Create([=] {
      for (int i = 0; i < kRounds; ++i) {
        RTDB_LockSystemData();
        const uint32_t v = s->ulOperatingTime;
        s->ulOperatingTimeOnBattery = v + 1;
        s->ulOperatingTime = s->ulOperatingTimeOnBattery;
        RTDB_UnlockSystemData();
        RTDB_LockCommonData();
        c->ulCableChecksum = c->ulCableChecksum + 1;
        RTDB_UnlockCommonData();
        RTDB_LockDeviceSetup();
        d->rdMagneticDeclination = d->rdMagneticDeclination + 1.0;
        RTDB_UnlockDeviceSetup();
      }
      return 0u;
    }));
    ASSERT_TRUE(threads.back());
  }
  for (auto& t : threads) t->Wait();
  EXPECT_EQ(s->ulOperatingTime, uint32_t(kThreads * kRounds));
  EXPECT_EQ(c->ulCableChecksum, uint32_t(kThreads * kRounds));
  EXPECT_EQ(d->rdMagneticDeclination, double(kThreads * kRounds));
}

// The pairs are separate locks (a task holding the system data can take the
// common data while another thread holds the device setup), and each is
// recursive for its owner, as nested module calls need.
TEST(RtdbTest, LocksAreIndependentAndRecursive) {
  RTDB_LockDeviceSetup();
  std::atomic<bool> done{false};
  auto other = plat::Thread::Create([&] {
    RtdbSystemDataLock s;
    RtdbSystemDataLock again;
    RtdbCommonDataLock c;
    done = true;
    return 0u;
  });
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->Wait(5000));
  EXPECT_TRUE(done.load());
  RTDB_UnlockDeviceSetup();
}

TEST(RtdbTest, ALockedRecordBlocksAnotherThreadUntilReleased) {
  RTDB_LockCommonData();
  std::atomic<bool> entered{false};
  auto other = plat::Thread::Create([&] {
    RtdbCommonDataLock c;
    entered = true;
    return 0u;
  });
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Wait(50));
  EXPECT_FALSE(entered.load());
  RTDB_UnlockCommonData();
  EXPECT_TRUE(other->Wait(5000));
  EXPECT_TRUE(entered.load());
}

}  // namespace
