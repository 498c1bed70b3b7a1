/*
 * Checks what the census says of a lock's holder: who it is, whether that thread still lives, and
 * whether the lock was left abandoned. The first test finds named mutexes by their description in
 * the census; the second reads a single robust pthread mutex directly. In both, the lock goes from
 * free, to held by this thread, to left behind by a process that ended holding it. It is then
 * taken once more, which shows that looking did not use up the abandoned state.
 */
#include "platform/kernel/lock_census.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/kernel/sync.h"
#include "platform/process/process.h"
#include "tests/platform_kernel/device_root_fixture.h"
#include "tests/platform_kernel/helper_program.h"

namespace {

using plat::WaitResult;

class LockCensusTest : public core_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    core_test::InstallHelper(Root());
  }
  // A missing entry fails the test without stopping it; the caller goes on with a default
  // LockState.
  static plat::LockState Find(const std::string& what) {
    const auto all = plat::NamedMutexCensus();
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const plat::LockState& s) { return s.what == what; });
    EXPECT_NE(it, all.end()) << what;
    return it == all.end() ? plat::LockState{} : *it;
  }
};

// Free, held by a thread that lives, abandoned by a process that crashed
// holding it; and looking changes nothing: the next taker is still told.
TEST_F(LockCensusTest, NamedMutexOwnerAsTheNextTakerWouldFindIt) {
  auto m = plat::NamedMutex::Create(u"Global_Trace");
  ASSERT_NE(m, nullptr);
  plat::LockState s = Find("mutex \"Global_Trace\"");
  EXPECT_EQ(s.tid, 0);
  EXPECT_FALSE(s.alive);
  ASSERT_EQ(m->Wait(0), WaitResult::Acquired);
  s = Find("mutex \"Global_Trace\"");
  EXPECT_EQ(s.pid, ::getpid());
  EXPECT_EQ(s.tid, ::gettid());
  EXPECT_TRUE(s.alive);
  EXPECT_FALSE(s.abandoned);
  EXPECT_TRUE(m->Release());

  auto p = plat::Process::Start(u"\\Windows\\Helper.exe", u"lock-abort Global_Trace");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Wait(20000));
  // The second look would differ if the first had cleared the mark. The dead owner's tid stays on
  // record, so a nonzero tid alone does not mean the mutex is held.
  for (int look = 0; look < 2; ++look) {
    s = Find("mutex \"Global_Trace\"");
    EXPECT_NE(s.tid, 0);
    EXPECT_FALSE(s.alive);
    EXPECT_TRUE(s.abandoned);
  }
  EXPECT_FALSE(Find("guard of mutex \"Global_Trace\"").alive);
  EXPECT_EQ(m->Wait(1000), WaitResult::Abandoned);
  EXPECT_TRUE(m->Release());
  EXPECT_EQ(Find("mutex \"Global_Trace\"").tid, 0);
}

// A robust process-shared mutex: the holder's thread while it holds it, and
// the kernel's owner-died mark once a process ended holding it.
TEST_F(LockCensusTest, RobustMutexHolderAndOwnerDied) {
  // The mapping is shared because fork gives the child a copy of private memory: its lock must
  // land on the very mutex the parent reads.
  void* shared =
      ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* m = static_cast<pthread_mutex_t*>(shared);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  ASSERT_EQ(pthread_mutex_init(m, &attr), 0);
  pthread_mutexattr_destroy(&attr);

  plat::LockState s = plat::RobustMutexState("m", m);
  EXPECT_EQ(s.tid, 0);
  EXPECT_FALSE(s.abandoned);
  ASSERT_EQ(pthread_mutex_lock(m), 0);
  s = plat::RobustMutexState("m", m);
  EXPECT_EQ(s.tid, ::gettid());
  EXPECT_TRUE(s.alive);
  ASSERT_EQ(pthread_mutex_unlock(m), 0);

  const pid_t child = ::fork();
  if (child == 0) {
    pthread_mutex_lock(m);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  s = plat::RobustMutexState("m", m);
  // Unlike the named mutex above, no tid is left of the dead holder, just the owner-died mark.
  EXPECT_EQ(s.tid, 0);
  EXPECT_FALSE(s.alive);
  EXPECT_TRUE(s.abandoned);
  EXPECT_EQ(pthread_mutex_lock(m), EOWNERDEAD);
  // EOWNERDEAD still hands the lock to the caller. Unlocking without this call first would leave
  // the mutex permanently unusable.
  pthread_mutex_consistent(m);
  pthread_mutex_unlock(m);
  EXPECT_FALSE(plat::RobustMutexState("m", m).abandoned);
  pthread_mutex_destroy(m);
  ::munmap(shared, sizeof(pthread_mutex_t));
}

}  // namespace
