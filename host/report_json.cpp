// The run report as JSON (report_json.h). nlohmann's ordered_json keeps the
// keys in the order written here, so that the file reads as the text does
// and two reports of one scenario compare line by line.
#include "host/report_json.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace host {
namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes null, so its key stays in the report. Both branches are made Json
// because the conditional needs one common type.
template <typename T>
Json Optional(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// The byte count is the size of the stored value, not the length of the text: a DWORD of
// 0xFFFFFFFF gives "-1" with 4 bytes.
Json RecordJson(const RecordValue& v) {
  if (!v.present) return nullptr;
  return Json{{"text", v.text}, {"bytes", v.bytes}};
}

Json SelfTestJson(const RunReport& r) {
  Json slots = Json::array();
  for (const SelfTestSlot& s : r.selfTest) {
    // The two flags are independent: with a count of 2, slots 0 and 1 are in the table even if a
    // key is missing, and slot 4 may have a key without being in it.
    Json slot{{"index", s.index}, {"key_present", s.keyPresent}, {"in_table", s.inTable}};
    // The fields a script asks for, typed; "records" keeps what the
    // registry holds, sizes included.
    auto text = [&s](int i) { return s.values[i].present ? Json(s.values[i].text) : Json(nullptr); };
    // Null means only that the value is absent; text that does not start with a number gives 0.
    auto number = [&s](int i) {
      return s.values[i].present ? Json(std::strtol(s.values[i].text.c_str(), nullptr, 10)) : Json(nullptr);
    };
    // These indexes rely on the order in which CollectSelfTest reads the values: Name, Step,
    // State, Comment, ErrorCode, BlinkCode. A change there must be made here and in
    // kSelfTestValueNames too.
    slot["name"] = text(0);
    slot["step"] = text(1);
    slot["state"] = text(2);
    slot["comment"] = text(3);
    slot["error_code"] = number(4);
    slot["blink_code"] = number(5);
    Json records = Json::object();
    for (int j = 0; j < 6; ++j) records[kSelfTestValueNames[j]] = RecordJson(s.values[j]);
    slot["records"] = records;
    slots.push_back(slot);
  }
  // The count is null when NrOfTests is missing. It does not limit the slots, which are listed
  // whether or not the table includes them.
  return Json{{"count", Optional(r.selfTestCount)}, {"slots", slots}};
}

// Frames carry bare file names, since the folder is given once under "host"; a frame without a PNG
// file has null. For keys, a negative delay becomes null, so a delay of 0 still counts as
// measured.
Json DisplayJson(const PresenterSummary& s) {
  Json frames = Json::array();
  for (const WrittenFrame& f : s.frames)
    frames.push_back(
        Json{{"ms", f.ms}, {"file", f.file.empty() ? Json(nullptr) : Json(f.file.filename().string())}});
  Json screens = Json::array();
  for (const PresenterSummary::Screen& n : s.screensNoted)
    screens.push_back(Json{{"ms", n.ms}, {"name", n.name}});
  Json keys = Json::array();
  for (const PressedKey& k : s.keys)
    keys.push_back(Json{{"ms", k.ms},
                        {"name", k.name},
                        {"scripted", k.scripted},
                        {"delivered", k.delivered},
                        {"host_frame_after_ms", k.frameAfterMs >= 0 ? Json(k.frameAfterMs) : Json(nullptr)}});
  // Without a text the whole entry is null, so its time of 0 cannot be read as a status line at
  // power-on.
  Json status = s.statusText.empty() ? Json(nullptr) : Json{{"text", s.statusText}, {"ms", s.statusMs}};
  return Json{{"backend", s.backend}, {"host_changes_seen", s.changes}, {"host_frames", frames},
              {"screens", screens},   {"status_line", status},          {"keys", keys}};
}

// "NAME (pid N)" as the power switch names them.
Json EndedJson(const std::vector<std::string>& ended) {
  Json out = Json::array();
  for (const std::string& p : ended) {
    // Searched from the end, so that a program name which itself contains this mark is still split
    // at the last one.
    const size_t open = p.rfind(" (pid ");
    if (open == std::string::npos) {
      out.push_back(Json{{"program", p}, {"host_pid", nullptr}});
      continue;
    }
    // The 6 skips " (pid ", and strtol stops at the closing bracket: "UlmixShell.exe (pid 412)"
    // has the mark at 14, so the name is the first 14 characters and the number is read from 20.
    out.push_back(
        Json{{"program", p.substr(0, open)}, {"host_pid", std::strtol(p.c_str() + open + 6, nullptr, 10)}});
  }
  return out;
}

}  // namespace

