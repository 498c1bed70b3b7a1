// The cost of one wait/release of an uncontended named mutex (what every log
// line pays), on a fresh mutex and after a process was killed while it
// waited for it (a dead waiter left in the queue must cost nothing), beside
// a bare robust process-shared pthread mutex (the peer).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/kernel/device_root.h"
#include "platform/kernel/sync.h"

namespace {

// A device root of its own under TMPDIR, removed at the end.
struct TempRoot {
  std::filesystem::path path;
  TempRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ulmix-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    plat::SetDeviceRoot(path);
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void Cycles(benchmark::State& state, plat::NamedMutex& m) {
  for (auto _ : state) {
    m.Wait(1000);
    m.Release();
  }
}

void BM_NamedMutexCycle(benchmark::State& state) {
  TempRoot root;
  auto m = plat::NamedMutex::Create(u"GlobalServiceTrace");
  Cycles(state, *m);
}
BENCHMARK(BM_NamedMutexCycle);

void BM_NamedMutexCycleAfterAKilledWaiter(benchmark::State& state) {
  TempRoot root;
  auto m = plat::NamedMutex::Create(u"GlobalServiceTrace");
  m->Wait(0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto mine = plat::NamedMutex::Create(u"GlobalServiceTrace");
    if (mine) mine->Wait(UINT32_MAX);
    ::_exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // queued by now
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  m->Release();
  Cycles(state, *m);
}
BENCHMARK(BM_NamedMutexCycleAfterAKilledWaiter);

void BM_RobustPthreadMutexCycle(benchmark::State& state) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_t m;
  pthread_mutex_init(&m, &attr);
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
  }
  pthread_mutex_destroy(&m);
  pthread_mutexattr_destroy(&attr);
}
BENCHMARK(BM_RobustPthreadMutexCycle);

}  // namespace
BENCHMARK_MAIN();
