// A damaged registry (random bytes, cut short, cut to nothing, a folder, a
// FIFO in its place) never looks like an empty one: the tool says it is
// damaged and changes nothing, and the next power-on keeps it aside, boots
// from the factory registry and says so in the boot report and the trace log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// One way to spoil a registry: a label for the failure trace and the action that is applied to the
// path of the database file.
struct RegistryDamage {
  const char* what;
  std::function<void(const std::filesystem::path& db)> make;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RegistryNoise(size_t n) {
  std::mt19937 rng(27);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// These are the write-ahead log and shared-memory files that SQLite keeps beside a database.
// Removing one that does not exist is no error, so this may be called in either state.
void RemoveRegistryJournal(const std::filesystem::path& db) {
  std::filesystem::remove(db.string() + "-wal");
  std::filesystem::remove(db.string() + "-shm");
}

const std::vector<RegistryDamage>& RegistryDamages() {
  static const std::vector<RegistryDamage> damages = {
      {"random bytes", [](const std::filesystem::path& db) { WriteFile(db, RegistryNoise(20000)); }},
      {"cut short",
       [](const std::filesystem::path& db) {
         const std::string whole = ReadFile(db);
         // Half the file plus 100 bytes: 40960 bytes become 20580. The beginning stays intact, so
         // the file still starts like a database, and the cut does not fall on a page boundary.
         WriteFile(db, whole.substr(0, whole.size() / 2 + 100));
       }},
      {"cut to nothing", [](const std::filesystem::path& db) { WriteFile(db, ""); }},
      {"a folder",
       [](const std::filesystem::path& db) {
         // The name must be free first, since neither a folder nor a FIFO can be made where a file
         // already stands.
         std::filesystem::remove(db);
         std::filesystem::create_directory(db);
       }},
      {"a FIFO",
       [](const std::filesystem::path& db) {
         std::filesystem::remove(db);
         // A fatal assertion only returns from this lambda, which is why the lambda must return
         // void. The calling test goes on.
         ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
       }},
  };
  return damages;
}

class DamagedRegistry : public ::testing::Test {
 protected:
  // A device whose registry went through a boot (so it holds records and is
  // checkpointed into the file), then damaged.
  void LayOut(const RegistryDamage& d) {
    ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
    // Everything in the main file, so that cutting it cuts the registry.
    RemoveRegistryJournal(db);
    d.make(db);
  }
  std::string Kind(const std::filesystem::path& p) {
    // Looks at the directory entry without opening it or following a link, so asking about a FIFO
    // cannot block.
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(p, ec);
    return ec ? "missing" : std::to_string(static_cast<int>(st.type()));
  }

  TempDir dir;
  // Each of these members is built from the one above it, so their order must stay.
  std::string root = dir / "device";
  std::filesystem::path db = std::filesystem::path(root) / "registry.sqlite3";
};

TEST_F(DamagedRegistry, EveryRegVerbSaysItIsDamagedAndChangesNothing) {
  const std::string regFile = dir / "ok.reg";
  WriteFile(regFile, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\New]\n\"a\"=dword:1\n");
  const std::vector<std::vector<std::string>> verbs = {
      {"query", "_WINCE_Platform"},
      {"query", "_WINCE_Platform", "APPMode"},
      {"export"},
      {"export", "_SelfTest"},
      {"add", "New"},
      {"set", "_SelfTest", "N", "--dword", "1"},
      {"delete", "_SelfTest"},
      {"import", regFile},
  };
  for (const RegistryDamage& d : RegistryDamages()) {
    SCOPED_TRACE(d.what);
    // The previous round may have left a folder or a FIFO under the registry's name, so each
    // damage starts from a newly made device.
    std::filesystem::remove_all(root);
    LayOut(d);
    const std::string kind = Kind(db);
    // Only a regular file is read, because opening a FIFO for reading would wait for a writer. An
    // empty string can thus mean an empty file, a folder or a FIFO, and Kind tells them apart.
    const std::string bytes = std::filesystem::is_regular_file(db) ? ReadFile(db) : "";
    // All verbs run against the same damaged registry, so a change made by any of them shows in
    // the comparison after the loop.
    for (const auto& verb : verbs) {
      std::vector<std::string> args = {"reg", "--root", root};
      args.insert(args.end(), verb.begin(), verb.end());
      SCOPED_TRACE(verb[0]);
      const ToolResult r = RunToolWithin(args, kToolMemoryMiB);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(r.out, "");
      ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
      EXPECT_NE(r.err.find(db.string() + ": the registry is damaged ("), std::string::npos) << r.err;
    }
    EXPECT_EQ(Kind(db), kind);
    // The second half of the condition covers the file cut to nothing, whose saved bytes are empty
    // but which must still be empty now. A folder and a FIFO are compared by kind alone.
    if (!bytes.empty() || std::filesystem::is_regular_file(db)) EXPECT_EQ(ReadFile(db), bytes);
    // LayOut removed the journals, so one found here was made by a verb.
    EXPECT_FALSE(std::filesystem::exists(db.string() + "-wal"))
        << "a journal was made for a damaged registry";
  }
}

TEST_F(DamagedRegistry, PowerOnKeepsItAsideAndBootsFromTheFactoryRegistry) {
  for (const RegistryDamage& d : RegistryDamages()) {
    SCOPED_TRACE(d.what);
    std::filesystem::remove_all(root);
    LayOut(d);
    const std::string kind = Kind(db);
    const std::string bytes = std::filesystem::is_regular_file(db) ? ReadFile(db) : "";
    const ToolResult r = RunToolWithin(
        {"run", "--root", root, "--speed", "max", "--keys", "15000:F1", "--frames", dir / "frames"},
        kToolMemoryMiB);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    // The device is new in each round, so the first copy set aside has the number 1.
    const std::filesystem::path kept = db.string() + ".damaged-1";
    // Kept as it was, not deleted or repaired.
    EXPECT_EQ(Kind(kept), kind);
    // The kept item can be the FIFO or the folder, which must not be read as a file.
    if (std::filesystem::is_regular_file(kept)) EXPECT_EQ(ReadFile(kept), bytes);
    EXPECT_NE(r.out.find("Registry: damaged at power-on ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept aside as registry.sqlite3.damaged-1; started from the factory registry"),
              std::string::npos)
        << r.out;
    // The boot ran on the factory registry: its records are there.
    EXPECT_NE(r.out.find("Test0: Name=\"Operating System:\""), std::string::npos) << r.out;
    // Looks for the opposite sign as well: a boot on an empty registry would have records to miss.
    EXPECT_EQ(r.out.find("key missing"), std::string::npos) << r.out;
    const std::string json = ReadFile(std::filesystem::path(root) / "report" / "last.json");
    EXPECT_NE(json.find("\"damaged_registry\""), std::string::npos) << json.substr(0, 400);
    EXPECT_NE(json.find("registry.sqlite3.damaged-1"), std::string::npos);
    // The same query fails with status 1 while the registry is damaged, as the test above shows.
    // Status 0 means a usable registry is back under the original name after the run.
    const ToolResult q = RunTool({"reg", "--root", root, "query", "_WINCE_Platform", "APPMode"});
    EXPECT_EQ(q.status, 0) << q.err;
    // The trace log is the third place that must report the damage, after the printed report and
    // the JSON file.
    const std::string trace =
        ReadFile(std::filesystem::path(root) / "fs" / "NAND Flash" / "LogFiles" / "Trace.log");
    EXPECT_NE(trace.find("Registry damaged ("), std::string::npos) << trace;
    EXPECT_NE(trace.find("kept as registry.sqlite3.damaged-1, started from the factory registry"),
              std::string::npos)
        << trace;
  }
}

// The counterpart of the test above: the same run on an undamaged registry must neither report
// damage nor set a copy aside.
TEST_F(DamagedRegistry, ASoundRegistryBootsWithoutANote) {
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  const ToolResult r =
      RunTool({"run", "--root", root, "--speed", "max", "--keys", "15000:F1", "--frames", dir / "frames"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Registry: damaged"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(db.string() + ".damaged-1"));
}

}  // namespace
}  // namespace tooltest
