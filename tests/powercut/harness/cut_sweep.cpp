/*
 * Plans power cuts, runs a helper program under each, and compares the files left behind. A run
 * without a cut first records a trace; CutsOf turns that trace into a list of cuts, and
 * RunCutProgram repeats the operation with one of them at a time. Snapshot and Differences then
 * describe how the directory differs from an expected state. The two processes share nothing but
 * environment variables, arguments, the exit code and files.
 */
#include "tests/powercut/harness/cut_sweep.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace powercut {

namespace fsys = std::filesystem;

std::string Cut::Describe() const {
  std::string s = "cut at point " + std::to_string(at);
  s += torn ? " after " + std::to_string(bytes) + " bytes" : " before it";
  if (loseUnflushed) s += ", unflushed writes lost";
  return s;
}

// Unset, empty and "0" mean the short sweep; any other text selects the full one.
bool FullSweep() {
  const char* full = std::getenv("ULMIX_POWERCUT_FULL");
  return full != nullptr && *full != '\0' && std::string(full) != "0";
}

// Each point gives an untorn cut plus torn ones, all of them once with unflushed writes kept and
// once with them lost. A 10-byte write in the short sweep is torn after 1, 5 and 9 bytes, which
// makes 8 cuts. Operations without data and one-byte writes have no place to tear.
std::vector<Cut> CutsOf(const std::vector<CutPoint>& trace, size_t cap) {
  const bool full = FullSweep();
  std::vector<Cut> cuts;
  for (uint64_t i = 0; i < trace.size(); ++i) {
    const CutPoint& p = trace[i];
    std::vector<uint64_t> bytes;
    if (p.kind != 'f' && p.size > 1) {
      if (full) {
        for (uint64_t b = 1; b < p.size; ++b) bytes.push_back(b);
      } else {
        for (uint64_t b : {uint64_t(1), p.size / 2, p.size - 1})
          if (bytes.empty() || bytes.back() != b) bytes.push_back(b);
      }
    }
    for (bool lose : {false, true}) {
      // Trace indexes start at 0, cut points at 1.
      cuts.push_back({i + 1, false, 0, lose});
      for (uint64_t b : bytes) cuts.push_back({i + 1, true, b, lose});
    }
  }
  if (full || cuts.size() <= cap || cap == 0) return cuts;
  std::vector<Cut> sampled;
  // Spreads the sample evenly over the run: 10 cuts with a cap of 4 give indexes 0, 2, 5 and 7,
  // and the last is then replaced by 9 so that the final cut is included. A cap of 0 means no
  // limit and has returned above.
  for (size_t k = 0; k < cap; ++k) sampled.push_back(cuts[k * cuts.size() / cap]);
  sampled.back() = cuts.back();
  return sampled;
}

// A null cut means a recording run that writes tracePath. The result is the program's exit code,
// 127 if it could not be started, 128 plus the signal number if a signal ended it, or -1 if fork
// failed.
int RunCutProgram(const std::string& program, const fsys::path& root, const std::string& op, const Cut* cut,
                  const std::string& tracePath) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // Inherited cut settings are dropped, so that only those of this run reach the program.
    if (v.rfind("ULMIX_CUT_", 0) != 0) env.push_back(v);
  }
  if (cut) {
    env.push_back("ULMIX_CUT_AT=" + std::to_string(cut->at));
    if (cut->torn) env.push_back("ULMIX_CUT_BYTES=" + std::to_string(cut->bytes));
    if (cut->loseUnflushed) env.push_back("ULMIX_CUT_LOSE_UNFLUSHED=1");
  } else {
    env.push_back("ULMIX_CUT_TRACE=" + tracePath);
  }
  std::vector<char*> envp, argv;
  // Pointers are taken only once env is complete, since a later push_back could move the strings.
  // All of this is built before the fork, leaving the child nothing to do but execve.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string prog = program, rootText = root.string(), opText = op;
  argv = {prog.data(), rootText.data(), opText.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execve(prog.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child's status has been
  // collected.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Maps each relative path to its content. Directories get a trailing slash and empty content, so
// that an empty directory counts too. Temporary files are left out, since a cut during an atomic
// write can leave one behind. A directory that cannot be opened gives an empty set.
FileSet Snapshot(const fsys::path& dir) {
  FileSet files;
  std::error_code ec;
  for (auto it = fsys::recursive_directory_iterator(dir, ec);
       !ec && it != fsys::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".ulmix-tmp-", 0) == 0) continue;
    const std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_directory(ec)) {
      files[rel + "/"] = "";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string content = ss.str();
    const auto perms = fsys::status(it->path(), ec).permissions();
    // The mark becomes part of the content, so a changed write permission shows up as a changed
    // file.
    if ((perms & fsys::perms::owner_write) == fsys::perms::none) content += "(read-only)";
    files[rel] = std::move(content);
  }
  return files;
}

// Gives one line per differing path as seen from a to b, and an empty string if the sets agree.
// Paths for which ignore returns true are left out; a null ignore keeps all.
std::string Differences(const FileSet& a, const FileSet& b, bool (*ignore)(const std::string&)) {
  std::string out;
  auto note = [&](const std::string& path, const char* what) {
    if (ignore && ignore(path)) return;
    out += path + ": " + what + "\n";
  };
  for (const auto& [path, content] : a) {
    const auto it = b.find(path);
    if (it == b.end())
      note(path, "gone");
    else if (it->second != content)
      note(path, "changed");
  }
  for (const auto& [path, content] : b)
    if (!a.count(path)) note(path, "new");
  return out;
}

}  // namespace powercut
