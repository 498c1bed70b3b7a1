/*
 * Merges the record files that traced processes leave under the device root with the run report
 * into one JSON file in the Trace Event format. PrepareTrace has to run before the programs start,
 * and WriteTrace after the cycle, when the report is complete. Each record file is parsed into a
 * ProcessRecords, whose begin and end records are paired into slices; keys, screens, pins and the
 * end come from the report. Host process and thread ids are replaced by small numbers and the
 * events sorted, so that equal runs give equal text.
 */
#include "host/trace_writer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/kernel/trace.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

std::filesystem::path TraceFolder(const std::filesystem::path& root) {
  return root / "hw" / "trace";
}

// One parsed line. Which fields count depends on kind: 'W' fills end and leaves start 0, 'E'
// carries its end time in start, and 'C' has no thread, so tid stays 0.
struct Record {
  char kind = 0;
  int64_t tid = 0;
  uint64_t start = 0, end = 0;
  std::string text;
  double value = 0;
};

struct ProcessRecords {
  int64_t hostPid = 0;
  std::string program;
  std::vector<Record> records;
  // Earliest time in the file. A process without timed records keeps the maximum and so sorts
  // behind the others of its rank.
  uint64_t first = UINT64_MAX;
};

// Names that hold a host process id ("the end of process 4711 (...)") say
// the same without it: the trace is the same at every run.
std::string WithoutHostPids(const std::string& what) {
  static const std::regex pid(R"(process \d+ )");
  return std::regex_replace(what, pid, "process ");
}

ProcessRecords ReadRecords(const std::filesystem::path& file) {
  ProcessRecords p;
  // The file is named after the host process id, which later tells the main thread from the
  // others.
  p.hostPid = std::strtoll(file.stem().c_str(), nullptr, 10);
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // A record is a kind letter, a space and its fields; lines of another shape are skipped, so a
    // cut-off line does not spoil the rest.
    if (line.size() < 2 || line[1] != ' ') continue;
    std::istringstream s(line.substr(2));
    Record r;
    r.kind = line[0];
    switch (r.kind) {
      case 'P':
        p.program = line.substr(2);
        continue;
      case 'N':
        s >> r.tid;
        break;
      case 'w':
        s >> r.tid >> r.start;
        break;
      case 'W':
        s >> r.tid >> r.end;
        break;
      case 'B':
      case 'I':
      case 'E':
        s >> r.tid >> r.start;
        break;
      // The name may hold spaces, so the value is split off at the last one: "C 1500 heap used 42"
      // gives time 1500, name "heap used" and value 42.
      case 'C': {
        s >> r.start;
        std::string rest;
        std::getline(s, rest);
        const size_t last = rest.find_last_of(' ');
        if (last == std::string::npos) continue;
        r.text = rest.substr(rest.find_first_not_of(' '), last - rest.find_first_not_of(' '));
        r.value = std::strtod(rest.c_str() + last + 1, nullptr);
        p.records.push_back(r);
        p.first = std::min(p.first, r.start);
        continue;
      }
      default:
        continue;
    }
    // A line whose numbers do not parse is dropped. One that merely ends after them passes and
    // keeps an empty text.
    if (!s) continue;
    std::getline(s, r.text);
    // Removes just the separator; further leading spaces belong to the text.
    if (!r.text.empty() && r.text[0] == ' ') r.text.erase(0, 1);
    // 'N' and 'W' have no start time. Their 0 would make every process seem to begin at the same
    // instant and spoil the order.
    if (r.kind != 'N' && r.kind != 'W') p.first = std::min(p.first, r.start);
    p.records.push_back(r);
  }
  return p;
}

std::string ProcessName(const ProcessRecords& p) {
  if (p.program == "ulmix") return "power switch";
  return p.program.empty() ? "process" : p.program;
}

// A negative tid leaves the key out, which makes the entry apply to the whole process.
Json Metadata(const char* what, int pid, int tid, const std::string& name) {
  Json e{{"ph", "M"}, {"name", what}, {"pid", pid}};
  if (tid >= 0) e["tid"] = tid;
  e["args"] = Json{{"name", name}};
  return e;
}

}  // namespace

