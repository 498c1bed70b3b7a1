#include <gtest/gtest.h>
#include <signal.h>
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

// Statements are kept for reuse between calls: one kept after a read must
// hold no snapshot of the database, or this process would go on reading
// what was there before another process's change.
TEST(RegConcurrency, AReadSeesWhatAnotherProcessWroteSinceTheLastRead) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest\\A\\B"));
  const auto dword = [](const char16_t* name) {
    auto key = Key::Open(u"_SelfTest");
    uint32_t value = 0, type = 0, size = sizeof value;
    return key && key->QueryValue(name, &type, &value, &size) ? value : UINT32_MAX;
  };
  for (uint32_t round = 1; round <= 3; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto key = Key::Open(u"_SelfTest");
      ::_exit(key && key->SetDword(u"Round", round) &&
                      CreateKey(Utf8ToWide("_SelfTest\\N" + std::to_string(round)))
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dword(u"Round"), round);
    EXPECT_EQ(ListSubkeys(u"_SelfTest").size(), size_t(1 + round));
  }
  // The same statement nested in itself (an export walks the tree with it).
  const std::string text = ExportRegText(u"_SelfTest");
  for (const char* section : {"[HKEY_LOCAL_MACHINE\\_SelfTest\\A]", "[HKEY_LOCAL_MACHINE\\_SelfTest\\A\\B]",
                              "[HKEY_LOCAL_MACHINE\\_SelfTest\\N3]"})
    EXPECT_NE(text.find(section), std::string::npos) << section << " in\n" << text;
}

// A batch of reads sees the registry as it stood at its first read, even
// while another process changes it; the change shows once the batch ends.
TEST(RegConcurrency, ABatchOfReadsSeesOneStateUntilItEnds) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest"));
  auto key = Key::Open(u"_SelfTest");
  ASSERT_TRUE(key && key->SetDword(u"Round", 1));
  const auto round = [] {
    auto k = Key::Open(u"_SelfTest");
    uint32_t value = 0, type = 0, size = sizeof value;
    return k && k->QueryValue(u"Round", &type, &value, &size) ? value : UINT32_MAX;
  };
  {
    const ReadBatch batch;
    EXPECT_EQ(round(), 1u);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto k = Key::Open(u"_SelfTest");
      ::_exit(k && k->SetDword(u"Round", 2) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(round(), 1u);
    EXPECT_FALSE(key->SetDword(u"Round", 3));  // reads only
  }
  EXPECT_EQ(round(), 2u);
  EXPECT_TRUE(key->SetDword(u"Round", 3));
  EXPECT_EQ(round(), 3u);
}

// A batch of changes is seen by another process all at once when it is
// committed, and a process killed before that leaves the registry as it was.
TEST(RegConcurrency, ABatchOfChangesLandsWholeOrNotAtAll) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest"));
  const auto read = [](const char16_t* name) {
    auto k = Key::Open(u"_SelfTest");
    uint32_t value = 0, type = 0, size = sizeof value;
    return k && k->QueryValue(name, &type, &value, &size) ? value : UINT32_MAX;
  };
  for (const bool commit : {false, true}) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      WriteBatch batch;
      auto k = Key::Open(u"_SelfTest");
      const bool set = k && k->SetDword(u"A", 1) && k->SetDword(u"B", 2);
      char c = set ? '1' : '0';
      if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(2);
      ::_exit(commit && batch.Commit() ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(read(u"A"), UINT32_MAX);  // not yet committed
    if (commit) {
      ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    } else {
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
    if (commit) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(read(u"A"), 1u);
      EXPECT_EQ(read(u"B"), 2u);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(read(u"A"), UINT32_MAX);
      EXPECT_EQ(read(u"B"), UINT32_MAX);
    }
  }
}

// Inside a batch a failed change is undone alone; a batch never committed
// keeps nothing; and a batch cannot change anything inside a batch of reads.
TEST(RegConcurrency, AFailedChangeInABatchLeavesTheOthers) {
  TempRegistry root;
  ASSERT_TRUE(CreateKey(u"_SelfTest\\Gone"));
  auto key = Key::Open(u"_SelfTest");
  auto gone = Key::Open(u"_SelfTest\\Gone");
  ASSERT_TRUE(key && gone);
  {
    WriteBatch batch;
    EXPECT_TRUE(key->SetDword(u"Kept", 7));
    EXPECT_TRUE(DeleteKey(u"_SelfTest\\Gone"));
    EXPECT_FALSE(gone->SetDword(u"Lost", 1));
    EXPECT_TRUE(key->SetDword(u"After", 8));
    EXPECT_TRUE(batch.Commit());
    EXPECT_FALSE(batch.Commit());
  }
  const auto names = [] {
    std::vector<std::string> out;
    for (const Value& v : ListValues(u"_SelfTest")) out.push_back(WideToUtf8(v.name));
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"After", "Kept"}));
  EXPECT_EQ(Key::Open(u"_SelfTest\\Gone"), nullptr);
  {
    WriteBatch batch;
    EXPECT_TRUE(key->SetDword(u"Dropped", 1));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"After", "Kept"}));
  {
    const ReadBatch reads;
    WriteBatch batch;
    EXPECT_FALSE(key->SetDword(u"Dropped", 1));
    EXPECT_FALSE(batch.Commit());
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"After", "Kept"}));
}

}  // namespace
