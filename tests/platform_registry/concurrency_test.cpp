#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "temp_registry.h"

namespace {

using namespace plat;
using namespace plat::reg;
using regtest::TempRegistry;

constexpr int kWrites = 60;

// Each writer sets its own values and one shared value; all must land.
bool WriteMany(int writer) {
  auto key = Key::Open(u"_SelfTest");
  if (!key) return false;
  for (int i = 0; i < kWrites; ++i) {
    const WString name = Utf8ToWide("W" + std::to_string(writer) + "_" + std::to_string(i));
    if (!key->SetDword(name, uint32_t(i)) || !key->SetDword(u"Last", uint32_t(writer))) return false;
  }
  return true;
}

TEST(RegConcurrency, SeveralProcessesWriteAtOnce) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest"));
  constexpr int kChildren = 3;
  std::vector<pid_t> children;
  for (int c = 1; c <= kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(WriteMany(c) ? 0 : 1);
    children.push_back(pid);
  }
  EXPECT_TRUE(WriteMany(0));  // the parent's connection, at the same time
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ListValues(u"_SelfTest").size(), size_t((kChildren + 1) * kWrites + 1));
}

TEST(RegConcurrency, ThreadsShareTheConnectionSafely) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest"));
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) threads.emplace_back([t, &ok] { ok[size_t(t)] = WriteMany(t); });
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_TRUE(v);
  EXPECT_EQ(ListValues(u"_SelfTest").size(), size_t(4 * kWrites + 1));
}

}  // namespace
