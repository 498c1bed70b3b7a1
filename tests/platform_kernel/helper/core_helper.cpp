// A program the platform-core tests start as a child process. Its command
// line (argv[1], as Process::Start passes it) says what to do:
//   exit N              end with exit code N
//   sleep MS            sleep, then end with 0
//   write-info FILE     write tick, command line and module path to FILE (UTF-8)
//   write-env FILE NAME...  write one line per NAME to FILE: NAME=VALUE, or
//                       NAME alone when the variable is not set
//   lock-abort NAME     take the named mutex and crash while holding it
//   try-lock NAME MS    end with 0 when the mutex stays taken for MS, 1 when acquired
//   set-event NAME      set the named event
//   wait-mutex NAME     wait for the named mutex for ever (to be killed waiting)
//   spin                compute for ever without waiting (to be killed running)
//   end-main-first FIFO sleep 10 ms, end the main thread, and end the process
//                       (exit code 5) from another thread once FIFO, a named
//                       pipe, has been opened for writing and closed
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/process/process.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  plat::SetCommandLine(argc, argv);
  std::istringstream in(plat::WideToUtf8(plat::GetCommandLine()));
  std::string verb, arg;
  in >> verb >> arg;
  const plat::WString name = plat::Utf8ToWide(arg);
  if (verb == "exit") return std::atoi(arg.c_str());
  if (verb == "sleep") {
    plat::Sleep(static_cast<uint32_t>(std::atoi(arg.c_str())));
    return 0;
  }
  if (verb == "write-info") {
    std::ofstream out(arg, std::ios::binary);
    out << plat::GetTickCount() << '\n'
        << plat::WideToUtf8(plat::GetCommandLine()) << '\n'
        << plat::WideToUtf8(plat::GetModuleFileName()) << '\n';
    return out ? 0 : 3;
  }
  if (verb == "write-env") {
    std::ofstream out(arg, std::ios::binary);
    for (std::string var; in >> var;) {
      const char* value = std::getenv(var.c_str());
      out << var << (value ? "=" + std::string(value) : std::string()) << '\n';
    }
    return out ? 0 : 3;
  }
  if (verb == "lock-abort") {
    auto m = plat::NamedMutex::Create(name);
    if (!m || m->Wait(5000) != plat::WaitResult::Acquired) return 3;
    std::abort();
  }
  if (verb == "try-lock") {
    int ms = 0;
    in >> ms;
    auto m = plat::NamedMutex::Create(name);
    if (!m) return 3;
    const plat::WaitResult r = m->Wait(static_cast<uint32_t>(ms));
    if (r == plat::WaitResult::Timeout) return 0;
    m->Release();
    return 1;
  }
  if (verb == "wait-mutex") {
    auto m = plat::NamedMutex::Create(name);
    if (!m) return 3;
    m->Wait(UINT32_MAX);
    return 4;
  }
  if (verb == "spin") {
    std::atomic<uint64_t> rounds{0};
    for (;;) rounds.fetch_add(1, std::memory_order_relaxed);
  }
  if (verb == "end-main-first") {
    plat::Sleep(10);
    // Outside the clock's account: it keeps the process from being
    // collected after its main thread has ended, as long as the test likes.
    std::thread([arg] {
      const int fd = ::open(arg.c_str(), O_RDONLY | O_CLOEXEC);
      char c = 0;
      while (fd >= 0 && ::read(fd, &c, 1) > 0) {
      }
      ::_exit(5);
    }).detach();
    ::pthread_exit(nullptr);
  }
  if (verb == "set-event") {
    auto e = plat::Event::Create(name, false, false);
    if (!e) return 3;
    e->Set();
    return 0;
  }
  return 2;
}
