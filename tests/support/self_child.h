// Tests that need a second process of the instrument start their own program
// again: the child is the same binary with one more environment variable,
// which a static initialiser of the test file looks for before any test
// runs, to become the child and end. The arguments ask only for the test
// list, should it ever get that far. The child tells that it is ready by
// writing a file.
#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ulmix_test {

// Starts this program as a child with NAME=VALUE added to the environment;
// false when it could not be started.
inline bool StartSelfChild(const std::string& name, const std::string& value, pid_t* pid) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string list = "--gtest_list_tests";
  char* argv[] = {const_cast<char*>(self.c_str()), list.data(), nullptr};
  return posix_spawn(pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
}

// Waits until the child's file exists and holds something (it may be seen
// between its creation and the child's write); false after 10 s.
inline bool WaitForChildFile(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) > 0 && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace ulmix_test
