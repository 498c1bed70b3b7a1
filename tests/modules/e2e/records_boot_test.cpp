// `ulmix run` into FirmwareMain whose stand-in measurement routine records
// into the stores: the records come at their instrument times, read back
// intact through `ulmix store`, are never written into a store that cannot
// be trusted, and a battery pulled in the middle of the recording leaves
// every record the journal calls complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/module_journal.h"
#include "tests/tools/tool_runner.h"

namespace records_e2e {

using Fields = std::map<std::string, std::string>;

// The name=value words of a line (words without '=' are left out).
Fields Words(const std::string& line) {
  Fields f;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string word = line.substr(at, end - at);
    const size_t eq = word.find('=');
    if (eq != std::string::npos) f[word.substr(0, eq)] = word.substr(eq + 1);
    at = end + 1;
  }
  return f;
}

uint32_t Num(const Fields& f, const std::string& key) {
  const auto it = f.find(key);
  return it == f.end() ? UINT32_MAX : static_cast<uint32_t>(std::stoul(it->second));
}

struct Device {
  tooltest::TempDir dir;

  std::string Root() const { return dir.Path().string(); }
  void Image() const { ASSERT_EQ(tooltest::RunTool({"image", "--root", Root()}).status, 0); }
  tooltest::ToolResult Run(const std::string& scenario, uint32_t pullMs = 0) const {
    tooltest::WriteFile(dir.Path() / "s.ini", scenario);
    std::vector<std::string> args = {"run",     "--root", Root(),      "--scenario", dir / "s.ini",
                                     "--speed", "max",    "--console", "--timeout",  "120"};
    if (pullMs) args.insert(args.end(), {"--pull-battery", std::to_string(pullMs)});
    return tooltest::RunTool(args);
  }
  tooltest::ToolResult Store(const std::string& store, const std::string& command) const {
    return tooltest::RunTool({"store", "--root", Root(), store, command});
  }
  std::vector<std::string> Journal() const { return sim::ReadModuleJournal(dir.Path()); }
  // The journal's complete records, in order.
  std::vector<Fields> Recorded() const {
    std::vector<Fields> out;
    for (const std::string& line : Journal())
      if (line.find(" record store=") != std::string::npos) out.push_back(Words(line));
    return out;
  }
  // The tick of the first journal line containing text (UINT32_MAX: none).
  uint32_t TickOf(const std::string& text) const {
    for (const std::string& line : Journal())
      if (line.find(text) != std::string::npos) return Num(Words(line), "t");
    return UINT32_MAX;
  }
  // The store's valid and marked records by record index.
  std::map<uint32_t, Fields> Listed(const std::string& store) const {
    std::map<uint32_t, Fields> out;
    const tooltest::ToolResult r = Store(store, "list");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& line : tooltest::Lines(r.out)) {
      Fields f = Words(line);
      if (f["state"] == "valid" || f["state"] == "marked") out[Num(f, "index")] = f;
    }
    return out;
  }
};

// The journalled record is in the list as it was written.
void ExpectListed(const std::map<uint32_t, Fields>& listed, const Fields& rec) {
  const auto it = listed.find(Num(rec, "index"));
  ASSERT_NE(it, listed.end()) << "record " << rec.at("index") << " is not in the store";
  EXPECT_EQ(it->second.at("files"), rec.at("files")) << rec.at("index");
  EXPECT_EQ(it->second.at("measurements"), rec.at("measurements")) << rec.at("index");
  EXPECT_EQ(it->second.at("series"), rec.at("kind") == "single" ? "0" : "1") << rec.at("index");
}

