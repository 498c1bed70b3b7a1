// `ulmix run`: the power switch of the virtual instrument.
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/gif_recorder.h"
#include "host/key_script.h"
#include "host/power_cycle.h"
#include "host/presenter.h"
#include "host/report_json.h"
#include "host/root_lock.h"
#include "host/run_report.h"
#include "host/trace_writer.h"
#include "platform/kernel/instrument_clock.h"
#include "sim/scenario.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"

namespace {

// How long a recording's last frame stays before it plays again.
constexpr uint32_t kRecordHoldLastMs = 3000;

// The ranges in this text are written out again in the checks of RunRun, for example 0.1 to 1000
// for --speed, and the option names in the registration at the end. A change to an option has to
// be made in all three places.
const char kRunHelp[] =
    "usage: ulmix run [--root DIR] [--scenario FILE] [--console] [--timeout S] [--speed N|max]\n"
    "                 [--frames FOLDER] [--keys \"MS:KEY ...\"] [--pull-battery MS] [--kill-at MS:WHAT]\n"
    "                 [--report FILE.json] [--trace FILE.json] [--record FILE.gif]\n"
    "\n"
    "Switches the virtual instrument on: lays out the factory image when DIR has\n"
    "none, installs this build's UlmixShell and stand-in programs into\n"
    "\\Windows\\, applies the scenario (its [Parameters] section sets device\n"
    "parameters for this run), starts \\Windows\\UlmixShell.exe as the OS does and\n"
    "passes its console output through. Ends at the power-off key, when the\n"
    "shell ends without switching off, or at the time-out, then prints the\n"
    "boot report. At the time-out, and on SIGINT or SIGTERM, the instrument is\n"
    "switched off as a user does it (the firmware is asked to quit, the shell\n"
    "tidies up and switches off); only when it is still on 10 s of instrument\n"
    "time later are its processes killed. Every process of the instrument ends\n"
    "with the run, however the run ends. One run per device root: a second run\n"
    "on a root in use, and the tool's commands that change the device, refuse.\n"
    "\n"
    "The instrument's display (DIR/hw/display.bin) is shown in a desktop window\n"
    "titled \"Ulmix instrument\" when DISPLAY or WAYLAND_DISPLAY is set\n"
    "(ULMIX_DISPLAY=headless keeps it off the desktop); otherwise the run is\n"
    "headless and the display's frames are kept under DIR/frames/.\n"
    "\n"
    "  --console          text-console boot (g_bULMIXSHELL_GUI_ON off for this run)\n"
    "  --timeout S        switch off after S seconds of instrument time; default\n"
    "                     none with a desktop window (the run lasts until the\n"
    "                     instrument is switched off or the window closed), else 60\n"
    "  --speed N          instrument time runs N times as fast as the wall clock\n"
    "                     (0.1 to 1000; default 1, real time)\n"
    "  --speed max        as fast as possible: time jumps to the next deadline\n"
    "                     whenever every instrument thread waits; a deadlock\n"
    "                     ends the run\n"
    "  --frames FOLDER    write a PNG of the display whenever it changed, at most\n"
    "                     every 200 ms of instrument time, named by the\n"
    "                     milliseconds since power-on (002400.png), and the last\n"
    "                     frame at power-off\n"
    "  --keys \"MS:KEY ...\" press instrument keys at times since power-on, for\n"
    "                     example \"2500:F8 9000:F12\" (F8 = Pause at 2.5 s)\n"
    "  --pull-battery MS  pull the battery MS milliseconds of instrument time after\n"
    "                     power-on: instrument time stops there and every process\n"
    "                     of the instrument is stopped in the same instant and\n"
    "                     killed, wherever it was (\"End: battery pulled\")\n"
    "  --kill-at MS:WHAT  kill -9 one process at MS of instrument time, as a crash\n"
    "                     would end it: WHAT is shell, firmware or switch (this\n"
    "                     run itself: no report, and the instrument ends with it)\n"
    "  --report FILE.json also write the boot report as JSON (docs/report.md)\n"
    "  --trace FILE.json  write the run's timeline in the Trace Event Format\n"
    "                     (Perfetto's UI, chrome://tracing; docs/report.md)\n"
    "  --record FILE.gif  an animated GIF of the display, paced in instrument\n"
    "                     time (made from the frames, which a windowed run then\n"
    "                     writes to DIR/frames/ too)\n"
    "\n"
    "Keys in the desktop window (docs/keyboard.md):\n"
    "  F1-F6 bottom softkeys, F7-F12 right softkeys, Space, Return (keypad Enter),\n"
    "  Escape, Backspace, Tab, arrows, digits 0-9 (keypad too; 9 takes a\n"
    "  screenshot when g_bSAVE_SCREEN_SHOT_ON_9 is set), Alt or keypad point =\n"
    "  menu, Page Up = F15, Page Down = F16, End = F20 (the start screen's power\n"
    "  key). A left click on a softkey presses it; closing the window asks the\n"
    "  foreground window to close.\n"
    "Key names for --keys: F1 ... F12 F15 F16 F20 Space Return Escape Backspace\n"
    "  Tab Left Right Up Down Alt 0 ... 9\n"
    "\n"
    "The console's durations, the report's times and the frames' names are\n"
    "instrument time, the same at every speed. The last report is kept in\n"
    "DIR/report/ (last.txt, last.json); `ulmix report` prints it again.\n"
    "\n"
    "Exit status: 0 switched off, else by the boot report's \"End:\" line:\n"
    "  0    switched off (by the user, a key script, a quit of the firmware)\n"
    "  0    switched off at the time-out\n"
    "  1    shell ended without switching off\n"
    "  1    deadlocked\n"
    "  1    battery pulled\n"
    "  1    did not switch off (asked at the time-out or on a signal)\n"
    "  1    the root is in use by another run, or the instrument did not start\n"
    "  2    bad usage (also a scenario with an error, reported as\n"
    "       FILE:LINE: [Section] Key: reason)\n"
    "  130  switched off on SIGINT\n"
    "  143  switched off on SIGTERM\n";

// Set by SIGINT and SIGTERM; the power switch looks at it while it runs,
// woken by a write to g_stopSignalFd.
std::atomic<int> g_stopSignal{0};
// A signal handler may touch only lock-free atomics: with a lock inside, a signal that interrupts
// the lock's holder would wait for it forever.
static_assert(std::atomic<int>::is_always_lock_free, "written by a signal handler");
// Stays -1 until CatchStopSignals makes the event descriptor, and the handler skips its write as
// long as it is. The descriptor is then kept for the rest of the process.
int g_stopSignalFd = -1;

// Does only what is allowed in a signal handler: an atomic store and a write. The flag is stored
// before the write, so whoever the write wakes already finds the signal number. A later signal
// replaces an earlier one: SIGINT followed by SIGTERM leaves SIGTERM, if nobody has read the flag
// in between.
void OnStopSignal(int signal) {
  // The handler can interrupt code between a failed call and its look at errno, and the write
  // below may change errno; the old value is put back at the end.
  const int saved = errno;
  g_stopSignal.store(signal);
  // An event descriptor takes writes of 8 bytes, hence the 64-bit type; the value is added to its
  // counter.
  const uint64_t one = 1;
  if (g_stopSignalFd >= 0 && ::write(g_stopSignalFd, &one, sizeof one) < 0) {
    // Full or gone: the switch finds the flag all the same, later.
  }
  errno = saved;
}

// Makes the descriptor before it installs the handlers, so a signal that arrives at once can
// already wake the switch. A second call keeps the descriptor it finds. If none can be made, it
// stays -1 and only the flag tells of a signal.
void CatchStopSignals() {
  // EFD_CLOEXEC keeps the descriptor out of programs started by exec, and EFD_NONBLOCK makes a
  // write to a full counter fail instead of blocking inside the handler.
  if (g_stopSignalFd < 0) g_stopSignalFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // With all flags zero, SA_RESTART is not set: a blocking call that the signal interrupts can
  // return with EINTR rather than start again unseen.
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Presents the display while the instrument is switched on.
class PresenterSwitch final : public host::PowerCycleObserver {
 public:
  explicit PresenterSwitch(host::PresenterOptions o) : options_(std::move(o)) {}
  // Time stands still from before the shell starts until the presenter is in
  // the clock's account: a shell whose threads all wait at once would
  // otherwise let time run on, and every scripted key and frame would come
  // that much late.
  void SwitchingOn() override {
    // When the clock cannot be opened, no thread is reserved and the power-on goes ahead without
    // the hold.
    clock_ = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Participant);
    if (clock_) hold_ = clock_->ReserveThread();
  }
  void SwitchedOn() override {
    std::string note;
    presenter_ = host::Presenter::Start(options_, &note, &error_);
    // Released only after Start has returned, and also when it failed: a reservation left behind
    // would keep counting as a thread that never waits.
    ReleaseHold();
    if (!note.empty()) std::fprintf(stderr, "ulmix run: %s\n", note.c_str());
    if (!presenter_) std::fprintf(stderr, "ulmix run: display not presented: %s\n", error_.c_str());
  }
  void CycleEnded() override {
    // Covers a cycle that ends without SwitchedOn having been called, where the hold is still in
    // place. After a normal start this does nothing.
    ReleaseHold();
    if (!presenter_) return;
    // The summary is fetched after Stop, when presenting is over, and copied into this object
    // because the presenter is destroyed just below.
    presenter_->Stop();
    summary_ = presenter_->Summary();
    presented_ = true;
    presenter_.reset();
  }
  // False when the presenter could not be started or was not asked for; the report is then
  // collected without a display summary.
  bool Presented() const { return presented_; }
  const host::PresenterSummary& Summary() const { return summary_; }

 private:
  // May be called repeatedly: the first call cancels the reservation and sets hold_ to -1, which
  // turns later calls into no-ops.
  void ReleaseHold() {
    if (clock_ && hold_ >= 0) clock_->CancelThread(hold_);
    hold_ = -1;
  }

  host::PresenterOptions options_;
  std::unique_ptr<plat::InstrumentClock> clock_;
  // The reserved thread's number from the clock; a negative value means that nothing is held.
  int hold_ = -1;
  std::unique_ptr<host::Presenter> presenter_;
  host::PresenterSummary summary_;
  std::string error_;
  bool presented_ = false;
};

// ULMIX_DISPLAY=headless wins over the other two variables, and other values of it are ignored. A
// variable that is set but empty counts as unset: an empty DISPLAY with WAYLAND_DISPLAY=wayland-0
// gives true, both empty give false.
bool HasDesktop() {
  if (const char* d = std::getenv("ULMIX_DISPLAY"); d && std::string(d) == "headless") return false;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// Works in four stages: take and check the options, refuse a bad scenario or a root in use, run
// the power cycle, then print and write the results. Usage errors return before the cycle starts,
// so a mistyped option costs no run. The cycle calls back into the PresenterSwitch made here,
// whose summary later feeds both the report and the recording.
int RunRun(ulmix::Args& args) {
  host::PowerCycleOptions options;
  // Made absolute at once, so the paths built from it no longer depend on the working directory.
  options.deviceRoot = std::filesystem::absolute(ulmix::ApplyRoot(args));
  if (auto s = args.TakeOption("scenario")) options.scenario = std::filesystem::absolute(*s);
  options.console = args.TakeFlag("console");
  bool timeoutGiven = false;
  if (auto t = args.TakeOption("timeout")) {
    timeoutGiven = true;
    const std::optional<double> seconds = ulmix::ParseDecimal(*t, 0.001, 86400);
    if (!seconds) return ulmix::UsageError("run", ulmix::BadNumber("--timeout", *t, "0.001 to 86400 s"));
    // Cuts off fractions of a millisecond: 2.5 s becomes 2500 and 0.0015 s becomes 1. The lower
    // limit of 0.001 s keeps the result from being 0, which is the value for no time-out further
    // down. The upper limit gives 86400000, well within 32 bits.
    options.timeoutMs = static_cast<uint32_t>(*seconds * 1000.0);
  }
  if (auto v = args.TakeOption("speed")) {
    // The word is tested before the number is parsed, and leaves options.speed at its default.
    if (*v == "max") {
      options.asFastAsPossible = true;
    } else {
      const std::optional<double> speed = ulmix::ParseDecimal(*v, 0.1, 1000);
      if (!speed) return ulmix::UsageError("run", ulmix::BadNumber("--speed", *v, "0.1 to 1000, or max"));
      options.speed = *speed;
    }
  }
  if (auto p = args.TakeOption("pull-battery")) {
    const std::optional<int64_t> ms = ulmix::ParseWhole(*p, 1, 86400000);
    if (!ms) return ulmix::UsageError("run", ulmix::BadNumber("--pull-battery", *p, "1 to 86400000 ms"));
    options.pullBatteryAtMs = static_cast<uint32_t>(*ms);
  }
  if (auto k = args.TakeOption("kill-at")) {
    // Splits at the first colon: "2500:shell" gives 2500 and shell. Without a colon the time stays
    // empty, and "2500:shell:x" gives the name "shell:x"; the test below refuses both.
    const size_t colon = k->find(':');
    const std::string what = colon == std::string::npos ? std::string() : k->substr(colon + 1);
    const std::optional<int64_t> ms =
        colon == std::string::npos ? std::nullopt : ulmix::ParseWhole(k->substr(0, colon), 1, 86400000);
    if (!ms || (what != "shell" && what != "firmware" && what != "switch"))
      return ulmix::UsageError("run",
                               "--kill-at: expected MS:shell, MS:firmware or MS:switch, not '" + *k + "'");
    options.killAtMs = static_cast<uint32_t>(*ms);
    options.killProgram = what;
  }
  host::PresenterOptions present;
  present.deviceRoot = options.deviceRoot;
  const std::optional<std::string> frames = args.TakeOption("frames");
  // An empty value is refused here, as for the report, recording and trace files below, because it
  // names no place to write to.
  if (frames && frames->empty()) return ulmix::UsageError("run", "--frames needs a folder");
  if (auto k = args.TakeOption("keys")) {
    std::string error;
    if (!host::ParseKeyScript(*k, &present.keys, &error)) return ulmix::UsageError("run", "--keys: " + error);
  }
  const std::optional<std::string> reportFile = args.TakeOption("report");
  if (reportFile && reportFile->empty()) return ulmix::UsageError("run", "--report needs a file");
  const std::optional<std::string> recordFile = args.TakeOption("record");
  if (recordFile && recordFile->empty()) return ulmix::UsageError("run", "--record needs a file");
  const std::optional<std::string> traceFile = args.TakeOption("trace");
  if (traceFile && traceFile->empty()) return ulmix::UsageError("run", "--trace needs a file");
  // Comes after the last option has been taken, so what is left over belongs to nothing this
  // command knows.
  if (!args.Rest().empty()) return ulmix::UsageError("run", ulmix::UnexpectedArgument(args.Rest().front()));

  // A scenario that is not what the user meant must stop the run before
  // anything is powered on or laid out.
  if (!options.scenario.empty()) {
    // Loaded only to check it: the result is dropped at the end of the block, and the power cycle
    // is given the path, not this object.
    sim::Scenario scenario;
    std::string error;
    if (!sim::LoadScenario(options.scenario, &scenario, &error)) return ulmix::UsageError("run", error);
  }
  // Refused before anything is said or laid out (the run takes the root
  // itself once it starts; this only makes the refusal prompt and alone).
  if (host::RootOwner owner; host::RootInUse(options.deviceRoot, &owner)) {
    std::fprintf(stderr, "ulmix run: the device root %s is in use by %s\n",
                 options.deviceRoot.string().c_str(), owner.Describe("another run").c_str());
    return ulmix::kExitFailure;
  }
  // A console run gets no window even on a desktop, so it also keeps its time-out and writes
  // frames if it presents at all.
  present.desktopWindow = HasDesktop() && !options.console;
  // A window stays until the user switches off or closes it; without one,
  // nobody is there to do so.
  if (!timeoutGiven && present.desktopWindow) options.timeoutMs = 0;
  // For the presenter, 0 stands for as fast as possible; it cannot clash with a chosen speed, as
  // --speed starts at 0.1.
  present.speed = options.asFastAsPossible ? 0.0 : options.speed;
  // A folder given by the user wins. Otherwise a run without a window, or one with a recording,
  // uses the root's own folder, and a plain windowed run leaves the path empty.
  if (frames) {
    present.framesFolder = std::filesystem::absolute(*frames);
  } else if (!present.desktopWindow || recordFile) {
    // A recording is made from the frames: a window's run writes them too.
    present.framesFolder = options.deviceRoot / "frames";
  }
  // The text console has no screen to show unless frames, keys or a
  // recording are asked for.
  const bool presenting = !options.console || frames || !present.keys.empty() || recordFile;
  if (!present.desktopWindow) {
    // The first line: what the run waits for and until when, so that a run
    // nobody ends by hand is not taken for a hang.
    std::string how;
    // A console run is announced as a text console even when frames, keys or a recording make it
    // present the display.
    if (presenting && !options.console) {
      const char* env = std::getenv("ULMIX_DISPLAY");
      const char* why = env && std::string(env) == "headless" ? "ULMIX_DISPLAY=headless"
                                                              : "DISPLAY and WAYLAND_DISPLAY unset";
      how = std::string("no desktop (") + why + "): headless, frames in " + present.framesFolder.string();
    } else {
      how = "text console";
    }
    char seconds[32];
    // The %g format drops trailing zeros: 60000 ms prints as 60 and 1500 ms as 1.5.
    std::snprintf(seconds, sizeof seconds, "%g", options.timeoutMs / 1000.0);
    std::fprintf(stderr,
                 "ulmix run: %s; waits for the instrument to switch off (the firmware's Quit, F1: --keys "
                 "\"MS:F1\"), else switches it off at the time-out, %s s of instrument time (--timeout S)\n",
                 how.c_str(), seconds);
  }
  // Takes its own copy of the options, so they must be complete by here. The power cycle gets only
  // a pointer to it, and the report and recording read its summary afterwards, so it has to live
  // until the function ends.
  PresenterSwitch presenter(present);
  if (presenting) options.observer = &presenter;

  // Must come before the descriptor is copied into the options two lines below, which would
  // otherwise receive -1.
  CatchStopSignals();
  options.stopSignal = &g_stopSignal;
  options.stopSignalFd = g_stopSignalFd;
  // Called before power-on whether or not a trace was asked for; the second argument tells which.
  host::PrepareTrace(options.deviceRoot, traceFile.has_value());
  const host::PowerCycleResult result = host::RunPowerCycle(options);
  // An instrument that never started has nothing to report: the function leaves before
  // SaveLastReport, so this run does not replace the report kept from an earlier one.
  if (result.end == host::CycleEnd::NotStarted) {
    std::fprintf(stderr, "ulmix run: %s\n", result.error.c_str());
    return ulmix::kExitFailure;
  }
  const host::RunReport report = host::CollectRunReport(
      options.deviceRoot, result, presenter.Presented() ? &presenter.Summary() : nullptr);
  std::fputs(host::RunReportText(report).c_str(), stdout);
  // Pushes the report out before messages can follow on stderr; with stdout going to a pipe or
  // file it would otherwise sit in the buffer and appear after them.
  std::fflush(stdout);
  std::string error;
  // Failing to keep the report only gives a message, and the exit status still comes from the run.
  // The files asked for by option are stricter: the first one that cannot be written ends the
  // command with a failure, and those after it are not tried.
  if (!host::SaveLastReport(options.deviceRoot, report, &error))
    std::fprintf(stderr, "ulmix run: the last report is not kept: %s\n", error.c_str());
  if (reportFile && !host::WriteRunReportJson(std::filesystem::absolute(*reportFile), report, &error)) {
    std::fprintf(stderr, "ulmix run: --report: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  if (traceFile && !host::WriteTrace(std::filesystem::absolute(*traceFile), options.deviceRoot, report,
                                     result.powerOnMicros, &error)) {
    std::fprintf(stderr, "ulmix run: --trace: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  if (recordFile) {
    // Collects the frames that have a file, since the recording is made from files; entries with
    // an empty file name are left out. If the display was not presented, the list stays empty and
    // goes to WriteGif like that.
    std::vector<host::WrittenFrame> written;
    if (presenter.Presented())
      for (const host::WrittenFrame& f : presenter.Summary().frames)
        if (!f.file.empty()) written.push_back(f);
    host::GifSummary gif;
    if (!host::WriteGif(std::filesystem::absolute(*recordFile), written, kRecordHoldLastMs, &gif, &error)) {
      std::fprintf(stderr, "ulmix run: --record: %s\n", error.c_str());
      return ulmix::kExitFailure;
    }
    // Shows the path as the user typed it, although the file was written to its absolute form.
    std::printf("Recording: %s, %zu images, %llu bytes\n", recordFile->c_str(), gif.frames,
                static_cast<unsigned long long>(gif.bytes));
  }
  // The status worked out for the report becomes the command's own, once all requested files are
  // written.
  return report.exitStatus;
}

// The names listed here and those taken in RunRun have to agree, and so does the kind: Value for
// an option with an argument, Flag for one without. The root option is taken by ApplyRoot.
ulmix::Registration reg{
    "run",
    "power the virtual instrument on and report its boot",
    kRunHelp,
    RunRun,
    {ulmix::kRootOption, ulmix::Value("scenario"), ulmix::Flag("console"), ulmix::Value("timeout"),
     ulmix::Value("speed"), ulmix::Value("frames"), ulmix::Value("keys"), ulmix::Value("pull-battery"),
     ulmix::Value("kill-at"), ulmix::Value("report"), ulmix::Value("trace"), ulmix::Value("record")}};

}  // namespace
