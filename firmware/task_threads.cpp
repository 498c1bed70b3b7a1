#include "firmware/task_threads.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/thread_priority.h"
#include "platform/kernel/trace.h"

namespace {

// The threads' names in the run's trace and the host's tools.
constexpr const char* kThreadNames[MODULE_THREAD_COUNT] = {"device control", "measurement routine",
                                                           "measurement control", "GUI", "checker"};

// Resume order; the waiting order is device control, routine, GUI,
// measurement control, system checker.
constexpr eMODULE_THREAD kResumeOrder[] = {MODULE_THREAD_DC, MODULE_THREAD_MRT, MODULE_THREAD_SYSCHECKER,
                                           MODULE_THREAD_MC, MODULE_THREAD_GUI};
constexpr eMODULE_THREAD kWaitOrder[] = {MODULE_THREAD_DC, MODULE_THREAD_MRT, MODULE_THREAD_GUI,
                                         MODULE_THREAD_MC, MODULE_THREAD_SYSCHECKER};

}  // namespace

CModuleThreads::CModuleThreads() : end_(std::make_shared<EndSignal>()) {
  end_->event = plat::Event::Create(u"", false, false);
}

CModuleThreads::~CModuleThreads() = default;

int CModuleThreads::Priority(eMODULE_THREAD which) const {
  return handles_[which] ? handles_[which]->Priority() : -1;
}

void CModuleThreads::Start(const sMODULE_THREAD (&table)[MODULE_THREAD_COUNT],
                           const MODULE_THREAD_CREATOR& create) {
  // The instrument's scheduler runs a resumed thread that outranks the
  // resumer (a lower number) at once, until it waits; one that does not
  // once the resumer waits. Threads resumed at one instant run in that
  // order here too, instead of the host's: the resumer settles after each
  // resume of a higher thread, a lower thread settles before its procedure
  // (settlers go on highest first).
  const int resumer = plat::CurrentThreadPriority();
  for (int i = 0; i < MODULE_THREAD_COUNT; ++i) {
    const sMODULE_THREAD& t = table[i];
    if (!t.create || !t.proc) continue;
    const std::shared_ptr<EndSignal> end = end_;
    plat::Thread::Body body = [proc = t.proc, end, i, afterResumer = t.priority >= resumer] {
      plat::NameThisThread(kThreadNames[i]);
      if (afterResumer) plat::Settle();
      const uint32_t code = proc(nullptr);
      end->ended[i] = true;
      if (end->event) end->event->Set();
      return code;
    };
    // Created with the default priority; the table's comes once all exist.
    handles_[i] =
        create ? create(std::move(body), 251, true) : plat::Thread::Create(std::move(body), 251, true);
  }
  for (int i = 0; i < MODULE_THREAD_COUNT; ++i)
    if (handles_[i]) handles_[i]->SetPriority(table[i].priority);
  for (eMODULE_THREAD which : kResumeOrder) {
    if (!handles_[which]) continue;
    handles_[which]->Resume();
    if (table[which].priority < resumer) plat::Settle();
  }
}

int CModuleThreads::WaitForAll() {
  int waitedFor = 0;
  for (const auto& h : handles_)
    if (h) ++waitedFor;
  bool anyRunning = waitedFor > 0;
  while (anyRunning) {
    if (end_->event) {
      end_->event->Wait(UINT32_MAX);
    } else {
      // Without the event, waiting for the first thread in order still waits
      // for all of them, one after the other.
      for (eMODULE_THREAD which : kWaitOrder)
        if (handles_[which]) {
          handles_[which]->Wait();
          break;
        }
    }
    anyRunning = false;
    for (eMODULE_THREAD which : kWaitOrder) {
      std::unique_ptr<plat::Thread>& h = handles_[which];
      if (!h) continue;
      if (!end_->ended[which] && !h->HasEnded()) {
        anyRunning = true;
        continue;
      }
      h->Wait();  // its procedure has returned: only the thread's last steps remain
      exitCodes_[which] = h->ExitCode();
      h.reset();
    }
  }
  return waitedFor;
}
