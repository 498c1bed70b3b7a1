// The firmware's five threads: created suspended in table order, given their
// priorities, resumed in the start order, and waited for until every one has
// returned, each handle closed as its thread ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

using MODULE_THREAD_PROC = uint32_t (*)(void* userData);

enum eMODULE_THREAD : int {
  MODULE_THREAD_DC = 0,
  MODULE_THREAD_MRT,
  MODULE_THREAD_MC,
  MODULE_THREAD_GUI,
  MODULE_THREAD_SYSCHECKER,
  MODULE_THREAD_COUNT
};

struct sMODULE_THREAD {
  MODULE_THREAD_PROC proc;
  int priority;
  bool create;  // false: the thread is not part of this run (GUI with g_bNO_GUI)
};

// Makes a thread; nullptr when the platform cannot (the default is
// plat::Thread::Create). Tests replace it to refuse a thread.
using MODULE_THREAD_CREATOR =
    std::function<std::unique_ptr<plat::Thread>(plat::Thread::Body body, int priority, bool startSuspended)>;

class CModuleThreads {
 public:
  CModuleThreads();
  ~CModuleThreads();
  CModuleThreads(const CModuleThreads&) = delete;
  CModuleThreads& operator=(const CModuleThreads&) = delete;

  // Creates the threads of table (indexed by eMODULE_THREAD) suspended with a
  // null argument, sets their priorities and resumes them in the order device
  // control, routine, system checker, measurement control, GUI. A thread that
  // cannot be created stays null and is left out of the waiting.
  void Start(const sMODULE_THREAD (&table)[MODULE_THREAD_COUNT], const MODULE_THREAD_CREATOR& create = {});
  // Waits until every created thread has returned. Returns the number of
  // threads that were waited for.
  int WaitForAll();

  bool IsRunning(eMODULE_THREAD which) const { return handles_[which] != nullptr; }
  int Priority(eMODULE_THREAD which) const;
  // Exit code of a thread that ended during WaitForAll (0 before).
  uint32_t ExitCode(eMODULE_THREAD which) const { return exitCodes_[which]; }

 private:
  std::unique_ptr<plat::Thread> handles_[MODULE_THREAD_COUNT];
  uint32_t exitCodes_[MODULE_THREAD_COUNT] = {};
  // The platform waits on one object at a time; every thread marks its end
  // and then signals this event, so one wait covers "any of them ended".
  struct EndSignal {
    std::unique_ptr<plat::Event> event;
    std::atomic<bool> ended[MODULE_THREAD_COUNT] = {};
  };
  std::shared_ptr<EndSignal> end_;
};