// Each top-level key is set in every report, with null or an empty array where there is nothing to
// tell, so readers need not test for keys. The text has no final newline; the callers that write
// files add it.
std::string RunReportJson(const RunReport& r) {
  Json j;
  j["schema"] = "ulmix-run-report";
  j["version"] = RunReport::kSchemaVersion;
  // Whether a switch-off was asked for is decided by its reason, not its time, so a request at 0
  // ms keeps its time.
  j["end"] = Json{
      {"kind", r.end},
      {"key", r.endKey},
      {"switch_off_asked_for", r.switchOffAskedFor.empty() ? Json(nullptr) : Json(r.switchOffAskedFor)},
      {"switch_off_asked_at_ms", r.switchOffAskedFor.empty() ? Json(nullptr) : Json(r.switchOffAskedAtMs)},
      {"exit_status", r.exitStatus},
      {"hint", r.endHint.empty() ? Json(nullptr) : Json(r.endHint)},
      {"deadlock", r.deadlock.empty() ? Json(nullptr) : Json(r.deadlock)},
      {"deadlock_hint", r.deadlockHint.empty() ? Json(nullptr) : Json(r.deadlockHint)},
      {"ended_processes", EndedJson(r.endedProcesses)}};
  j["time"] = Json{{"instrument_ms", r.instrumentMs}, {"speed", r.speed}};
  j["shell"] = Json{{"exit_code", r.shellExitCode}};
  // What differs from run to run of the same scenario: the host's.
  j["host"] = Json{
      {"wall_ms", r.wallMs},
      {"shell_peak_memory_kib", r.shellPeakMemoryKiB},
      {"frames_folder", r.display && !r.display->framesFolder.empty() ? Json(r.display->framesFolder.string())
                                                                      : Json(nullptr)}};
  j["damaged_registry"] = r.damagedRegistryKeptAs.empty()
                              ? Json(nullptr)
                              : Json{{"kept_as", r.damagedRegistryKeptAs}, {"why", r.damagedRegistryWhy}};
  j["self_test"] = SelfTestJson(r);
  // Starts taken from the module journal are numbered from 1 on their own, so two entries can
  // share a number; "from_module_journal" tells them apart. Their "at_us" is the millisecond time
  // multiplied by 1000.
  Json starts = Json::array();
  for (const FirmwareStartRecord& s : r.firmwareStarts)
    starts.push_back(Json{{"number", s.number},
                          {"at_ms", s.atMs},
                          {"at_us", s.atMicros},
                          {"program", s.program},
                          {"command_line", s.commandLine},
                          {"exit_code", Optional(s.exitCode)},
                          {"end", s.end},
                          {"bus_us_before", s.busMicrosBefore},
                          {"from_module_journal", s.fromModuleJournal}});
  j["firmware_starts"] = starts;
  // Filled only when no firmware start was found; otherwise the array is empty.
  Json files = Json::array();
  for (const StartFileRecord& f : r.startFiles)
    files.push_back(Json{{"file", f.file},
                         {"problem", f.problem.empty() ? Json(nullptr) : Json(f.problem)},
                         {"program", f.program.empty() ? Json(nullptr) : Json(f.program)},
                         {"on_device", f.onDevice}});
  j["start_files"] = files;
  // The full journal, whereas the text report shows only the lines ShownJournalLine picks.
  j["module_journal"] = r.moduleJournal;
  j["explorer_started"] = r.explorerStarted;
  Json pins = Json::array();
  for (const PinChange& p : r.pinHistory)
    pins.push_back(Json{{"ms", p.atMs}, {"pin", p.pin}, {"value", p.value}});
  // The first time LC_ENA went high since power-on, or null if it never did; the history holds the
  // later changes as well.
  j["pins"] = Json{{"lc_ena_high_ms", Optional(r.lcEnaHighMs)},
                   {"power_off_key_ms", Optional(r.powerOffKeyMs)},
                   {"history", pins}};
  j["bus_time"] = Json{{"us", r.busMicros}, {"transfers", r.busTransfers}};
  j["display"] = r.display ? DisplayJson(*r.display) : Json(nullptr);
  // Strings are the system's UTF-8; anything else is replaced, not refused.
  return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace host
