/*
 * Starts the tool as a child process, waits for it to end and hands back its exit status, ending
 * signal and captured output. Three thin entry points feed one launcher, which builds the argument
 * list and environment, then picks fork and exec when an address-space limit must be set in the
 * child, or posix_spawn otherwise. The child writes to two files in a temporary directory, and
 * these are read only after it has been reaped. The remaining helpers write test inputs, split
 * output into lines or name=value pairs, and record a directory tree for comparison.
 */
#include "tests/tools/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tooltest {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends up here, because write on a stream that did not open leaves it failed.
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

// Read in blocks, not a character at a time: a device root that has booted
// holds the installed programs, tens of megabytes that snapshots read again
// for every command they compare.
std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, not an exception.
  std::ifstream f(path, std::ios::binary);
  std::string bytes;
  // The last, short block makes read fail but still counts: 70000 bytes arrive as 65536, then a
  // failed read with gcount 4464, then one with 0 that ends the loop.
  char block[1 << 16];
  while (f.read(block, sizeof block) || f.gcount() > 0) bytes.append(block, static_cast<size_t>(f.gcount()));
  return bytes;
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits at the first "=", so "a=b=c" maps "a" to "b=c"; lines without one are skipped.
std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(text))
    if (const size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A memoryMiB of 0 means no limit. The first word of wrapper, if there is one, is the program
// started, and it must be a path because neither launch call searches PATH.
ToolResult Run(const std::vector<std::string>& args, uint64_t memoryMiB,
               const std::vector<std::string>& wrapper = {}) {
  // Output goes to files rather than pipes: no reader thread, no deadlock on
  // a large export.
  TempDir capture;
  const std::string outPath = capture / "out", errPath = capture / "err";

  std::vector<std::string> argvText = wrapper;
  argvText.push_back(ULMIX_TOOL_PATH);
  argvText.insert(argvText.end(), args.begin(), args.end());
  // These pointers refer into argvText, which must not grow or change until the child has started;
  // envp depends on envText in the same way.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("ULMIX_ROOT=", 0) == 0) continue;
    // Dropped here because the same names are added again below with the limit appended.
    if (memoryMiB && kSanitized &&
        (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("TSAN_OPTIONS=", 0) == 0))
      continue;
    envText.push_back(entry);
  }
  if (memoryMiB && kSanitized) {
    // Appended last so that it overrides an earlier setting: "detect_leaks=0" with 512 becomes
    // "detect_leaks=0:hard_rss_limit_mb=512:abort_on_error=1".
    const std::string limit = ":hard_rss_limit_mb=" + std::to_string(memoryMiB) + ":abort_on_error=1";
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* old = std::getenv(name);
      envText.push_back(std::string(name) + "=" + (old ? old : "") + limit);
    }
  }
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  ToolResult result;
  pid_t pid = 0;
  if (memoryMiB && !kSanitized) {
    // fork and exec: posix_spawn has no way to set a limit in the child.
    // Only async-signal-safe calls between the two.
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // MiB to bytes: 512 << 20 is 536870912. The limit is set before execve and survives it, so it
    // covers the tool from its first instruction.
    const rlimit limit{memoryMiB << 20, memoryMiB << 20};
    pid = ::fork();
    // The dup2 copies lack close-on-exec, so the tool keeps 1 and 2 while the original descriptors
    // close. A failed execve shows up as status 127, not as an exception.
    if (pid == 0) {
      ::dup2(outFd, 1);
      ::dup2(errFd, 2);
      ::setrlimit(RLIMIT_AS, &limit);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    if (pid < 0) throw std::runtime_error("cannot start " + argvText[0]);
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argvText[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args) {
  return Run(args, 0);
}

ToolResult RunToolWithin(const std::vector<std::string>& args, uint64_t memoryMiB) {
  return Run(args, memoryMiB);
}

ToolResult RunToolWrapped(const std::vector<std::string>& wrapper, const std::vector<std::string>& args) {
  return Run(args, 0, wrapper);
}

std::vector<std::string> ReadOnlyRootWrapper(const std::string& root) {
  // Exit 97: the mount was refused, not the tool.
  const std::string script =
      "mount --bind \"$1\" \"$1\" 2>/dev/null && mount -o remount,bind,ro \"$1\" 2>/dev/null || exit 97; "
      "shift; exec \"$@\"";
  // As root a mount namespace of its own is enough; otherwise a user
  // namespace makes the caller root within it.
  for (const char* flags : {"-m", "-rm"}) {
    // The word "sh" becomes $0 and root becomes $1; after the shift, "$@" is the tool's path and
    // arguments that Run appends.
    std::vector<std::string> wrapper = {
        "/usr/bin/unshare", flags, "--propagation", "private", "/bin/sh", "-c", script, "sh", root};
    std::error_code ec;
    if (!std::filesystem::exists(wrapper[0], ec)) return {};
    // Tries the whole chain with a harmless command, since unshare being installed does not mean
    // the mount is permitted. Any nonzero status moves on to the next flags.
    const ToolResult probe = Run({"--version"}, 0, wrapper);
    if (probe.status == 0) return wrapper;
  }
  return {};
}

// Only names and file bytes are recorded, so a changed timestamp or mode does not make two
// snapshots differ.
std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = std::filesystem::relative(it->path(), root, ec).string();
    entries[rel] = it->is_regular_file(ec) ? ReadFile(it->path()) : std::string("<not a file>");
  }
  return entries;
}

}  // namespace tooltest