// Old records go even when no trace is wanted, so those of an earlier run cannot mix with new
// ones. A child process inherits the environment as it stands at its start, hence the call before
// any program is started.
void PrepareTrace(const std::filesystem::path& deviceRoot, bool trace) {
  std::error_code ec;
  std::filesystem::remove_all(TraceFolder(deviceRoot), ec);
  if (trace) ::setenv(plat::kTraceEnv, "1", 1);
}

// The argument on is the power-on instant on the records' clock, in microseconds; the report's own
// times already count from power-on.
std::string TraceJson(const std::filesystem::path& root, const RunReport& report, uint64_t on) {
  std::vector<ProcessRecords> processes;
  std::error_code ec;
  // With the error code, a missing folder yields no entries instead of throwing, and the trace
  // then holds what the report alone gives.
  for (const auto& entry : std::filesystem::directory_iterator(TraceFolder(root), ec))
    if (entry.path().extension() == ".log") processes.push_back(ReadRecords(entry.path()));
  // The power switch first, then the instrument's programs as they started.
  auto rank = [](const ProcessRecords& p) {
    // The host id comes last, as a mere tie-breaker, because it differs from run to run.
    return std::make_tuple(p.program == "ulmix" ? 0 : 1, p.first, p.program, p.hostPid);
  };
  std::sort(processes.begin(), processes.end(),
            [&](const ProcessRecords& a, const ProcessRecords& b) { return rank(a) < rank(b); });
  const bool haveSwitch = !processes.empty() && processes.front().program == "ulmix";

  // Times before power-on become 0; an unsigned subtraction would wrap to a huge number.
  auto rel = [on](uint64_t t) { return t > on ? t - on : 0; };
  Json events = Json::array();
  std::vector<Json> timed;
  // Pid 1 belongs to the power switch. If it left records it was sorted first and takes 1 here, so
  // they share a process with the report's events below; otherwise the programs start at 2.
  int nextPid = haveSwitch ? 1 : 2;
  const uint64_t endUs = report.instrumentMs * 1000;
  // Waits end at power-off: what the host does after it (the presenter
  // stopping, the processes being collected) is no part of the boot.
  const uint64_t limit = report.powerOffKeyMs ? *report.powerOffKeyMs * 1000 : endUs;
  for (const ProcessRecords& p : processes) {
    const int pid = nextPid++;
    events.push_back(Metadata("process_name", pid, -1, ProcessName(p)));
    events.push_back(
        Json{{"ph", "M"}, {"name", "process_sort_index"}, {"pid", pid}, {"args", {{"sort_index", pid}}}});
    // Threads: named ones by name, then the others as they first appear.
    std::map<int64_t, std::string> names;
    // First time seen for each thread, used to order the threads that have no name.
    std::map<int64_t, uint64_t> first;
    for (const Record& r : p.records) {
      if (r.kind == 'N')
        names[r.tid] = r.text;
      else if (r.kind != 'C' && !first.count(r.tid))
        first[r.tid] = r.start;
    }
    std::vector<int64_t> tids;
    tids.reserve(first.size() + names.size());
    for (const auto& [tid, unused] : first) tids.push_back(tid);
    // Threads that were named but recorded nothing else still get a track.
    for (const auto& [tid, unused] : names)
      if (!first.count(tid)) tids.push_back(tid);
    auto threadRank = [&](int64_t tid) {
      const auto n = names.find(tid);
      // The main thread, whose id equals the process id on Linux, leads; named threads follow,
      // then unnamed ones by first appearance. The host thread id settles what is still equal.
      return std::make_tuple(tid == p.hostPid ? 0 : 1, n == names.end() ? 1 : 0,
                             n == names.end() ? std::string() : n->second,
                             first.count(tid) ? first[tid] : UINT64_MAX, tid);
    };
    std::sort(tids.begin(), tids.end(), [&](int64_t a, int64_t b) { return threadRank(a) < threadRank(b); });
    // Host thread ids become 1, 2, 3 in ranked order. Number 0 stays free for the power switch's
    // own track.
    std::map<int64_t, int> tidOf;
    for (size_t i = 0; i < tids.size(); ++i) {
      const int tid = static_cast<int>(i) + 1;
      tidOf[tids[i]] = tid;
      const auto n = names.find(tids[i]);
      const std::string name = n != names.end()       ? n->second
                               : tids[i] == p.hostPid ? std::string("main thread")
                                                      : "thread " + std::to_string(tid);
      events.push_back(Metadata("thread_name", pid, tid, name));
      events.push_back(Json{{"ph", "M"},
                            {"name", "thread_sort_index"},
                            {"pid", pid},
                            {"tid", tid},
                            {"args", {{"sort_index", tid}}}});
    }
    // Waits: one slice per wait, a wait taken up again at once continued.
    std::map<int64_t, Record> open;
    // A wait moves from here to open when its 'W' arrives, and from open to timed when no later
    // wait can extend it.
    std::map<int64_t, Record> waiting;  // begun, not ended yet
    std::map<int64_t, std::vector<Record>> stacks;
    auto flushWait = [&](int64_t t) {
      const auto it = open.find(t);
      if (it == open.end()) return;
      const Record& w = it->second;
      if (rel(w.start) >= limit) {
        open.erase(it);
        return;
      }
      // Cuts the wait at the limit: with limit 5000000, a wait from 4200000 to 5600000 lasts
      // 800000. The start is below the limit here, so the duration cannot wrap.
      const uint64_t end = std::min(rel(w.end), limit);
      timed.push_back(Json{{"ph", "X"},
                           {"cat", "wait"},
                           {"name", "wait: " + w.text},
                           {"pid", pid},
                           {"tid", tidOf[t]},
                           {"ts", rel(w.start)},
                           {"dur", end - rel(w.start)}});
      open.erase(it);
    };
    auto addWait = [&](Record w) {
      if (w.end <= w.start) return;  // took no instrument time
      w.text = WithoutHostPids(w.text);
      const auto it = open.find(w.tid);
      // Waits with the same text that touch are joined: 100 to 200 and 200 to 350 become one from
      // 100 to 350. The text is compared after the process ids are taken out.
      if (it != open.end() && it->second.text == w.text && it->second.end == w.start) {
        it->second.end = w.end;
        return;
      }
      flushWait(w.tid);
      // Kept back rather than written, since the next wait of this thread may continue it.
      open[w.tid] = w;
    };
    for (const Record& r : p.records) {
      switch (r.kind) {
        case 'w':
          waiting[r.tid] = r;
          break;
        case 'W': {
          const auto begun = waiting.find(r.tid);
          // An end without a begin has no start time or text to show, so it is ignored.
          if (begun == waiting.end()) break;
          Record w = begun->second;
          waiting.erase(begun);
          w.end = r.end;
          addWait(w);
          break;
        }
        case 'B':
          stacks[r.tid].push_back(r);
          break;
        case 'E': {
          auto& stack = stacks[r.tid];
          if (stack.empty()) break;
          // Steps nest, so an end closes the latest begin of its thread. Begins at 100 and 150
          // with ends at 180 and 300 give an inner slice of 30 and an outer one of 200. The name
          // comes from the begin.
          const Record b = stack.back();
          stack.pop_back();
          timed.push_back(Json{{"ph", "X"},
                               {"cat", "step"},
                               {"name", b.text},
                               {"pid", pid},
                               {"tid", tidOf[r.tid]},
                               {"ts", rel(b.start)},
                               {"dur", rel(r.start) - rel(b.start)}});
          break;
        }
        case 'I':
          timed.push_back(Json{{"ph", "i"},
                               {"s", "t"},
                               {"cat", "event"},
                               {"name", WithoutHostPids(r.text)},
                               {"pid", pid},
                               {"tid", tidOf[r.tid]},
                               {"ts", rel(r.start)}});
          break;
        case 'C':
          // Counters carry no tid, as the format ties them to the process.
          timed.push_back(Json{{"ph", "C"},
                               {"name", r.text},
                               {"pid", pid},
                               {"ts", rel(r.start)},
                               {"args", {{"value", r.value}}}});
          break;
        default:
          break;
      }
    }
    // Waits a killed program was in: they lasted to the end.
    for (auto& [t, w] : std::map<int64_t, Record>(waiting)) {
      Record whole = w;
      // Adding on puts the limit back on the records' clock, which addWait expects. A wait begun
      // at or after that instant is dropped there.
      whole.end = on + limit;
      addWait(whole);
    }
    // Runs after the unfinished waits were added, since they may extend an open one. The loop
    // walks a copy because flushWait erases from open.
    for (auto& [t, unused] : std::map<int64_t, Record>(open)) flushWait(t);
    // A slice still open when the cycle ended (a program that was killed).
    for (auto& [t, stack] : stacks)
      for (const Record& b : stack)
        timed.push_back(Json{{"ph", "X"},
                             {"cat", "step"},
                             {"name", b.text},
                             {"pid", pid},
                             {"tid", tidOf[t]},
                             {"ts", rel(b.start)},
                             {"dur", endUs > rel(b.start) ? endUs - rel(b.start) : 0}});
  }

  // The power switch's view: keys, screens, power-off, the LEDs.
  if (!haveSwitch) events.push_back(Metadata("process_name", 1, -1, "power switch"));
  events.push_back(Metadata("thread_name", 1, 0, "power switch"));
  // Scope "p" marks the instant across the whole process, whereas the recorded events above use
  // "t" for their thread. Times are taken as already relative to power-on.
  auto instant = [&](uint64_t us, const std::string& name, const char* cat) {
    timed.push_back(
        Json{{"ph", "i"}, {"s", "p"}, {"cat", cat}, {"name", name}, {"pid", 1}, {"tid", 0}, {"ts", us}});
  };
  if (report.display) {
    for (const PressedKey& k : report.display->keys) instant(uint64_t{k.ms} * 1000, "key " + k.name, "key");
    for (const PresenterSummary::Screen& s : report.display->screensNoted)
      instant(uint64_t{s.ms} * 1000, "screen: " + s.name, "screen");
  }
  if (report.powerOffKeyMs) instant(*report.powerOffKeyMs * 1000, "power-off", "power");
  instant(endUs, "end: " + report.end, "power");
  // Other pins in the history are left out of the trace.
  for (const PinChange& c : report.pinHistory)
    if (c.pin.rfind("LED_", 0) == 0 || c.pin == "LC_ENA")
      timed.push_back(Json{
          {"ph", "C"}, {"name", c.pin}, {"pid", 1}, {"ts", c.atMs * 1000}, {"args", {{"value", c.value}}}});

  // In time order, then by track and text: the same order at every run.
  std::stable_sort(timed.begin(), timed.end(), [](const Json& a, const Json& b) {
    // Counters have no tid and count as -1, which puts them ahead of thread events of the same
    // time and process.
    return std::make_tuple(a["ts"].get<uint64_t>(), a["pid"].get<int>(), a.value("tid", -1),
                           a["name"].get<std::string>(), a["ph"].get<std::string>()) <
           std::make_tuple(b["ts"].get<uint64_t>(), b["pid"].get<int>(), b.value("tid", -1),
                           b["name"].get<std::string>(), b["ph"].get<std::string>());
  });
  // The metadata is already in events, so the names of processes and threads precede everything
  // timed.
  for (Json& e : timed) events.push_back(std::move(e));
  const Json other{{"producer", "ulmix run --trace"},
                   {"clock", "instrument time since power-on, microseconds"},
                   {"end", report.end}};
  // One event a line: a file that diff and grep can read.
  std::string out = "{\"displayTimeUnit\":\"ms\",\"otherData\":" + other.dump() + ",\"traceEvents\":[\n";
  for (size_t i = 0; i < events.size(); ++i)
    out += events[i].dump(-1, ' ', false, Json::error_handler_t::replace) +
           (i + 1 < events.size() ? ",\n" : "\n");
  out += "]}";
  return out;
}

bool WriteTrace(const std::filesystem::path& file, const std::filesystem::path& root, const RunReport& report,
                uint64_t powerOnMicros, std::string* error) {
  // Has to come before the removal below, because it reads the record files.
  const std::string text = TraceJson(root, report, powerOnMicros);
  // The programs' records are in the trace now: the device keeps none.
  std::error_code removed;
  std::filesystem::remove_all(TraceFolder(root), removed);
  // Written beside the target and then renamed over it, so a failed write leaves an earlier trace
  // untouched and a reader does not meet half a file.
  const std::filesystem::path aside = file.string() + ".new";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text << "\n";
    if (!out.flush()) {
      if (error) *error = aside.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(aside, file, ec);
  if (ec && error) *error = file.string() + ": " + ec.message();
  return !ec;
}

}  // namespace host
