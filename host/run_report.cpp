#include "host/boot_report.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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

struct RecordValue {
  bool present = false;
  std::string text;  // strings (UTF-8) and numbers (decimal)
  uint32_t bytes = 0;
};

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

std::string Ms(uint64_t micros, uint64_t since) {
  return "+" + std::to_string(micros > since ? (micros - since) / 1000 : 0) + " ms";
}

void AppendRegistry(std::string& out) {
  const char16_t* const names[] = {u"Name", u"Step", u"State", u"Comment", u"ErrorCode", u"BlinkCode"};
  std::unique_ptr<plat::reg::Key> base = plat::reg::Key::Open(u"_SelfTest");
  const RecordValue count = base ? ReadValue(*base, u"NrOfTests") : RecordValue{};
  out += "Self test (registry _SelfTest, NrOfTests " + (count.present ? count.text : std::string("missing")) +
         "):\n";
  out +=
      plat::FormatNarrowString("  %-20s %-15s %-8s %-22s %s\n", "Name", "Step", "State", "Comment", "Error");
  const int n = count.present ? std::atoi(count.text.c_str()) : 0;
  std::string records = "Self-test records:\n";
  for (int i = 0; i < 6; ++i) {
    const std::u16string path = u"_SelfTest\\Test" + plat::Utf8ToWide(std::to_string(i));
    std::unique_ptr<plat::reg::Key> key = plat::reg::Key::Open(path);
    RecordValue v[6];
    for (int j = 0; j < 6 && key; ++j) v[j] = ReadValue(*key, names[j]);
    if (i < n)
      out += plat::FormatNarrowString("  %-20s %-15s %-8s %-22s %s\n", v[0].text, v[1].text, v[2].text,
                                      v[3].text, v[4].text);
    records += "  Test" + std::to_string(i) + ":" + (key ? "" : " key missing");
    for (int j = 0; j < 6 && key; ++j)
      records += std::string(" ") + plat::WideToUtf8(names[j]) + "=" +
                 (v[j].present ? "\"" + v[j].text + "\"(" + std::to_string(v[j].bytes) + ")" : "-");
    records += "\n";
  }
  out += records;
}

// What the firmware asked of its modules and how each start ended (the
// journal keeps more: thread and device lines).
// FirmwareMain's starts, read from its modules' journal ("t=MS start=N
// text"): a start shows as the line with the command line the modules were
// given, and ends with a restart request (exit code 33) or with the modules'
// release (FirmwareMain itself always ends with 0).
struct ModuleStart {
  uint32_t number = 0;      // 1 for the first start of the power cycle
  std::string at;           // "+1590 ms"
  std::string commandLine;  // " 3145729,0,0"
  std::string end = "did not end (ended by the power switch)";
};

std::vector<ModuleStart> ModuleStarts(const std::vector<std::string>& lines) {
  std::vector<ModuleStart> starts;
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
      ModuleStart s;
      s.number = static_cast<uint32_t>(starts.size() + 1);
      s.at = "+" + std::to_string(t) + " ms";
      s.commandLine = " " + std::to_string(window) + "," + self + "," + records;
      starts.push_back(s);
      continue;
    }
    if (starts.empty()) continue;
    if (text == "exit 33") starts.back().end = "exit code 33";
    if (text == "RCS_Deinit") starts.back().end = "exit code 0";
  }
  return starts;
}

void AppendModuleJournal(const std::filesystem::path& root, std::string* out) {
  const std::vector<std::string> lines = sim::ReadModuleJournal(root);
  if (lines.empty()) return;
  *out += "Firmware modules (hw/modules.log, " + std::to_string(lines.size()) + " lines):\n";
  for (const std::string& line : lines) {
    const bool shown =
        line.find(" RTDBSend_") != std::string::npos || line.find(" modules started") != std::string::npos ||
        line.find(" quit (") != std::string::npos || line.find(" restart (") != std::string::npos ||
        line.find(" exit 33") != std::string::npos || line.find("UlmixShutdown") != std::string::npos ||
        line.find(" key 0x") != std::string::npos;
    if (shown) *out += "  " + line + "\n";
  }
}

// When no firmware started: what each start file the shell reads names, and
// whether that program is on the device, so that a mistyped or missing
// program shows in the report and not only as a start screen that stays.
// The shell's own reading: the first line, blanks and control characters
// trimmed, Windows-1252 (UTF-8 after a UTF-8 byte order mark); a bare name
// is looked for in \Windows\.
void AppendStartFiles(std::string* out) {
  for (const char16_t* file : {u"\\Nand Flash\\Network\\AutoStart\\startup.txt", u"\\Windows\\startup.txt"}) {
    std::string text;
    if (!plat::fs::Exists(file)) continue;
    const std::string name = plat::WideToUtf8(file);
    if (!plat::fs::ReadWholeFile(file, text, 4096)) {
      *out += "  " + name + ": cannot be read\n";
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
      *out += "  " + name + " names no program\n";
      continue;
    }
    if (program.find(u'\\') == plat::WString::npos) program = u"\\Windows\\" + program;
    *out += "  " + name + " names " + plat::WideToUtf8(program) +
            (plat::fs::Exists(program) ? "\n" : ", which is not on the device\n");
  }
}

}  // namespace

