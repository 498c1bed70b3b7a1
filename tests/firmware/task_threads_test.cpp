// The firmware's thread lifecycle: creation suspended in table order, the
// priorities, the resume order, the waiting for every thread with each
// handle closed as it ends, and a thread the platform refuses.
#include "firmware/task_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/sync.h"

namespace {

// Guards the vector behind g_order, to which several threads append at once.
std::mutex g_orderLock;
std::vector<int>* g_order = nullptr;
// One event per thread lets a test end the threads in any order it chooses.
std::unique_ptr<plat::Event> g_release[MODULE_THREAD_COUNT];
std::atomic<int> g_priorityAtStart[MODULE_THREAD_COUNT];

// Each table slot gets its own instantiation, so a plain function knows its index. A non-null
// argument shows up as -1, and the exit code identifies the slot, 103 for Proc<3>.
template <int I>
uint32_t Proc(void* arg) {
  {
    std::lock_guard lock(g_orderLock);
    g_order->push_back(arg == nullptr ? I : -1);
  }
  // Read by the thread itself as it starts, so a resume before the priority was set could show
  // here.
  g_priorityAtStart[I] = plat::Thread::Current()->Priority();
  g_release[I]->Wait(UINT32_MAX);
  return 100 + I;
}

class ModuleThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_order = &order_;
    for (auto& e : g_release) e = plat::Event::Create(u"", true, false);
    // The template index must equal the slot's number, since the tests compare exit codes and
    // priorities by slot.
    table_[MODULE_THREAD_DC] = {Proc<0>, 239, true};
    table_[MODULE_THREAD_MRT] = {Proc<1>, 245, true};
    table_[MODULE_THREAD_MC] = {Proc<2>, 254, true};
    table_[MODULE_THREAD_GUI] = {Proc<3>, 245, true};
    table_[MODULE_THREAD_SYSCHECKER] = {Proc<4>, 242, true};
  }
  void TearDown() override {
    // Threads wait on these events, so a test must have waited for all its threads before it
    // returns.
    for (auto& e : g_release) e.reset();
    g_order = nullptr;
  }
  // Records creation order and whether threads were created suspended.
  MODULE_THREAD_CREATOR Recorder(int refuse = -1) {
    // The index counts creator calls, not table slots; an entry left out of creation makes no
    // call. A refused call is still recorded.
    return [this, refuse](plat::Thread::Body body, int priority,
                          bool suspended) -> std::unique_ptr<plat::Thread> {
      const int index = static_cast<int>(created_.size());
      created_.push_back(suspended);
      if (index == refuse) return nullptr;
      return plat::Thread::Create(std::move(body), priority, suspended);
    };
  }
  sMODULE_THREAD table_[MODULE_THREAD_COUNT];
  std::vector<int> order_;
  std::vector<bool> created_;
};

TEST_F(ModuleThreadsTest, AllRunWithTheirPrioritiesAndTheWaitEndsWhenTheLastReturns) {
  CModuleThreads threads;
  threads.Start(table_, Recorder());
  EXPECT_EQ(created_, std::vector<bool>(5, true));
  EXPECT_EQ(threads.Priority(MODULE_THREAD_DC), 239);
  EXPECT_EQ(threads.Priority(MODULE_THREAD_MRT), 245);
  EXPECT_EQ(threads.Priority(MODULE_THREAD_MC), 254);
  EXPECT_EQ(threads.Priority(MODULE_THREAD_GUI), 245);
  EXPECT_EQ(threads.Priority(MODULE_THREAD_SYSCHECKER), 242);
  // End them in an order unlike the waiting order.
  std::atomic<bool> waited{false};
  int waitedFor = 0;
  // WaitForAll blocks, so it runs on a thread of its own while the test releases the others.
  std::unique_ptr<plat::Thread> waiter = plat::Thread::Create([&] {
    waitedFor = threads.WaitForAll();
    waited = true;
    return 0u;
  });
  // Only thread 1 stays parked, so the wait must still be blocked 50 ms later.
  for (int i : {4, 2, 0, 3}) g_release[i]->Set();
  EXPECT_FALSE(waiter->Wait(50));
  EXPECT_FALSE(waited.load());
  g_release[1]->Set();
  ASSERT_TRUE(waiter->Wait(10000));
  EXPECT_EQ(waitedFor, 5);
  for (int i = 0; i < MODULE_THREAD_COUNT; ++i) {
    EXPECT_FALSE(threads.IsRunning(static_cast<eMODULE_THREAD>(i)));
    EXPECT_EQ(threads.ExitCode(static_cast<eMODULE_THREAD>(i)), 100u + i);
  }
  std::lock_guard lock(g_orderLock);
  // Resumed threads race to append, so the order is sorted away and only the set of indices is
  // compared.
  std::vector<int> sorted = order_;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));  // each ran once, with a null argument
  // Each was resumed only after its priority was set.
  const int expected[] = {239, 245, 254, 245, 242};
  for (int i = 0; i < MODULE_THREAD_COUNT; ++i) EXPECT_EQ(g_priorityAtStart[i].load(), expected[i]) << i;
}

TEST_F(ModuleThreadsTest, ARefusedThreadAndALeftOutGuiAreNotWaitedFor) {
  table_[MODULE_THREAD_GUI].create = false;
  CModuleThreads threads;
  threads.Start(table_, Recorder(1));  // the routine thread cannot be created
  // Four calls: DC, the refused MRT, MC and the checker. Only three threads exist, so events 1 and
  // 3 need no release.
  EXPECT_EQ(created_.size(), 4u);
  EXPECT_FALSE(threads.IsRunning(MODULE_THREAD_MRT));
  EXPECT_FALSE(threads.IsRunning(MODULE_THREAD_GUI));
  for (int i : {0, 2, 4}) g_release[i]->Set();
  EXPECT_EQ(threads.WaitForAll(), 3);
  std::lock_guard lock(g_orderLock);
  EXPECT_EQ(order_.size(), 3u);
}

TEST_F(ModuleThreadsTest, NoThreadAtAllEndsTheWaitAtOnce) {
  CModuleThreads threads;
  // Every creation fails, so a wait that counted table entries instead of live threads would hang
  // here.
  threads.Start(table_, [](plat::Thread::Body, int, bool) { return std::unique_ptr<plat::Thread>(); });
  EXPECT_EQ(threads.WaitForAll(), 0);
}

}  // namespace