TEST(RecordsBootTest, RecordsComeAtTheirInstrumentTimesAndReadBackIntact) {
  struct Case {
    const char* name;
    const char* scenario;
    const char* store;
    uint32_t everyMs;
    uint32_t seriesMeasurements;
    uint32_t expectedAtLeast;
    uint32_t expectedAtMost;
  };
  const Case cases[] = {
      {"every kind in turn",
       "[Modules]\nquit_after_ms = 1000\nrecords_every_ms = 150\nrecords_kind = mixed\n"
       "records_measurements = 4\nrecords_bytes = 700\n",
       "datalogger", 150, 4, 5, 7},
      {"series, two at most, into another store",
       "[Modules]\nquit_after_ms = 1000\nrecords_every_ms = 100\nrecords_kind = series\n"
       "records_store = demodwave\nrecords_max = 2\n",
       "demodwave", 100, 3, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.Image();
    const tooltest::ToolResult r = d.Run(c.scenario);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const uint32_t began = d.TickOf("recording " + std::string(c.store));
    const uint32_t quit = d.TickOf("quit (quit timer)");
    ASSERT_NE(began, UINT32_MAX);
    ASSERT_NE(quit, UINT32_MAX);
    const std::vector<Fields> recs = d.Recorded();
    ASSERT_GE(recs.size(), c.expectedAtLeast);
    ASSERT_LE(recs.size(), c.expectedAtMost);
    if (c.expectedAtLeast != c.expectedAtMost) {
      // Every due time before the quit was kept, and none after it.
      EXPECT_LT(began + recs.size() * c.everyMs, quit);
      EXPECT_GE(began + (recs.size() + 1) * c.everyMs, quit);
    }
    const char* const cycle[] = {"single", "series", "compressed"};
    std::set<uint32_t> indexes;
    for (size_t i = 0; i < recs.size(); ++i) {
      const Fields& rec = recs[i];
      const uint32_t due = Num(rec, "due");
      EXPECT_EQ(due, began + (i + 1) * c.everyMs) << "record " << i + 1;
      EXPECT_GE(Num(rec, "t"), due);
      EXPECT_LT(Num(rec, "t"), due + c.everyMs) << "written within its period";
      EXPECT_EQ(rec.at("store"), c.store);
      const std::string kind = std::string(c.store) == "datalogger" ? cycle[i % 3] : "series";
      EXPECT_EQ(rec.at("kind"), kind);
      const uint32_t m = kind == "single" ? 1 : c.seriesMeasurements;
      EXPECT_EQ(Num(rec, "measurements"), m);
      EXPECT_EQ(Num(rec, "files"), kind == "single" ? 1 : m + 1) << "a series has its index too";
      EXPECT_TRUE(indexes.insert(Num(rec, "index")).second) << "an index given twice";
    }
    const std::map<uint32_t, Fields> listed = d.Listed(c.store);
    EXPECT_EQ(listed.size(), recs.size());
    for (const Fields& rec : recs) ExpectListed(listed, rec);
    if (std::string(c.store) == "datalogger") {
      // The compressed series takes less room than the plain one.
      EXPECT_LT(Num(listed.at(Num(recs[2], "index")), "bytes"),
                Num(listed.at(Num(recs[1], "index")), "bytes"));
      EXPECT_TRUE(d.Listed("demodwave").empty());
    } else {
      EXPECT_TRUE(d.Listed("datalogger").empty()) << "only the named store";
    }
    EXPECT_EQ(d.Store(c.store, "check").status, 0) << "the TOC was saved with its checksum";
    const tooltest::ToolResult verify = d.Store(c.store, "verify");
    EXPECT_EQ(verify.status, 0) << verify.out;
    EXPECT_EQ(tooltest::KeyValues(verify.out)["verified"], std::to_string(recs.size())) << verify.out;

    if (std::string(c.store) == "datalogger") {
      // The same power cycle on a new device records the same at the same times.
      Device again;
      again.Image();
      ASSERT_EQ(again.Run(c.scenario).status, 0);
      EXPECT_EQ(again.Recorded(), recs);
      // And a record file damaged on the flash does not read back intact.
      const std::filesystem::path dir = d.dir.Path() / "fs" / "NAND Flash" / "DataLogger" / "0000";
      ASSERT_TRUE(std::filesystem::is_directory(dir));
      const std::filesystem::path file = *std::filesystem::directory_iterator(dir);
      std::string bytes = tooltest::ReadFile(file);
      ASSERT_GT(bytes.size(), 40u);
      bytes[40] = static_cast<char>(bytes[40] ^ 0x10);
      tooltest::WriteFile(file, bytes);
      const tooltest::ToolResult bad = d.Store(c.store, "verify");
      EXPECT_EQ(bad.status, 1) << bad.out;
      EXPECT_EQ(tooltest::KeyValues(bad.out)["bad"], "1") << bad.out;
    }
  }
}

// An end asked for at the instant a record is due: measurement control
// wakes for it (the quit timer, a timed change of the control input) at the
// same instant as the measurement routine wakes for the record. Which of the
// two threads the host runs first must not decide whether the record is
// written: the end comes first, every time.
TEST(RecordsBootTest, AnEndAskedForAtTheInstantARecordIsDueComesFirstInEveryRun) {
  constexpr uint32_t kEveryMs = 20;
  const std::string recording = "[Modules]\nrecords_every_ms = 20\nrecords_kind = series\nrecords_max = 10\n";
  // Where the first start's recording begins, from a boot that records on.
  Device reference;
  reference.Image();
  ASSERT_EQ(reference.Run(recording + "quit_after_ms = 2000\n").status, 0);
  const uint32_t started = reference.TickOf("start=1 modules started");
  const uint32_t began = reference.TickOf("start=1 recording datalogger");
  ASSERT_NE(started, UINT32_MAX);
  ASSERT_NE(began, UINT32_MAX);
  const uint32_t end = began + 5 * kEveryMs;  // the fifth record's due instant
  struct Case {
    const char* name;
    std::string scenario;
    const char* journalled;  // the first start's end in the journal
  };
  const Case cases[] = {
      {"the quit timer", recording + "quit_after_ms = " + std::to_string(end - started) + "\n",
       "quit (quit timer)"},
      {"a restart by the control input",
       recording + "[At " + std::to_string(end) + "]\nModules.restart = 1\n[At 3000]\nModules.quit = 1\n",
       "restart (control input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Fields> first;
    for (int run = 0; run < 4; ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      Device d;
      d.Image();
      const tooltest::ToolResult r = d.Run(c.scenario);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      ASSERT_EQ(d.TickOf("start=1 recording datalogger"), began);
      ASSERT_EQ(d.TickOf(std::string("start=1 ") + c.journalled), end) << "the end falls on a due instant";
      const std::vector<Fields> recs = d.Recorded();
      uint32_t before = 0;
      for (const Fields& rec : recs) {
        if (rec.at("start") != "1") continue;
        EXPECT_LT(Num(rec, "due"), end) << "a record due at the end was written";
        before += 1;
      }
      EXPECT_EQ(before, 4u);
      if (run == 0)
        first = recs;
      else
        EXPECT_EQ(recs, first) << "the same boot wrote other records";
    }
  }
}

// A TOC saved before the last record's files reached the flash (the EEPROM
// no longer vouches for it) would hand that record's index to the next one;
// the routine leaves such a store alone, and the rebuild finds the record.
TEST(RecordsBootTest, NothingIsWrittenIntoAStoreWhoseTocTheEepromDoesNotVouchFor) {
  Device d;
  d.Image();
  const std::filesystem::path store = d.dir.Path() / "fs" / "NAND Flash" / "DataLogger";
  const std::string toc = tooltest::ReadFile(store / "TOC.dat"),
                    toc1 = tooltest::ReadFile(store / "TOC1.dat");
  ASSERT_EQ(tooltest::RunTool({"store", "--root", d.Root(), "datalogger", "fill", "--records", "1"}).status,
            0);
  const std::filesystem::path record = store / "0000" / "0000___M.dat";
  const std::string written = tooltest::ReadFile(record);
  ASSERT_FALSE(written.empty());
  tooltest::WriteFile(store / "TOC.dat", toc);
  tooltest::WriteFile(store / "TOC1.dat", toc1);

  const tooltest::ToolResult r =
      d.Run("[Modules]\nquit_after_ms = 800\nrecords_every_ms = 100\nrecords_kind = single\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(d.TickOf("records: datalogger untrusted, none written"), UINT32_MAX);
  EXPECT_TRUE(d.Recorded().empty());
  EXPECT_TRUE(tooltest::ReadFile(record) == written) << "the record's file was overwritten";

  EXPECT_EQ(d.Store("datalogger", "reorg").status, 0);
  EXPECT_EQ(d.Store("datalogger", "check").status, 0);
  EXPECT_EQ(d.Listed("datalogger").size(), 1u);
  EXPECT_EQ(d.Store("datalogger", "verify").status, 0);
}

// A record the flash cannot hold is rolled back whole: no file of it stays,
// and the store is trusted again (its TOC saved with the checksum the writer
// withdrew).
TEST(RecordsBootTest, ARecordTheFlashCannotHoldLeavesNothingAndATrustedStore) {
  Device d;
  d.Image();
  const std::filesystem::path flash = d.dir.Path() / "fs" / "NAND Flash";
  uintmax_t used = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(flash))
    if (e.is_regular_file()) used += e.file_size();
  // Room for the TOC's rewrite, not for twelve 64 KiB measurements.
  const std::string volumes = tooltest::ReadFile(d.dir.Path() / "volumes.ini");
  const size_t at = volumes.find("Capacity=");
  ASSERT_NE(at, std::string::npos);
  tooltest::WriteFile(d.dir.Path() / "volumes.ini", volumes.substr(0, at) +
                                                        "Capacity=" + std::to_string(used + 600000) +
                                                        volumes.substr(volumes.find('\n', at)));
  const tooltest::ToolResult r = d.Run(
      "[Modules]\nquit_after_ms = 800\nrecords_every_ms = 100\nrecords_kind = series\n"
      "records_bytes = 65536\nrecords_measurements = 12\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(d.TickOf("record failed store=datalogger rc=408"), UINT32_MAX);
  EXPECT_TRUE(d.Recorded().empty());
  EXPECT_EQ(d.Store("datalogger", "check").status, 0);
  EXPECT_TRUE(d.Listed("datalogger").empty());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(flash / "DataLogger"))
    if (e.path().filename() != "TOC.dat" && e.path().filename() != "TOC1.dat")
      left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// Pulls at and just after due times of a reference boot: inside the writer,
// inside the TOC's save, between records. Afterwards every record the
// journal calls complete is in the store (after a rebuild when the store is
// untrusted) and reads back intact; at most the one being written is there
// without being journalled.
TEST(RecordsBootTest, APullInTheMiddleLeavesEveryJournalledRecord) {
  const std::string scenario =
      "[Modules]\nquit_after_ms = 2000\nrecords_every_ms = 200\nrecords_kind = mixed\nrecords_bytes = 2000\n";
  Device reference;
  reference.Image();
  ASSERT_EQ(reference.Run(scenario).status, 0);
  const std::vector<Fields> planned = reference.Recorded();
  ASSERT_GE(planned.size(), 4u);
  const uint32_t pulls[] = {Num(planned[0], "due"), Num(planned[0], "due") + 3, Num(planned[1], "due") + 1,
                            Num(planned[2], "due") + 3, Num(planned[3], "due") + 2};
  int rebuiltWithJournalled = 0;
  for (const uint32_t pull : pulls) {
    SCOPED_TRACE("pulled at " + std::to_string(pull));
    Device d;
    d.Image();
    const tooltest::ToolResult r = d.Run(scenario, pull);
    ASSERT_NE(r.out.find("End: battery pulled"), std::string::npos) << r.out << r.err;
    const std::vector<Fields> recs = d.Recorded();
    if (d.Store("datalogger", "check").status != 0) {
      rebuiltWithJournalled += !recs.empty();
      ASSERT_EQ(d.Store("datalogger", "reorg").status, 0);
      ASSERT_EQ(d.Store("datalogger", "check").status, 0);
    }
    const std::map<uint32_t, Fields> listed = d.Listed("datalogger");
    for (const Fields& rec : recs) ExpectListed(listed, rec);
    EXPECT_LE(listed.size(), recs.size() + 1) << "more than the one being written is not journalled";
    const tooltest::ToolResult verify = d.Store("datalogger", "verify");
    EXPECT_EQ(verify.status, 0) << verify.out;
  }
  EXPECT_GE(rebuiltWithJournalled, 1) << "no pull left a journalled record to the rebuild";
}

}  // namespace records_e2e
