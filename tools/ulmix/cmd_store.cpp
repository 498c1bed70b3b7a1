// `ulmix store`: fill, list, check, verify, rebuild and purge a file store of the
// virtual instrument.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "common/paths.h"
#include "datalogger/data_file.h"
#include "datalogger/dev_config.h"
#include "datalogger/file_names.h"
#include "datalogger/file_time.h"
#include "datalogger/free_slots.h"
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/stores.h"
#include "datalogger/toc.h"
#include "host/root_lock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"
#include "platform/text/text.h"
#include "tools/ulmix/code_words.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"
#include "tools/ulmix/tool_clock.h"
#include "tools/ulmix/tool_instrument.h"

namespace {

const char kHelp[] =
    "usage: ulmix store [--root DIR] [--speed N|max] STORE COMMAND [options]\n"
    "\n"
    "STORE:   datalogger | screenshots | demodwave\n"
    "COMMAND:\n"
    "  fill --records N [--series M] [--marked K] [--bytes B]\n"
    "         writes N records (series of M measurements when given, B data bytes\n"
    "         per file, default 256), marks K of them for deletion, saves the TOC\n"
    "         and its checksum (N, K at most 9999, M at most 16384, B at most 64 MiB);\n"
    "         a bar on a terminal; fails before writing anything when the store has\n"
    "         no room for N more records (10000 slots in all)\n"
    "  list   one line per used slot: slot, state, record index, series, files,\n"
    "         measurements, bytes, time\n"
    "  check  trusted=0|1 as the store's check decides, then the TOC header;\n"
    "         exit status 1 when the TOC is not trusted\n"
    "  verify reads every file of every record the TOC names, checksums\n"
    "         tested: one line per record (ok, or the first bad file), then\n"
    "         verified=N bad=B; exit status 1 when a record is not intact. With\n"
    "         an untrusted TOC: trusted=0, then the records the files hold as a\n"
    "         rebuild would find them, and exit status 1\n"
    "  reorg  rebuilds the TOC from the files (progress=P lines, or a bar on a\n"
    "         terminal), then the TOC header\n"
    "  purge  deletes the records marked for deletion (progress=P remaining=N),\n"
    "         then the TOC header\n"
    "\n"
    "The store is opened as at the instrument's start: the identity from the\n"
    "EEPROM, the product's parameters and functionality flags (which decide\n"
    "whether the EEPROM checksum guards the TOC). list, check and verify change nothing;\n"
    "the device must exist (ulmix image).\n"
    "\n"
    "Every command ends with the instrument time it took (the rebuild waits\n"
    "5 ms per file and 10 ms per folder, the EEPROM its bus time):\n" ULMIX_SPEED_HELP;

// A count option within its range; the usage line names the option and it.
bool ParseCount(const char* option, const std::optional<std::string>& text, int64_t max, uint32_t* out,
                std::string* why) {
  if (!text) return true;
  const std::optional<int64_t> v = ulmix::ParseWhole(*text, 0, max);
  if (!v) {
    *why = ulmix::BadNumber(std::string("--") + option, *text, "a whole number 0 to " + std::to_string(max));
    return false;
  }
  *out = static_cast<uint32_t>(*v);
  return true;
}

// Prints the counters as the header holds them, without recounting the entries. Run calls it with
// the store's lock held.
void PrintHeader(const sDL_STORE& s) {
  const sTOC_HEADER& h = s.header;
  std::printf("measurements=%u\nfiles=%u\nmarked=%u\nvalid=%u\nused=%u\nbytes_counted=%u\nbytes_in_use=%u\n",
              h.measurements.Get(), h.files.Get(), h.marked.Get(), h.validRecords.Get(), h.usedSlots.Get(),
              h.bytesCounted.Get(), h.bytesInUse.Get());
}

// Any state outside the three known values is shown as "invalid", so a damaged entry can still be
// listed.
const char* StateName(uint32_t state) {
  switch (state) {
    case kDL_STATE_FREE:
      return "free";
    case kDL_STATE_MARKED:
      return "marked";
    case kDL_STATE_VALID:
      return "valid";
    default:
      return "invalid";
  }
}

void List(const sDL_STORE& s) {
  // The header's count is capped at the table's size, so that a wrong count cannot carry the loop
  // past the last entry.
  const uint32_t used = std::min<uint32_t>(s.header.usedSlots, kDL_TOC_ENTRIES);
  // Free slots below the used count are printed as well, so the slot numbers run without gaps.
  for (uint32_t slot = 0; slot < used; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    const plat::SystemTime t = DL_FileTimeToSystemTime(e.time);
    std::printf(
        "slot=%u state=%s index=%u series=%u files=%u measurements=%u bytes=%u time=%04u-%02u-%02u "
        "%02u:%02u:%02u\n",
        slot, StateName(e.state), e.recordIndex.Get(), e.series, e.fileCount.Get(), e.measurements.Get(),
        e.bytes.Get(), t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
}

// Reads one data file whole, its checksum tested; "" when it is intact. One
// open and one read per file: the header comes from the same bytes.
std::string ReadBack(const char16_t* path) {
  sDL_FILE f;
  plat::CopyBounded(f.path, kDL_PATH_CHARS, path);
  static std::vector<uint8_t> data;  // one buffer for every file verified
  if (const eReturnCode rc = DL_ReadFileContents(f, false, false, &data); rc != RC_OK) {
    if (rc == RC_CANNOT_OPEN || rc == RC_NOT_VALID) return "header rc=" + ulmix::ReturnCodeWords(rc);
    return "rc=" + ulmix::ReturnCodeWords(rc);
  }
  return "";
}

// Every file of the record in slot: its measurements (a series' missing ones
// left out), their additional type files, and a series' index. The first
// fault found, "" when the record is intact; filesRead counts the files the
// TOC's file count covers (the main files and the index).
std::string VerifyRecord(sDL_STORE& s, uint32_t slot, uint32_t* filesRead) {
  const sTOC_ENTRY& e = s.entries[slot];
  const bool series = e.series != 0;
  const uint32_t index = e.recordIndex;
  std::vector<uint32_t> missing;
  char16_t dir[kDL_PATH_CHARS], name[kDL_PATH_CHARS];
  if (series) {
    auto seriesIndex = std::make_unique<sSERIES_INDEX>();
    if (const eReturnCode rc = DL_ReadSeriesIndex(s, slot, *seriesIndex); rc != RC_OK)
      return "series index rc=" + ulmix::ReturnCodeWords(rc);
    ++*filesRead;
    for (uint32_t k = 0; k < seriesIndex->missingCount && k < kDL_MAX_SUB_INDEX; ++k)
      missing.push_back(seriesIndex->missing[k]);
  }
  const uint32_t highest = series ? e.highest.Get() : 1;
  for (uint32_t m = 1; m <= highest; ++m) {
    if (std::find(missing.begin(), missing.end(), m) != missing.end()) continue;
    if (DL_BuildFileName(s, index, m, series, dir, name) != RC_OK)
      return "no name for measurement " + std::to_string(m);
    // A record with a gap (a purge cut short, found again by the rebuild)
    // lacks some measurements by its own account; those it has must be whole.
    if (e.gap && !plat::fs::Exists(name)) continue;
    if (std::string why = ReadBack(name); !why.empty()) return plat::WideToUtf8(name) + " " + why;
    ++*filesRead;
    for (uint32_t type = 0; type < s.typeCount && type < kDL_TYPE_SLOTS; ++type) {
      if (!e.typeFlags[type] || DL_BuildTypeFileName(s, index, m, series, dir, name, type) != RC_OK) continue;
      if (std::string why = ReadBack(name); !why.empty()) return plat::WideToUtf8(name) + " " + why;
    }
  }
  return "";
}

// Goes through the used slots and prints one line for each record that is valid or marked. Records
// marked for deletion are included, because they stay in the store until a purge. Free and invalid
// slots are passed over and not counted.
int Verify(sDL_STORE& s) {
  const uint32_t used = std::min<uint32_t>(s.header.usedSlots, kDL_TOC_ENTRIES);
  uint32_t verified = 0, bad = 0;
  for (uint32_t slot = 0; slot < used; ++slot) {
    const sTOC_ENTRY& e = s.entries[slot];
    if (e.state != kDL_STATE_VALID && e.state != kDL_STATE_MARKED) continue;
    uint32_t filesRead = 0;
    const std::string why = VerifyRecord(s, slot, &filesRead);
    // Counts every record examined, the bad ones too: ten records with two faults end in
    // verified=10 and bad=2.
    ++verified;
    if (!why.empty()) {
      std::printf("slot=%u index=%u bad: %s\n", slot, e.recordIndex.Get(), why.c_str());
      ++bad;
    } else if (filesRead != e.fileCount.Get()) {
      // Files that all read well are not enough. If five were read and the TOC counts six, the
      // record is bad, which catches a file that was skipped without a fault of its own.
      std::printf("slot=%u index=%u bad: %u files read, the TOC counts %u\n", slot, e.recordIndex.Get(),
                  filesRead, e.fileCount.Get());
      ++bad;
    } else {
      std::printf("slot=%u index=%u files=%u ok\n", slot, e.recordIndex.Get(), filesRead);
    }
  }
  std::printf("verified=%u\nbad=%u\n", verified, bad);
  return bad == 0 ? ulmix::kExitOk : ulmix::kExitFailure;
}

// Progress on a terminal as a bar that redraws itself; otherwise one line per call.
class ProgressOut {
 public:
  // Standard output is tested once, so the style cannot change halfway. Output into a pipe or a
  // file gets plain lines without carriage returns.
  ProgressOut() : tty_(::isatty(1) != 0) {}
  // Ends the bar's line so that what follows starts on a new one. Nothing is printed when no bar
  // was drawn.
  ~ProgressOut() {
    if (tty_ && drawn_) std::printf("\n");
  }
  void Show(uint32_t percent, const std::string& extra) {
    if (!tty_) {
      std::printf("progress=%u%s\n", percent, extra.c_str());
      return;
    }
    // At 50 percent the bar has 20 marks and 20 blanks. The cap at 100 keeps width - filled from
    // going negative, which as a size_t would ask for an enormous string.
    const int width = 40, filled = static_cast<int>(percent > 100 ? 100 : percent) * width / 100;
    // The carriage return puts the cursor back to the start, so each call draws over the last one.
    // As no newline follows, the flush is needed for the bar to appear at once.
    std::printf("\r[%s%s] %3u%%%s", std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(width - filled), ' ').c_str(), percent, extra.c_str());
    std::fflush(stdout);
    drawn_ = true;
  }

 private:
  bool tty_;
  bool drawn_ = false;
};

// Bytes of one data file a fill writes: the file is built in memory.
constexpr int64_t kMaxFillBytes = 64 << 20;

// A series of 0 means records with one measurement each. The number of records has to come from
// the command line; ParseFill does not accept its absence.
struct FillOptions {
  uint32_t records = 0, series = 0, marked = 0, bytes = 256;
};

// Returns kExitOk, or the usage error already reported.
int ParseFill(ulmix::Args& args, FillOptions* o) {
  const auto recordsText = args.TakeOption("records");
  if (!recordsText) return ulmix::UsageError("store", "fill needs --records N");
  std::string why;
  if (!ParseCount("records", recordsText, kDL_TOC_ENTRIES - 1, &o->records, &why) ||
      !ParseCount("series", args.TakeOption("series"), kDL_MAX_SUB_INDEX, &o->series, &why) ||
      !ParseCount("marked", args.TakeOption("marked"), kDL_TOC_ENTRIES - 1, &o->marked, &why) ||
      !ParseCount("bytes", args.TakeOption("bytes"), kMaxFillBytes, &o->bytes, &why))
    return ulmix::UsageError("store", why);
  if (args.Rest().size() > 2)
    return ulmix::UsageError("store", "unexpected argument '" + args.Rest()[2] + "'");
  if (o->marked > o->records) return ulmix::UsageError("store", "--marked is larger than --records");
  return ulmix::kExitOk;
}

// The slots of the store that no record holds: how many more records fit.
uint32_t FreeSlots(CStoreData& store) {
  std::lock_guard guard(store.Lock());
  const sDL_STORE* toc = store.Toc();
  if (!toc) return 0;
  uint32_t free = 0;
  for (uint32_t i = 0; i < kDL_TOC_ENTRIES; ++i)
    if (!DL_EntryUsed(toc->entries[i])) ++free;
  return free;
}

int Fill(CStoreData& store, const std::string& storeName, const FillOptions& o) {
  const uint32_t records = o.records, series = o.series, marked = o.marked, bytes = o.bytes;
  // Said before anything is written: a fill that cannot fit fails whole,
  // not at the record where the slots run out.
  if (const uint32_t free = FreeSlots(store); records > free) {
    std::fprintf(stderr,
                 "ulmix store: the %s store has room for %u more records (%u slots, %u in use); "
                 "--records %u does not fit\n",
                 storeName.c_str(), free, kDL_TOC_ENTRIES, kDL_TOC_ENTRIES - free, records);
    return ulmix::kExitFailure;
  }
  std::vector<uint32_t> slots;
  {
    // A bar on a terminal; a script reads only the result lines below.
    std::optional<ProgressOut> progress;
    if (::isatty(1)) progress.emplace();
    uint32_t shown = 101;
    for (uint32_t i = 0; i < records; ++i) {
      const uint32_t percent = static_cast<uint32_t>(uint64_t{i} * 100 / records);
      if (progress && percent != shown)
        progress->Show(shown = percent, " of " + std::to_string(records) + " records");
      sDL_RECORD_PLAN plan;
      plan.series = series > 0;
      plan.measurements = series > 0 ? series : 1;
      plan.compressed = plan.series;
      plan.bytesPerFile = bytes;
      plan.seed = i;
      uint32_t slot = 0;
      if (const eReturnCode rc = DL_WriteRecord(store, plan, &slot); rc != RC_OK) {
        progress.reset();
        std::fprintf(stderr, "ulmix store: record %u of %u could not be written (%d%s)\n", i + 1, records, rc,
                     rc == RC_NO_MEMORY ? ": no free slot or record index" : "");
        store.SaveToc();
        return ulmix::kExitFailure;
      }
      slots.push_back(slot);
    }
    if (progress) progress->Show(100, " of " + std::to_string(records) + " records");
  }
  for (uint32_t i = 0; i < marked; ++i) DL_MarkRecord(store, slots[i]);
  if (const eReturnCode rc = store.SaveToc(); rc != RC_OK) {
    std::fprintf(stderr, "ulmix store: the TOC could not be saved: %s\n", ulmix::ReturnCodeWords(rc).c_str());
    return ulmix::kExitFailure;
  }
  std::printf("written=%u\nmarked=%u\n", records, marked);
  return ulmix::kExitOk;
}

int Run(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  const auto& rest = args.Rest();
  if (rest.size() < 2) return ulmix::UsageError("store", "expected STORE and COMMAND (see --help)");
  const sDL_STORE_KIND* kind = nullptr;
  for (const sDL_STORE_KIND& k : kDL_STORE_KINDS)
    if (rest[0] == k.name) kind = &k;
  if (!kind) return ulmix::UsageError("store", "unknown store '" + rest[0] + "'");
  const std::string command = rest[1];
  if (command != "fill" && command != "list" && command != "check" && command != "verify" &&
      command != "reorg" && command != "purge")
    return ulmix::UsageError("store", "unknown command '" + command + "'");
  // The whole command line is checked before the instrument is touched.
  const std::optional<plat::InstrumentClockSettings> speed = ulmix::TakeSpeed(args, "store");
  if (!speed) return ulmix::kExitUsage;
  FillOptions fill;
  if (command == "fill") {
    if (const int usage = ParseFill(args, &fill); usage != ulmix::kExitOk) return usage;
  } else {
    if (auto unknown = args.UnknownOption()) return ulmix::UsageError("store", "unknown option " + *unknown);
    if (rest.size() > 2) return ulmix::UsageError("store", "unexpected argument '" + rest[2] + "'");
  }

  // list and check only look: no identity import, no functionality copy, no
  // store folder, no TOC file or EEPROM checksum written.
  const bool readOnly = command == "list" || command == "check" || command == "verify";
  // A fill, rebuild or purge loads the TOC, changes the files and saves the
  // TOC over the whole command: a run or a second command beside it would
  // save a TOC that knows nothing of the other's records, or take their
  // record indexes.
  std::unique_ptr<host::RootLock> hold;
  if (!readOnly && !ulmix::HoldRootForChange("store", root, &hold)) return ulmix::kExitFailure;
  if (readOnly) plat::LookAtReadOnlyRoot();
  const ulmix::ToolClock clock(*speed);
  auto instrument = ulmix::InstallInstrument(root, "store");
  if (!instrument) return ulmix::kExitFailure;
  // Open the store as the instrument's start does.
  if (!readOnly) DL_UpdateDevConfIniFilesToEEprom(false);
  char16_t product[16] = {};
  DL_GetProductName(product, 16);
  COMMON_ReadInDeviceGlobalParameters(product);
  DL_LoadFunctionalities(!readOnly);
  char16_t storeRoot[260] = {};
  COMMON_GetInternalRootPath(storeRoot, 260);
  plat::AppendBounded(storeRoot, 260, kind->dir);
  if (!plat::fs::IsDirectory(storeRoot) && (readOnly || !plat::fs::CreateDirectories(storeRoot))) {
    std::fprintf(stderr, "ulmix store: %s %s\n", plat::WideToUtf8(storeRoot).c_str(),
                 readOnly ? "does not exist" : "cannot be created");
    return ulmix::kExitFailure;
  }
  sDL_CHECKSUM_HOOKS hooks = kind->hooks();
  if (readOnly) hooks.write = nullptr, hooks.clear = nullptr;
  auto store = std::make_unique<CStoreData>(storeRoot, kind->extension, std::move(hooks));

  int result = ulmix::kExitOk;
  if (command == "fill") {
    result = Fill(*store, rest[0], fill);
  } else if (command == "list") {
    std::lock_guard guard(store->Lock());
    List(*store->Toc());
  } else if (command == "verify") {
    if (store->CheckToc()) {
      // An untrusted TOC names records that may not be there and misses
      // ones that are: the records checked are those its files hold, as the
      // rebuild would find them, and the verdict is a failure all the same.
      std::fprintf(stderr,
                   "ulmix store: the %s TOC is not trusted (ulmix store %s reorg rebuilds it); verifying the "
                   "records its files hold, as the rebuild would find them\n",
                   kind->name, kind->name);
      std::printf("trusted=0\n");
      auto found = std::make_unique<sDL_STORE>();
      if (store->ScanRecordFiles(found.get()) == RC_OK) Verify(*found);
      result = ulmix::kExitFailure;
    } else {
      std::lock_guard guard(store->Lock());
      result = Verify(*store->Toc());
    }
  } else if (command == "check") {
    const bool trusted = !store->CheckToc();
    std::printf("trusted=%d\n", trusted ? 1 : 0);
    std::lock_guard guard(store->Lock());
    PrintHeader(*store->Toc());
    // As a file-system check does: the verdict is the exit status too.
    if (!trusted) result = ulmix::kExitFailure;
  } else if (command == "reorg") {
    {
      ProgressOut out;
      store->Reorganize([&](uint32_t p) { out.Show(p, ""); });
    }
    std::lock_guard guard(store->Lock());
    PrintHeader(*store->Toc());
  } else {
    {
      ProgressOut out;
      store->PurgeMarked([&](uint32_t p, uint32_t n) { out.Show(p, " remaining=" + std::to_string(n)); });
    }
    std::lock_guard guard(store->Lock());
    PrintHeader(*store->Toc());
  }
  // Closing saves a changed TOC with its checksum, as the instrument does.
  if (readOnly) {
    store->Discard();
  } else if (store->Close() != RC_OK && result == ulmix::kExitOk) {
    std::fprintf(stderr, "ulmix store: the TOC could not be saved\n");
    result = ulmix::kExitFailure;
  }
  DL_ReleaseFunctionalities();
  clock.Report();
  return result;
}

ulmix::Registration reg{
    "store",
    "fill, list, check, verify, rebuild and purge a file store",
    kHelp,
    Run,
    {ulmix::kRootOption, ulmix::kSpeedOption, ulmix::Value("records"), ulmix::Value("series"),
     ulmix::Value("marked"), ulmix::Value("bytes")},
    {{"datalogger", "screenshots", "demodwave"}, {"fill", "list", "check", "verify", "reorg", "purge"}}};

}  // namespace
