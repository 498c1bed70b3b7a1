// `ulmix suite`: runs scenario files as a suite with expected outcomes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/expectations.h"
#include "host/key_script.h"
#include "sim/scenario.h"
#include "sim/scenario_values.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"

// Runs a set of scenario files by starting this same program once per file, and turns the results
// into console lines, an optional JUnit file and an exit status. RunSuite finds and loads the
// files first, so a faulty one ends the command before any run starts. It then lays out one
// factory device, and worker threads copy it for each Case, run it and judge its report. Each
// worker claims its own Case by index and only console output is locked, so the totals and the
// JUnit file wait until the threads are joined.
extern char** environ;

namespace {

// The defaults quoted here, speed max and timeout 20, are set in RunOptions; change both together.
const char kSuiteHelp[] =
    "usage: ulmix suite [--jobs N] [--junit FILE.xml] [--shard K/N] PATH...\n"
    "\n"
    "Runs every scenario file given (a folder: every *.ini below it) as\n"
    "`ulmix run` does, each on a fresh factory device root of its own in a\n"
    "temporary folder (removed afterwards), N at a time, and checks each run's\n"
    "report against the file's [Expect] section (docs/scenarios.md). The file's\n"
    "[Run] section says how it is run: --speed max, --timeout 20, headless,\n"
    "unless it asks otherwise. A scenario without [Expect] must switch off.\n"
    "Prints one line per scenario as it ends and a summary.\n"
    "\n"
    "  --jobs N        scenarios run side by side (default: the number of cores)\n"
    "  --junit FILE    write JUnit XML: one test case per scenario, each failed\n"
    "                  expectation in its failure's message, the boot report\n"
    "                  attached as its output\n"
    "  --shard K/N     run only the K-th of N stable slices of the suite (the\n"
    "                  files sorted by path, every N-th from the K-th on), so\n"
    "                  that N machines share one suite\n"
    "\n"
    "Exit status: 0 every expectation of every scenario held, 1 one did not\n"
    "(or a scenario could not be run), 2 bad usage (also a scenario file with\n"
    "an error, a path that does not exist, no scenario found).\n";

using Clock = std::chrono::steady_clock;

// One scenario from loading to verdict. RunSuite fills the first fields on the main thread; the
// outcome is written by the single worker that claimed the Case and is read by others only after
// the join.
struct Case {
  std::filesystem::path file;
  std::string name;  // as reported: the path as found
  sim::Scenario scenario;
  std::vector<std::string> runArgs;
  std::string startFile;  // "" : the factory's
  // The outcome.
  bool ran = false;
  std::string error;  // could not be run
  // Stays -1 until a run has ended, and is also -1 when the child could not start or was stopped
  // by a signal.
  int status = -1;
  std::vector<host::Expectation> expectations;
  std::string output;  // the run's console and report
  double seconds = 0;
  // An error outranks the expectations. With no error and an empty list this returns true, so the
  // answer means something only after RunCase.
  bool Holds() const {
    if (!error.empty()) return false;
    for (const host::Expectation& e : expectations)
      if (!e.holds) return false;
    return true;
  }
};

// Returns an empty string for a file that cannot be opened as well as for an empty one; RunCase
// relies on this to notice a run without a report.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs this very tool with args; its output to outFile. The exit status, or
// -1 when it could not start or was stopped by a signal.
int RunTool(const std::vector<std::string>& args, const std::filesystem::path& outFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order added: stdout must be the file before stderr
  // is duplicated from it, so that both share one file offset and their text does not overwrite
  // each other.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // An empty stdin keeps the children, several of which may run at once, from reading the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> words = {"ulmix"};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers point into the strings of words, so words must not change until posix_spawn has
  // returned. The list must end with a null pointer.
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // On Linux /proc/self/exe is the running binary itself, so the child is the same build whatever
  // PATH holds. Passing environ hands on the ULMIX_DISPLAY set in RunSuite.
  const int rc = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int st = 0;
  // A signal can interrupt the wait while the child still runs; only EINTR is worth another try.
  while (::waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return -1;
  // Exit statuses lie in 0 to 255, so -1 cannot be mistaken for one.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The [Run] section as `ulmix run` options; false and *error for keys that
// the table's parsers cannot check alone (a key script).
bool RunOptions(Case& c, std::string* error) {
  auto value = [&c](const char* key) { return c.scenario.Value("Run", key); };
  // Both options are always passed, with the file's value or the default: a [Run] section holding
  // only Timeout = 60 gives --speed max --timeout 60.
  c.runArgs = {"--speed", value("Speed") ? *value("Speed") : "max", "--timeout",
               value("Timeout") ? *value("Timeout") : "20"};
  if (const std::string* k = value("Keys")) {
    // The parsed keys are dropped; parsing here only makes a bad script stop the suite before
    // anything runs. The child gets the original text.
    std::vector<host::ScriptedKey> keys;
    std::string why;
    if (!host::ParseKeyScript(*k, &keys, &why)) {
      *error = c.name + ": [Run] Keys: " + why;
      return false;
    }
    c.runArgs.insert(c.runArgs.end(), {"--keys", *k});
  }
  if (c.scenario.Flag("Run", "Console")) c.runArgs.push_back("--console");
  if (const std::string* p = value("PullBattery")) c.runArgs.insert(c.runArgs.end(), {"--pull-battery", *p});
  // Not a command line option: RunCase writes it into the device's files before the run.
  if (const std::string* s = value("StartFile")) c.startFile = *s;
  return true;
}

// Needs a finished factory folder, which it only reads, and a folder of this Case's own, so
// several calls can run at once. Problems are left in c.error rather than returned.
void RunCase(Case& c, const std::filesystem::path& factory, const std::filesystem::path& folder) {
  const auto start = Clock::now();
  std::error_code ec;
  const std::filesystem::path root = folder / "device";
  std::filesystem::copy(factory, root, std::filesystem::copy_options::recursive, ec);
  if (ec) {
    c.error = "the factory device cannot be copied: " + ec.message();
    return;
  }
  // Replaces the startup file in this Case's copy only, after the copy and before the run that is
  // to use it.
  if (!c.startFile.empty()) {
    std::ofstream(root / "fs" / "Windows" / "startup.txt", std::ios::binary | std::ios::trunc)
        << c.startFile << "\r\n";
  }
  const std::filesystem::path report = folder / "report.json";
  std::vector<std::string> args = {"run",           "--root",   root.string(),  "--scenario",
                                   c.file.string(), "--report", report.string()};
  // The scenario's own options follow the fixed ones.
  args.insert(args.end(), c.runArgs.begin(), c.runArgs.end());
  c.status = RunTool(args, folder / "output.txt");
  c.ran = true;
  c.output = ReadAll(folder / "output.txt");
  const std::string json = ReadAll(report);
  // Covers copying the device, the run and reading its files back, not the check of expectations.
  // A failed copy returns earlier and leaves 0.
  c.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The folder is new for each Case, so a report found here comes from this run. A non-zero status
  // alone is no error; without a report there is nothing to judge.
  if (json.empty()) {
    c.error = "ulmix run ended with " + std::to_string(c.status) + " and wrote no report";
    return;
  }
  // With an [Expect] section the report alone decides and the exit status is not looked at here.
  // Without one, a single expectation is made up so that printing and JUnit treat both kinds
  // alike.
  if (c.scenario.other.count("Expect")) {
    c.expectations = host::CheckExpectations(c.scenario, json);
  } else {
    // Without expectations: it must switch off, as `ulmix run` exits 0 then.
    host::Expectation e;
    e.key = "exit status of ulmix run";
    e.expected = "0";
    e.seen = std::to_string(c.status);
    e.holds = c.status == 0;
    c.expectations.push_back(e);
  }
  std::filesystem::remove_all(root, ec);
}

// Makes text fit for both XML attributes and element content: a<b & "c" becomes a&lt;b &amp;
// &quot;c&quot;. A carriage return becomes a space, as do the other control characters apart from
// newline and tab.
std::string Xml(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    // Where char is signed, bytes of UTF-8 sequences are negative and would pass the test for
    // control characters below; unsigned they are 128 or more and are kept.
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '&')
      out += "&amp;";
    else if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else if (ch == '"')
      out += "&quot;";
    else if (u < 0x20 && ch != '\n' && ch != '\t')
      out += ' ';  // not allowed in XML 1.0
    else
      out += ch;
  }
  return out;
}

bool WriteJunit(const std::filesystem::path& file, const std::vector<Case>& cases, double seconds,
                std::string* error) {
  size_t failures = 0, errors = 0;
  for (const Case& c : cases) {
    // Holds() is also false for a Case with an error, so the error has to be tested first or it
    // would count as a failure.
    if (!c.error.empty())
      ++errors;
    else if (!c.Holds())
      ++failures;
  }
  std::ostringstream x;
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", seconds);
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<testsuites tests=\"" << cases.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
    << "\" time=\"" << time << "\">\n"
    << "  <testsuite name=\"ulmix suite\" tests=\"" << cases.size() << "\" failures=\"" << failures
    << "\" errors=\"" << errors << "\" time=\"" << time << "\">\n";
  for (const Case& c : cases) {
    std::snprintf(time, sizeof time, "%.3f", c.seconds);
    x << "    <testcase classname=\"ulmix.suite\" name=\"" << Xml(c.name) << "\" time=\"" << time << "\">\n";
    if (!c.error.empty()) {
      x << "      <error message=\"" << Xml(c.error) << "\"/>\n";
    } else if (!c.Holds()) {
      // The same failures in two forms: joined by "; " for the attribute, one per line for the
      // element's body.
      std::string message, all;
      for (const host::Expectation& e : c.expectations) {
        if (e.holds) continue;
        message += (message.empty() ? "" : "; ") + e.Message();
        all += e.Message() + "\n";
      }
      x << "      <failure type=\"expectation\" message=\"" << Xml(message) << "\">" << Xml(all)
        << "</failure>\n";
    }
    // The output is attached to passing scenarios too.
    x << "      <system-out>" << Xml(c.output) << "</system-out>\n"
      << "    </testcase>\n";
  }
  x << "  </testsuite>\n</testsuites>\n";
  // Written beside the target and then renamed over it, so a reader of the target never meets a
  // half-written report and a failed write leaves the old one in place.
  const std::filesystem::path aside = file.string() + ".new";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << x.str();
    // Flushing brings out write errors that buffering would hide until the stream closes, where
    // nobody would see them. The enclosing block closes the file before the rename.
    if (!out.flush()) {
      *error = aside.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(aside, file, ec);
  if (ec) *error = file.string() + ": " + ec.message();
  return !ec;
}

// Every scenario file of the paths, each once, sorted by path.
bool FindScenarios(const std::vector<std::string>& paths, std::vector<std::filesystem::path>* files,
                   std::string* error) {
  for (const std::string& p : paths) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(p, ec);
    if (std::filesystem::is_directory(st)) {
      // The error_code forms do not throw. A failing increment ends the loop, and the check after
      // it turns that into an error instead of a silently shorter suite.
      for (auto it = std::filesystem::recursive_directory_iterator(p, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".ini") files->push_back(it->path());
      if (ec) return *error = p + ": " + ec.message(), false;
    } else if (std::filesystem::is_regular_file(st)) {
      // A file named directly is taken whatever its extension; the .ini filter applies only to
      // folders.
      files->push_back(p);
    } else {
      return *error = p + ": no such file or folder", false;
    }
  }
  // unique drops only neighbouring duplicates, so it needs the sort. The order also decides which
  // shard a file falls into, so it must not depend on how the folder happens to be listed.
  std::sort(files->begin(), files->end());
  files->erase(std::unique(files->begin(), files->end()), files->end());
  if (files->empty()) return *error = "no scenario files (*.ini) in the paths given", false;
  return true;
}

int RunSuite(ulmix::Args& args) {
  // hardware_concurrency may return 0 when the number is unknown; at least one worker is needed.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  if (auto j = args.TakeOption("jobs")) {
    const std::optional<int64_t> n = ulmix::ParseWhole(*j, 1, 1024);
    if (!n) return ulmix::UsageError("suite", ulmix::BadNumber("--jobs", *j, "1 to 1024"));
    jobs = static_cast<unsigned>(*n);
  }
  const std::optional<std::string> junit = args.TakeOption("junit");
  if (junit && junit->empty()) return ulmix::UsageError("suite", "--junit needs a file");
  int64_t shard = 1, shards = 1;
  if (auto s = args.TakeOption("shard")) {
    const size_t slash = s->find('/');
    // N is parsed first because it is the upper bound for K: 2/3 is accepted, 4/3 and 0/3 are not.
    // A missing slash leaves both empty and ends in the same message.
    const std::optional<int64_t> n =
        slash == std::string::npos ? std::nullopt : ulmix::ParseWhole(s->substr(slash + 1), 1, 100000);
    const std::optional<int64_t> k =
        slash == std::string::npos || !n ? std::nullopt : ulmix::ParseWhole(s->substr(0, slash), 1, *n);
    if (!k) return ulmix::UsageError("suite", "--shard: bad value '" + *s + "' (expected K/N, 1 <= K <= N)");
    shard = *k;
    shards = *n;
  }
  if (args.Rest().empty()) return ulmix::UsageError("suite", "no scenario file or folder given");
  std::vector<std::filesystem::path> files;
  std::string error;
  if (!FindScenarios(args.Rest(), &files, &error)) return ulmix::UsageError("suite", error);

  std::vector<Case> cases;
  for (size_t i = 0; i < files.size(); ++i) {
    // With seven files and --shard 2/3, the indexes 1 and 4 give remainder 1 and are kept. Files
    // of other shards are skipped before loading, so their errors do not show here.
    if (static_cast<int64_t>(i % static_cast<size_t>(shards)) != shard - 1) continue;
    Case c;
    c.file = std::filesystem::absolute(files[i]);
    c.name = files[i].string();
    // Any bad file ends the command here, before a temporary folder exists that would need
    // removing.
    if (!sim::LoadScenario(files[i], &c.scenario, &error) || !RunOptions(c, &error))
      return ulmix::UsageError("suite", error);
    cases.push_back(std::move(c));
  }

  // The runs' displays stay off the desktop, whatever this shell has.
  ::setenv("ULMIX_DISPLAY", "headless", 1);
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, so the path of the folder made is read back
  // from pattern afterwards.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ulmix-suite.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "ulmix suite: %s: cannot be made\n", pattern.c_str());
    return ulmix::kExitFailure;
  }
  const std::filesystem::path base = pattern;
  const auto started = Clock::now();
  const std::filesystem::path factory = base / "factory";
  // Laid out once and then copied for each Case. A shard can be empty, for example 3/3 of two
  // files; then no device is made, no thread starts and the suite succeeds.
  if (!cases.empty() && RunTool({"image", "--root", factory.string()}, base / "image.txt") != 0) {
    std::fprintf(stderr, "ulmix suite: the factory device cannot be laid out:\n%s",
                 ReadAll(base / "image.txt").c_str());
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return ulmix::kExitFailure;
  }

