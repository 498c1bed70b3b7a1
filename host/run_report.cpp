// The run report (run_report.h): collected once from the device root after
// the cycle, then written out as text here and as JSON in report_json.cpp.
#include "host/run_report.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "host/report_json.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "sim/bus_time.h"
#include "sim/firmware_journal.h"
#include "sim/gpio_model.h"
#include "sim/hw_state.h"
#include "sim/module_journal.h"

namespace host {
namespace {

RecordValue ReadValue(const plat::reg::Key& key, const char16_t* name) {
  RecordValue v;
  uint32_t type = 0, size = 0;
  if (!key.QueryValue(name, &type, nullptr, &size)) return v;
  std::string data(size, '\0');
  if (!key.QueryValue(name, &type, data.data(), &size)) return v;
  v.present = true;
  v.bytes = size;
  if (type == plat::reg::kTypeDword && size == 4) {
    const auto* b = reinterpret_cast<const uint8_t*>(data.data());
    const uint32_t n = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    v.text = std::to_string(static_cast<int32_t>(n));
  } else {
    std::u16string wide(size / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(static_cast<uint8_t>(data[2 * i]) |
                                      static_cast<uint8_t>(data[2 * i + 1]) << 8);
    v.text = plat::WideToUtf8(wide);
  }
  return v;
}

uint64_t MsSince(uint64_t micros, uint64_t since) {
  return micros > since ? (micros - since) / 1000 : 0;
}

std::string Ms(uint64_t ms) {
  return "+" + std::to_string(ms) + " ms";
}

void CollectSelfTest(RunReport& r) {
  const char16_t* const names[] = {u"Name", u"Step", u"State", u"Comment", u"ErrorCode", u"BlinkCode"};
  // Some forty reads: the table as one state of the registry, and one read
  // lock for all of them.
  const plat::reg::ReadBatch batch;
  std::unique_ptr<plat::reg::Key> base = plat::reg::Key::Open(u"_SelfTest");
  const RecordValue count = base ? ReadValue(*base, u"NrOfTests") : RecordValue{};
  if (count.present) r.selfTestCount = std::atoi(count.text.c_str());
  const int n = r.selfTestCount.value_or(0);
  for (uint32_t i = 0; i < 6; ++i) {
    SelfTestSlot slot;
    slot.index = i;
    slot.inTable = static_cast<int>(i) < n;
    const std::u16string path = u"_SelfTest\\Test" + plat::Utf8ToWide(std::to_string(i));
    std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(path);
    slot.keyPresent = key != nullptr;
    for (int j = 0; j < 6 && key; ++j) slot.values[j] = ReadValue(*key, names[j]);
    r.selfTest.push_back(slot);
  }
}

// FirmwareMain's starts, read from its modules' journal ("t=MS start=N
// text"): a start shows as the line with the command line the modules were
// given, and ends with a restart request (exit code 33) or with the modules'
// release (FirmwareMain itself always ends with 0).
void CollectModuleStarts(const std::vector<std::string>& lines, std::vector<FirmwareStartRecord>* starts) {
  std::vector<FirmwareStartRecord> found;
  for (const std::string& line : lines) {
    unsigned long long t = 0;
    unsigned number = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "t=%llu start=%u %n", &t, &number, &used) != 2) continue;
    const std::string text = line.substr(static_cast<size_t>(used));
    unsigned long window = 0;
    char self[16] = {}, records[16] = {};
    // Every process of the firmware reads its command line once.
    if (std::sscanf(text.c_str(), "shell window %lu, self test %15[^,], records %15s", &window, self,
                    records) == 3) {
      FirmwareStartRecord s;
      s.number = static_cast<uint32_t>(found.size() + 1);
      s.atMs = t;
      s.atMicros = t * 1000;
      s.commandLine = " " + std::to_string(window) + "," + self + "," + records;
      s.program = "FirmwareMain";
      s.end = "did not end (ended by the power switch)";
      s.fromModuleJournal = true;
      found.push_back(s);
      continue;
    }
    if (found.empty()) continue;
    if (text == "exit 33") {
      found.back().end = "exit code 33";
      found.back().exitCode = 33;
    }
    if (text == "RCS_Deinit") {
      found.back().end = "exit code 0";
      found.back().exitCode = 0;
    }
  }
  starts->insert(starts->end(), found.begin(), found.end());
}

// When no firmware started: what each start file the shell reads names, and
// whether that program is on the device, so that a mistyped or missing
// program shows in the report and not only as a start screen that stays.
// The shell's own reading: the first line, blanks and control characters
// trimmed, Windows-1252 (UTF-8 after a UTF-8 byte order mark); a bare name
// is looked for in \Windows\.
void CollectStartFiles(std::vector<StartFileRecord>* out) {
  for (const char16_t* file : {u"\\Nand Flash\\Network\\AutoStart\\startup.txt", u"\\Windows\\startup.txt"}) {
    std::string text;
    if (!plat::fs::Exists(file)) continue;
    StartFileRecord rec;
    rec.file = plat::WideToUtf8(file);
    if (!plat::fs::ReadWholeFile(file, text, 4096)) {
      rec.problem = "cannot be read";
      out->push_back(rec);
      continue;
    }
    const bool utf8 = text.starts_with("\xEF\xBB\xBF");  // as the shell reads it: a UTF-8 mark is skipped
    if (utf8) text.erase(0, 3);
    text = text.substr(0, std::min(text.find('\n'), text.find('\0')));
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    const std::string_view line = std::string_view(text).substr(start);
    plat::WString program = utf8 ? plat::Utf8ToWide(line) : plat::Cp1252ToWide(line);
    if (program.empty()) {
      rec.problem = "names no program";
      out->push_back(rec);
      continue;
    }
    if (program.find(u'\\') == plat::WString::npos) program = u"\\Windows\\" + program;
    rec.program = plat::WideToUtf8(program);
    rec.onDevice = plat::fs::Exists(program);
    out->push_back(rec);
  }
}

std::string PinName(uint8_t bank, uint8_t pin) {
  for (const sim::PinWiring& w : sim::PinTable())
    if (w.bank == bank && w.pin == pin) return w.name;
  return std::to_string(bank) + "." + std::to_string(pin);
}

void AppendSelfTestText(const RunReport& r, std::string& out) {
  out += "Self test (registry _SelfTest, NrOfTests " +
         (r.selfTestCount ? std::to_string(*r.selfTestCount) : std::string("missing")) + "):\n";
  out +=
      plat::FormatNarrowString("  %-20s %-15s %-8s %-22s %s\n", "Name", "Step", "State", "Comment", "Error");
  std::string records = "Self-test records:\n";
  for (const SelfTestSlot& s : r.selfTest) {
    const RecordValue* v = s.values;
    if (s.inTable)
      out += plat::FormatNarrowString("  %-20s %-15s %-8s %-22s %s\n", v[0].text, v[1].text, v[2].text,
                                      v[3].text, v[4].text);
    records += "  Test" + std::to_string(s.index) + ":" + (s.keyPresent ? "" : " key missing");
    for (int j = 0; j < 6 && s.keyPresent; ++j)
      records += std::string(" ") + kSelfTestValueNames[j] + "=" +
                 (v[j].present ? "\"" + v[j].text + "\"(" + std::to_string(v[j].bytes) + ")" : "-");
    records += "\n";
  }
  out += records;
}

void AppendDisplayText(const PresenterSummary& s, std::string& out) {
  out += "Display (" + s.backend + "): " + std::to_string(s.changes) + " changes, " +
         std::to_string(s.frames.size()) + " screens shown\n";
  for (const WrittenFrame& f : s.frames)
    out += "  +" + std::to_string(f.ms) + " ms" + (f.file.empty() ? "" : "  " + f.file.filename().string()) +
           "\n";
  if (!s.screensNoted.empty()) {
    out += "Screens named by the programs:\n";
    for (const PresenterSummary::Screen& n : s.screensNoted)
      out += "  +" + std::to_string(n.ms) + " ms " + n.name + "\n";
  }
  out += "Last status-line text: " +
         (s.statusText.empty() ? std::string("none")
                               : "\"" + s.statusText + "\" (+" + std::to_string(s.statusMs) + " ms)") +
         "\n";
  out += "Keys pressed: " + std::to_string(s.keys.size()) + "\n";
  for (const PressedKey& k : s.keys) {
    out += "  +" + std::to_string(k.ms) + " ms " + k.name + (k.scripted ? " (script)" : "");
    if (!k.delivered) {
      out += ": no window took it\n";
      continue;
    }
    if (k.frameAfterMs >= 0) {
      char buf[48];
      std::snprintf(buf, sizeof buf, ": frame after %.1f ms\n", k.frameAfterMs);
      out += buf;
    } else {
      out += ": no changed frame within 1 s\n";
    }
  }
  if (!s.framesFolder.empty())
    out += "Frames: " + std::to_string(s.frames.size()) + " PNG files in " + s.framesFolder.string() +
           (s.frames.empty() ? "" : " (last " + s.frames.back().file.filename().string() + ")") + "\n";
}

// Whether a program of the instrument other than the shell was found
// waiting on something a key cannot bring (an event, a mutex, a process).
bool FirmwareWaitsOnItsOwn(const std::string& deadlock) {
  size_t pos = 0;
  for (std::string_view text(deadlock); pos < text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find("UlmixShell") != std::string_view::npos) continue;
    if (line.find("event \"") != std::string_view::npos || line.find("mutex \"") != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

bool ShownJournalLine(const std::string& line) {
  return line.find(" RTDBSend_") != std::string::npos || line.find(" modules started") != std::string::npos ||
         line.find(" quit (") != std::string::npos || line.find(" restart (") != std::string::npos ||
         line.find(" exit 33") != std::string::npos || line.find("UlmixShutdown") != std::string::npos ||
         line.find(" key 0x") != std::string::npos;
}

RunReport CollectRunReport(const std::filesystem::path& root, const PowerCycleResult& result,
                           const PresenterSummary* display) {
  RunReport r;
  r.end = std::string(EndText(result.end));
  r.endKey = std::string(EndInfo(result.end).key);
  r.exitStatus = ExitStatus(result.end);
  r.shellExitCode = result.shellExitCode;
  r.shellPeakMemoryKiB = result.shellPeakRssKiB;
  r.instrumentMs = result.instrumentMs;
  r.wallMs = result.wallMs;
  r.speed = result.speed;
  r.endedProcesses = result.endedProcesses;
  if (!result.damagedRegistryKeptAs.empty()) {
    r.damagedRegistryKeptAs = result.damagedRegistryKeptAs.filename().string();
    r.damagedRegistryWhy = result.damagedRegistryWhy;
  }
  r.killedAtMs = result.killedAt;
  r.killed = result.killed;
  if (!result.switchOffAskedFor.empty()) {
    r.switchOffAskedFor = result.switchOffAskedFor;
    r.switchOffAskedAtMs = result.switchOffAskedAtMs;
    r.endHint = "The power switch asked the instrument to switch off at +" +
                std::to_string(result.switchOffAskedAtMs) + " ms (" + result.switchOffAskedFor +
                "): the firmware was asked to quit, as Modules.quit=1 does.";
  }
  if (result.end == CycleEnd::DidNotSwitchOff)
    r.endHint +=
        std::string(r.endHint.empty() ? "" : "\n") + "It was still on " +
        std::to_string(kSwitchOffGraceMs / 1000) +
        " s of instrument time later; its processes were killed. A screen that waits for a key\n"
        "(the start screen after a failed self test) switches off with its power key: --keys \"MS:F20\".";
  if (result.end == CycleEnd::Deadlocked) {
    r.deadlock = result.deadlock;
    // Most often nothing is wrong: a screen waits for the user (the start
    // screen after a failed self test or firmware start), and at full speed
    // nothing else will ever happen. A firmware that waits for something
    // of its own is another matter: no key can help it.
    if (FirmwareWaitsOnItsOwn(result.deadlock))
      r.deadlockHint =
          "A program of the instrument waits for something nothing will give it (above): keys cannot\n"
          "help. Look at what it waits for (a scenario's [Firmware] hang, an event never set).";
    else if (result.deadlock.find("waits for the window thread's messages") != std::string::npos)
      r.deadlockHint =
          "A window waits for a key and nothing else is due: give the keys with --keys \"MS:KEY ...\"\n"
          "or run at a paced --speed, where the instrument waits for them until the time-out.";
  }

  CollectSelfTest(r);
  std::shared_ptr<sim::HardwareState> state = sim::HardwareState::Open(root, nullptr);
  uint64_t onMicros = 0, offMicros = 0;
  bool powered = true;
  if (state) {
    sim::HardwareState::Lock l(*state);
    onMicros = state->Data().powerOnMicros;
    offMicros = state->Data().powerOffMicros;
    powered = state->Data().powered != 0;
  }
  for (const sim::FirmwareStart& s : sim::ReadStarts(root)) {
    FirmwareStartRecord rec;
    rec.number = s.number;
    rec.atMicros = s.startedMicros > onMicros ? s.startedMicros - onMicros : 0;
    rec.atMs = rec.atMicros / 1000;
    rec.commandLine = s.commandLine;
    rec.program = s.program;
    rec.busMicrosBefore = s.busMicros;
    if (s.ended) {
      rec.exitCode = static_cast<int32_t>(s.exitCode);
      rec.end = "exit code " + std::to_string(s.exitCode);
    } else {
      rec.end = "did not end (ended by the power switch)";
    }
    r.firmwareStarts.push_back(rec);
  }
  r.moduleJournal = sim::ReadModuleJournal(root);
  CollectModuleStarts(r.moduleJournal, &r.firmwareStarts);
  if (r.firmwareStarts.empty()) CollectStartFiles(&r.startFiles);
  // A start that did not end was ended by the power switch only when the
  // switch says so; else it was killed (--kill-at), or died by itself.
  for (FirmwareStartRecord& s : r.firmwareStarts) {
    if (s.end != "did not end (ended by the power switch)") continue;
    // "\Windows\FirmwareStandIn.exe" or "FirmwareMain": the file name.
    std::string file = s.program.substr(s.program.find_last_of('\\') + 1);
    if (file.size() < 4 || ::strcasecmp(file.c_str() + file.size() - 4, ".exe") != 0) file += ".exe";
    const auto named = [&](const std::string& p) {
      return ::strncasecmp(p.c_str(), (file + " (pid ").c_str(), file.size() + 6) == 0;
    };
    if (std::any_of(r.endedProcesses.begin(), r.endedProcesses.end(), named)) continue;
    s.end = named(r.killed) ? "did not end (killed by --kill-at)" : "did not end (killed)";
  }
  std::error_code ec;
  r.explorerStarted = std::filesystem::exists(root / "hw" / "explorer.log", ec);
  if (state) {
    sim::GpioModel gpio(state);
    const sim::PinWiring* lcEna = sim::FindPin("LC_ENA");
    for (const sim::PinEvent& e : gpio.History()) {
      if (e.micros < onMicros) continue;
      r.pinHistory.push_back(PinChange{MsSince(e.micros, onMicros), PinName(e.bank, e.pin), e.value});
      if (!r.lcEnaHighMs && lcEna && e.bank == lcEna->bank && e.pin == lcEna->pin && e.value)
        r.lcEnaHighMs = MsSince(e.micros, onMicros);
    }
  }
  if (!powered) r.powerOffKeyMs = MsSince(offMicros, onMicros);
  // The modelled share of the instrument time: what the bus models waited.
  const sim::BusTime bus = state ? sim::ReadBusTime(*state) : sim::BusTime{};
  r.busMicros = bus.micros;
  r.busTransfers = bus.transfers;
  if (display) r.display = *display;
  return r;
}

std::string RunReportText(const RunReport& r) {
  std::string out = "\n\n=== Boot report ===\n";
  if (!r.damagedRegistryKeptAs.empty())
    out += "Registry: damaged at power-on (" + r.damagedRegistryWhy + "), kept aside as " +
           r.damagedRegistryKeptAs + "; started from the factory registry\n";
  AppendSelfTestText(r, out);
  out += "Firmware starts: " + std::to_string(r.firmwareStarts.size()) + "\n";
  for (const FirmwareStartRecord& s : r.firmwareStarts)
    out += "  start " + std::to_string(s.number) + " at " + Ms(s.atMs) + ": command line \"" + s.commandLine +
           "\" " + s.end + (s.fromModuleJournal ? " (FirmwareMain)" : "") + "\n";
  for (const StartFileRecord& f : r.startFiles) {
    if (!f.problem.empty())
      out += "  " + f.file + (f.problem == "cannot be read" ? ": " : " ") + f.problem + "\n";
    else
      out += "  " + f.file + " names " + f.program + (f.onDevice ? "\n" : ", which is not on the device\n");
  }
  if (!r.moduleJournal.empty()) {
    out += "Firmware modules (hw/modules.log, " + std::to_string(r.moduleJournal.size()) + " lines):\n";
    for (const std::string& line : r.moduleJournal)
      if (ShownJournalLine(line)) out += "  " + line + "\n";
  }
  if (r.explorerStarted) out += "Desktop explorer.exe: started\n";
  out += "LC_ENA high: " + (r.lcEnaHighMs ? Ms(*r.lcEnaHighMs) : std::string("never")) + "\n";
  out += "Power-off key: " + (r.powerOffKeyMs ? Ms(*r.powerOffKeyMs) : std::string("not received")) + "\n";
  out += "Shell exit code: " + std::to_string(r.shellExitCode) + "\n";
  out += "Shell peak memory: " + std::to_string(r.shellPeakMemoryKiB) + " KiB\n";
  out += "End: " + r.end + "\n";
  if (!r.endHint.empty()) {
    std::string hint = "  " + r.endHint;
    for (size_t p = hint.find('\n'); p != std::string::npos; p = hint.find('\n', p + 3))
      hint.insert(p + 1, "  ");
    out += hint + "\n";
  }
  if (r.killedAtMs != 0)
    out += "Killed at +" + std::to_string(r.killedAtMs) +
           " ms (--kill-at): " + (r.killed.empty() ? std::string("no such process ran") : r.killed) + "\n";
  std::string ended;
  for (const std::string& p : r.endedProcesses) ended += (ended.empty() ? "" : ", ") + p;
  out += "Ended by the power switch: " + (ended.empty() ? std::string("none") : ended) + "\n";
  if (!r.deadlock.empty()) {
    out += "Deadlock: " + r.deadlock;
    if (!r.deadlockHint.empty()) {
      std::string hint = "  " + r.deadlockHint;
      for (size_t p = hint.find('\n'); p != std::string::npos; p = hint.find('\n', p + 3))
        hint.insert(p + 1, "  ");
      out += hint + "\n";
    }
  }
  out += "Bus time: " + std::to_string(r.busMicros) + " us waited in " + std::to_string(r.busTransfers) +
         " transfers";
  const auto first = std::find_if(r.firmwareStarts.begin(), r.firmwareStarts.end(),
                                  [](const FirmwareStartRecord& s) { return !s.fromModuleJournal; });
  if (first != r.firmwareStarts.end())
    out += "; " + std::to_string(first->busMicrosBefore) + " us before firmware start 1 at +" +
           std::to_string(first->atMicros) + " us";
  out += "\n";
  out += "Time: instrument " + std::to_string(r.instrumentMs) + " ms, wall " + std::to_string(r.wallMs) +
         " ms, speed " + r.speed + "\n";
  if (r.display) AppendDisplayText(*r.display, out);
  return out;
}

std::filesystem::path LastReportFolder(const std::filesystem::path& deviceRoot) {
  return deviceRoot / "report";
}

namespace {

bool ReplaceFile(const std::filesystem::path& file, const std::string& text, std::string* error) {
  const std::filesystem::path aside = file.string() + ".new";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      if (error) *error = aside.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(aside, file, ec);
  if (ec) {
    if (error) *error = file.string() + ": " + ec.message();
    std::filesystem::remove(aside, ec);
    return false;
  }
  return true;
}

// A kept report file replaced as a whole, without making a file: the text
// goes into the spare beside it, which is then exchanged with the file, so
// a reader sees the old report or the new one and the spare is left holding
// the old one for the next run to write over. Every boot saves its report,
// and making a file (and removing the one it replaces) is the dearest file
// work of a boot on a much-used file system. Where the file system cannot
// exchange, or there is no report yet, the spare is renamed over the file.
bool ReplaceKeptFile(const std::filesystem::path& file, const std::string& text, std::string* error) {
  const std::filesystem::path spare = file.string() + ".spare";
  // A spare that is not a plain file (a link, say, or what an exchange with
  // a link put there) is removed, never followed, and a new one made.
  struct stat st {};
  if (::lstat(spare.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::error_code gone;
    std::filesystem::remove(spare, gone);
  }
  const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    if (error) *error = spare.string() + ": cannot be written";
    return false;
  }
  if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) return true;
  std::error_code ec;
  std::filesystem::rename(spare, file, ec);
  if (ec) {
    if (error) *error = file.string() + ": " + ec.message();
    std::filesystem::remove(spare, ec);
    return false;
  }
  return true;
}

}  // namespace

bool WriteRunReportJson(const std::filesystem::path& file, const RunReport& report, std::string* error) {
  return ReplaceFile(file, RunReportJson(report) + "\n", error);
}

bool SaveLastReport(const std::filesystem::path& deviceRoot, const RunReport& report, std::string* error) {
  const std::filesystem::path folder = LastReportFolder(deviceRoot);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error) *error = folder.string() + ": " + ec.message();
    return false;
  }
  return ReplaceKeptFile(folder / "last.txt", RunReportText(report), error) &&
         ReplaceKeptFile(folder / "last.json", RunReportJson(report) + "\n", error);
}

}  // namespace host