std::string BootReport(const std::filesystem::path& root, const PowerCycleResult& result) {
  std::string out = "\n\n=== Boot report ===\n";
  AppendRegistry(out);
  std::shared_ptr<sim::HardwareState> state = sim::HardwareState::Open(root, nullptr);
  uint64_t onMicros = 0, offMicros = 0;
  bool powered = true;
  if (state) {
    sim::HardwareState::Lock l(*state);
    onMicros = state->Data().powerOnMicros;
    offMicros = state->Data().powerOffMicros;
    powered = state->Data().powered != 0;
  }
  const std::vector<sim::FirmwareStart> starts = sim::ReadStarts(root);
  const std::vector<ModuleStart> moduleStarts = ModuleStarts(sim::ReadModuleJournal(root));
  out += "Firmware starts: " + std::to_string(starts.size() + moduleStarts.size()) + "\n";
  for (const sim::FirmwareStart& s : starts)
    out += "  start " + std::to_string(s.number) + " at " + Ms(s.startedMicros, onMicros) +
           ": command line \"" + s.commandLine + "\" exit code " + std::to_string(s.exitCode) + "\n";
  for (const ModuleStart& s : moduleStarts)
    out += "  start " + std::to_string(s.number) + " at " + s.at + ": command line \"" + s.commandLine +
           "\" " + s.end + " (FirmwareMain)\n";
  if (starts.empty() && moduleStarts.empty()) AppendStartFiles(&out);
  AppendModuleJournal(root, &out);
  std::error_code ec;
  if (std::filesystem::exists(root / "hw" / "explorer.log", ec)) out += "Desktop explorer.exe: started\n";
  std::string lcEna = "never";
  if (state) {
    sim::GpioModel gpio(state);
    const sim::PinWiring* pin = sim::FindPin("LC_ENA");
    for (const sim::PinEvent& e : gpio.History())
      if (pin && e.bank == pin->bank && e.pin == pin->pin && e.value && e.micros >= onMicros) {
        lcEna = Ms(e.micros, onMicros);
        break;
      }
  }
  out += "LC_ENA high: " + lcEna + "\n";
  out += "Power-off key: " + (powered ? std::string("not received") : Ms(offMicros, onMicros)) + "\n";
  out += "Shell exit code: " + std::to_string(result.shellExitCode) + "\n";
  out += "Shell peak memory: " + std::to_string(result.shellPeakRssKiB) + " KiB\n";
  out += "End: " + std::string(EndText(result.end)) + "\n";
  if (!result.switchOffAskedFor.empty())
    out += "  The power switch asked the instrument to switch off at +" +
           std::to_string(result.switchOffAskedAtMs) + " ms (" + result.switchOffAskedFor +
           "): the firmware was asked to quit, as Modules.quit=1 does.\n";
  if (result.end == CycleEnd::DidNotSwitchOff)
    out +=
        "  It was still on " + std::to_string(kSwitchOffGraceMs / 1000) +
        " s of instrument time later; its processes were killed. A screen that waits for a key\n"
        "  (the start screen after a failed self test) switches off with its power key: --keys \"MS:F20\".\n";
  std::string ended;
  for (const std::string& p : result.endedProcesses) ended += (ended.empty() ? "" : ", ") + p;
  out += "Ended by the power switch: " + (ended.empty() ? std::string("none") : ended) + "\n";
  if (result.end == CycleEnd::Deadlocked) {
    out += "Deadlock: " + result.deadlock;
    // Most often nothing is wrong: a screen waits for the user (the start
    // screen after a failed self test or firmware start), and at full speed
    // nothing else will ever happen.
    if (result.deadlock.find("waits for the window thread's messages") != std::string::npos)
      out +=
          "  A window waits for a key and nothing else is due: give the keys with --keys \"MS:KEY ...\"\n"
          "  or run at a paced --speed, where the instrument waits for them until the time-out.\n";
  }
  // The modelled share of the instrument time: what the bus models waited,
  // in all and before the first firmware start.
  const sim::BusTime bus = state ? sim::ReadBusTime(*state) : sim::BusTime{};
  out += "Bus time: " + std::to_string(bus.micros) + " us waited in " + std::to_string(bus.transfers) +
         " transfers";
  if (!starts.empty())
    out += "; " + std::to_string(starts.front().busMicros) + " us before firmware start 1 at +" +
           std::to_string(starts.front().startedMicros - onMicros) + " us";
  out += "\n";
  out += "Time: instrument " + std::to_string(result.instrumentMs) + " ms, wall " +
         std::to_string(result.wallMs) + " ms, speed " + result.speed + "\n";
  return out;
}

}  // namespace host