  std::atomic<size_t> next{0};
  std::mutex printing;
  size_t done = 0;
  auto worker = [&] {
    // fetch_add gives each index to one worker only, so Cases need no lock. The vector must not
    // grow or shrink while workers hold references into it.
    for (size_t i; (i = next.fetch_add(1)) < cases.size();) {
      Case& c = cases[i];
      const std::filesystem::path folder = base / std::to_string(i);
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      RunCase(c, factory, folder);
      // Removed as soon as the Case ends, also after an error, so disk use follows the number of
      // jobs and not the size of the suite.
      std::filesystem::remove_all(folder, ec);
      // Held for both the count and the print, so the numbers appear in rising order and the lines
      // of a failed scenario stay together.
      std::lock_guard lock(printing);
      ++done;
      std::string line = (c.Holds() ? "ok    " : !c.error.empty() ? "ERROR " : "FAIL  ") + c.name;
      char t[64];
      std::snprintf(t, sizeof t, " (%.2f s)", c.seconds);
      line += t;
      if (!c.error.empty()) line += ": " + c.error;
      for (const host::Expectation& e : c.expectations)
        if (!e.holds) line += "\n      " + e.Message();
      std::printf("[%zu/%zu] %s\n", done, cases.size(), line.c_str());
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> threads;
  // No more threads than Cases: 8 jobs for 3 scenarios start 3 threads.
  for (unsigned j = 0; j < std::min<size_t>(jobs, cases.size()); ++j) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::error_code ec;
  // The JUnit file can still be written after this, as each Case keeps its output in memory.
  std::filesystem::remove_all(base, ec);

  size_t held = 0, failed = 0, errors = 0;
  for (const Case& c : cases) {
    if (!c.error.empty())
      ++errors;
    else if (c.Holds())
      ++held;
    else
      ++failed;
  }
  std::printf(
      "suite: %zu scenarios (shard %lld/%lld, %u jobs) in %.2f s: expectations held in %zu, failed in %zu, "
      "not run %zu\n",
      cases.size(), static_cast<long long>(shard), static_cast<long long>(shards), jobs, seconds, held,
      failed, errors);
  // A report that cannot be written makes the command fail even when every expectation held.
  if (junit && !WriteJunit(std::filesystem::absolute(*junit), cases, seconds, &error)) {
    std::fprintf(stderr, "ulmix suite: --junit: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  // Scenarios that could not be run are not in held, so they fail the suite as well.
  return held == cases.size() ? ulmix::kExitOk : ulmix::kExitFailure;
}

// The options listed here are the ones RunSuite takes by name; a new one belongs in both places
// and in kSuiteHelp.
ulmix::Registration reg{"suite",
                        "run scenario files with expected outcomes side by side (JUnit XML for CI)",
                        kSuiteHelp,
                        RunSuite,
                        {ulmix::Value("jobs"), ulmix::Value("junit"), ulmix::Value("shard")}};

}  // namespace
