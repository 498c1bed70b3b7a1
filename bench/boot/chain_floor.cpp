// `boot_chain_floor N`: starts itself with N-1 and waits for it, so that N
// processes start and end one inside the other, as a boot's power switch,
// shell and firmware do; a C++ program that does nothing else (its runtime
// is started and ended as every program's is).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 3;
  if (depth <= 1) return 0;
  std::string next = std::to_string(depth - 1);
  char* args[] = {argv[0], next.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
