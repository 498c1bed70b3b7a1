// The timeline trace of a run (`ulmix run --trace`): what each thread of the
// instrument's programs did, on the instrument clock. Each process appends
// its records to DIR/hw/trace/PID.log, one line per record, while
// ULMIX_TRACE=1 is in its environment; without it every call here returns
// at once, so the trace costs nothing unless asked for. The power switch
// turns the files into the Trace Event Format (host/trace_writer.h).
//
// Records (times in instrument microseconds, tid the host's thread id):
//   P <program>                       the process's program name
//   N <tid> <name>                    a thread's name
//   w <tid> <start> <what>            a wait begins
//   W <tid> <end>                     it ends (a wait of a killed program
//                                     has no end: it lasted to the end)
//   B <tid> <time> <name>             a slice begins (self-test slot, step)
//   E <tid> <time>                    the innermost slice of the thread ends
//   I <tid> <time> <name>             an instant (a firmware start or exit)
//   C <time> <name> <value>           a counter (battery voltage)
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

inline constexpr char kTraceEnv[] = "ULMIX_TRACE";

// Whether this process records (read once).
bool Tracing();
// Names the calling thread, for the trace and the host's tools (ps, gdb):
// "boot thread", "checker", ...
void NameThisThread(std::string_view name);
void TraceWaitBegin(std::string_view what, uint64_t startMicros);
void TraceWaitEnd(uint64_t endMicros);
void TraceBegin(std::string_view name);
void TraceEnd();
void TraceInstant(std::string_view name);
void TraceCounter(std::string_view name, double value);

// What the calling thread's waits are for, while the object lives, when the
// wait itself cannot tell (a sleep that models a bus transfer). The
// outermost label holds: an EEPROM's write cycle is polled with bus
// transfers, and the trace shows the write cycle.
class TraceWaitLabel {
 public:
  explicit TraceWaitLabel(const char* label);
  ~TraceWaitLabel();
  TraceWaitLabel(const TraceWaitLabel&) = delete;
  TraceWaitLabel& operator=(const TraceWaitLabel&) = delete;

 private:
  const char* previous_;
};

// A slice for the lifetime of the object.
class TraceSlice {
 public:
  explicit TraceSlice(std::string_view name) : on_(Tracing()) {
    if (on_) TraceBegin(name);
  }
  ~TraceSlice() {
    if (on_) TraceEnd();
  }
  TraceSlice(const TraceSlice&) = delete;
  TraceSlice& operator=(const TraceSlice&) = delete;

 private:
  bool on_;
};

}  // namespace plat
