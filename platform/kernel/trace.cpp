#include "platform/kernel/trace.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/liveness.h"

namespace plat {
namespace {

// Opened at the first record; -1 when not tracing or the folder cannot be
// written (a trace is an aid: nothing of the instrument depends on it).
int TraceFd() {
  static const int fd = [] {
    const char* env = std::getenv(kTraceEnv);
    if (!env || std::string(env) != "1") return -1;
    std::error_code ec;
    const std::filesystem::path dir = DeviceRoot() / "hw" / "trace";
    std::filesystem::create_directories(dir, ec);
    const std::string file = (dir / (std::to_string(::getpid()) + ".log")).string();
    const int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (f < 0) return -1;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string line = "P " + (ec ? std::string("?") : exe.filename().string()) + "\n";
    (void)!::write(f, line.data(), line.size());
    return f;
  }();
  return fd;
}

// One write per record: appends of one call are not interleaved with
// another thread's.
void Put(std::string line) {
  line += '\n';
  const int fd = TraceFd();
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string OneLine(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

thread_local const char* t_waitLabel = nullptr;

std::string Tid() {
  return std::to_string(detail::SelfTid());
}

}  // namespace

bool Tracing() {
  return TraceFd() >= 0;
}

void NameThisThread(std::string_view name) {
  const bool tracing = Tracing();
  // The main thread's host name is the process's (ps, the clock's reports):
  // it keeps the program's.
  if (detail::SelfTid() != ::getpid()) {
    const std::string host(name.substr(0, 15));  // the kernel keeps 15 characters
    ::pthread_setname_np(::pthread_self(), host.c_str());
  }
  if (tracing) Put("N " + Tid() + " " + OneLine(name));
}

TraceWaitLabel::TraceWaitLabel(const char* label) : previous_(t_waitLabel) {
  if (!t_waitLabel) t_waitLabel = label;
}
TraceWaitLabel::~TraceWaitLabel() {
  t_waitLabel = previous_;
}

void TraceWaitBegin(std::string_view what, uint64_t startMicros) {
  if (!Tracing()) return;
  if (t_waitLabel) what = t_waitLabel;
  Put("w " + Tid() + " " + std::to_string(startMicros) + " " + OneLine(what));
}

void TraceWaitEnd(uint64_t endMicros) {
  if (Tracing()) Put("W " + Tid() + " " + std::to_string(endMicros));
}

void TraceBegin(std::string_view name) {
  if (Tracing()) Put("B " + Tid() + " " + std::to_string(CurrentClock().NowMicros()) + " " + OneLine(name));
}

void TraceEnd() {
  if (Tracing()) Put("E " + Tid() + " " + std::to_string(CurrentClock().NowMicros()));
}

void TraceInstant(std::string_view name) {
  if (Tracing()) Put("I " + Tid() + " " + std::to_string(CurrentClock().NowMicros()) + " " + OneLine(name));
}

void TraceCounter(std::string_view name, double value) {
  if (!Tracing()) return;
  char v[32];
  std::snprintf(v, sizeof v, "%.4f", value);
  Put("C " + std::to_string(CurrentClock().NowMicros()) + " " + OneLine(name) + " " + v);
}

}  // namespace plat
