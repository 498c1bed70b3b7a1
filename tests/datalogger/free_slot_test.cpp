// The record writer's slot search against a walk over every entry, the
// way the writer searched before: on random sequences of writes, marks,
// purges, failed writes, reloads and rebuilds, and on loaded TOCs whose
// entries no writer would make.
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "store_fixture.h"

namespace {

// Compares the slot and record index that DL_FindFreeSlot reports with those of a plain linear
// walk over the TOC. Search and Walk each take the store's lock and reduce their answer to a Room,
// so the two compare with one operator==. The first test lets random operations change a store and
// compares after every step. The second saves hand-made TOCs, loads them, checks both answers
// against fixed expectations, and compares again through sorting, deletions, reloading and
// clearing.
struct Room {
  bool found = false;
  uint32_t slot = 0, index = 0;
  bool operator==(const Room&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Room& r) {
  return r.found ? o << "{slot=" << r.slot << " index=" << r.index << "}" : o << "{none}";
}

// The first entry neither valid nor marked, and the lowest record index
// below 10000 that no valid or marked entry holds.
Room WalkAllEntries(const sDL_STORE& s) {
  // Indexed by record index, not by slot: entry 3 holding record 7 sets held[7].
  std::vector<bool> held(kDL_TOC_ENTRIES, false);
  Room r;
  bool slotFound = false;
  for (uint32_t i = 0; i < kDL_TOC_ENTRIES; ++i) {
    const sTOC_ENTRY& e = s.entries[i];
    if (e.state == kDL_STATE_VALID || e.state == kDL_STATE_MARKED) {
      // An index at or above kDL_TOC_ENTRIES would write past the vector; such an entry still uses
      // up its slot.
      if (e.recordIndex < kDL_TOC_ENTRIES) held[e.recordIndex] = true;
    } else if (!slotFound) {
      // The loop runs on after the first free slot, because later entries can still hold low
      // record indexes.
      slotFound = true;
      r.slot = i;
    }
  }
  uint32_t index = 0;
  while (index < kDL_TOC_ENTRIES && held[index]) ++index;
  // A new record needs both a slot and an index. With every slot in use, index 0 may be unheld and
  // there is still no room.
  r.found = slotFound && index < kDL_TOC_ENTRIES;
  r.index = index;
  // Clears a leftover index so that two "none" answers compare equal.
  if (!r.found) r = Room{};
  return r;
}

Room Search(CStoreData& store) {
  std::lock_guard guard(store.Lock());
  Room r;
  // The out values count only on success; on failure the reset below drops whatever they hold.
  r.found = DL_FindFreeSlot(*store.Toc(), &r.slot, &r.index);
  if (!r.found) r = Room{};
  return r;
}

Room Walk(CStoreData& store) {
  std::lock_guard guard(store.Lock());
  return WalkAllEntries(*store.Toc());
}

}  // namespace

TEST_F(StoreTest, SlotSearchAgreesWithAWalkOverEveryEntry) {
  enum Op { kSingle, kSeries, kMark, kPurgeOne, kPurgeAll, kFailedWrite, kReopen, kRebuild };
  // One weight per Op, in enum order, as the drawn position is used as the op. The sum is 61, so
  // single records make up about half of the steps and writes outrun marks and purges.
  const std::vector<int> weights = {30, 4, 14, 6, 2, 2, 2, 1};
  for (const uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    auto store = OpenChecked();
    plat::fs::SpaceInfo space;
    ASSERT_TRUE(plat::fs::GetDiskFreeSpace(kRoot, &space));
    for (int step = 0; step < 250; ++step) {
      const int op = pick(rng);
      SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
      // Taken before the operation: this is the slot and index the next write has to use.
      const Room before = Walk(*store);
      sDL_RECORD_PLAN plan;
      plan.seed = static_cast<uint32_t>(step);
      plan.bytesPerFile = 64;
      switch (op) {
        case kSingle:
        case kSeries:
        case kFailedWrite: {
          if (op == kSeries) {
            plan.series = true;
            plan.measurements = 1 + rng() % 5;
            // Measurement 2 is dropped from series of three to five, so the gap lies inside the
            // series and not at its end.
            if (plan.measurements > 2) plan.missing = {2};
            plan.compressed = rng() % 2;
          }
          const bool fail = op == kFailedWrite;
          if (fail) {  // room for the first file only: the type file meets a full flash
            // The capacity is set from the current usage plus 24000 bytes. The first 20000-byte
            // file leaves at most 4000, too little for the second.
            ASSERT_TRUE(plat::fs::GetDiskFreeSpace(kRoot, &space));
            ASSERT_TRUE(plat::fs::SetVolumeCapacity(
                u"\\NAND Flash\\", space.totalBytes - space.freeBytesAvailable + 24000, 4096));
            plan.bytesPerFile = 20000;
            plan.typeFiles = {0};
          }
          // No entry has this number, so a successful write that left slot unset would fail the
          // comparison.
          uint32_t slot = UINT32_MAX;
          const eReturnCode rc = DL_WriteRecord(*store, plan, &slot);
          if (fail) {
            // The full 64 MiB come back before the checks, as the following steps need room again.
            ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
            EXPECT_EQ(rc, RC_DEVICE);
            // The rollback has to give back both slot and index, so the answer equals the one
            // before the attempt.
            EXPECT_EQ(Walk(*store), before);
          } else if (before.found) {
            ASSERT_EQ(rc, RC_OK);
            EXPECT_EQ(slot, before.slot);
            EXPECT_EQ(store->Toc()->entries[slot].recordIndex, before.index);
          } else {
            EXPECT_EQ(rc, RC_NO_MEMORY);
          }
          clock_->Advance(1500);
          break;
        }
        case kMark: {
          const sDL_STORE& s = *store->Toc();
          const uint32_t used = s.header.usedSlots;
          // Also keeps the modulo below from dividing by zero on an empty store.
          if (used == 0) break;
          const uint32_t slot = rng() % used;
          // A draw that hits a free or already marked entry leaves the store as it is.
          if (s.entries[slot].state == kDL_STATE_VALID) ASSERT_EQ(DL_MarkRecord(*store, slot), RC_OK);
          break;
        }
        case kPurgeOne:
          store->RemoveInvalidFiles(1, false);
          break;
        case kPurgeAll:
          store->PurgeMarked({});
          break;
        case kReopen:
          // The new store is opened before the assignment destroys the old one, so the old one has
          // to be closed first.
          store->Close();
          store = OpenChecked();
          ASSERT_FALSE(store->NeedsRebuild());
          break;
        case kRebuild:
          store->Reorganize({});
          break;
      }
      // Runs after steps that changed nothing too. Each search also means that the next operation
      // meets a store that has just been searched.
      ASSERT_EQ(Search(*store), Walk(*store));
    }
    // The sequences reached slots well into the store and freed room below.
    EXPECT_GT(store->Toc()->header.usedSlots, 50u);
    // The second seed starts from an empty root: the store is closed, its files are removed
    // directly, and the file layer rescans.
    store->Close();
    std::error_code ec;
    std::filesystem::remove_all(Path(kRoot), ec);
    plat::fs::RescanVolumes();
    ASSERT_TRUE(plat::fs::CreateDirectories(kRoot));
  }
}

TEST_F(StoreTest, SlotSearchOnLoadedTocsNoWriterWouldMake) {
  // A minimal entry with one measurement, numbered 1. Deleting its highest measurement therefore
  // removes the whole record in one call.
  auto valid = [](uint32_t index) {
    sTOC_ENTRY e{};
    e.state = kDL_STATE_VALID;
    e.recordIndex = index;
    e.highest = 1;
    e.measurements = 1;
    e.fileCount = 1;
    return e;
  };
  struct Case {
    const char* what;
    std::function<void(sDL_STORE&)> damage;
    Room expected;
  };
  // In the first case slots 2 and 3 count as free, so indexes 0, 1 and 4 are held and the answer
  // is slot 2, index 2. In the last, the entries hold every index from the top down to 1; the
  // marked entry 4711 must still count as used, or it would be the slot found.
  const Case cases[] = {
      {"unknown states count as free",
       [&](sDL_STORE& s) {
         for (uint32_t i = 0; i < 5; ++i) s.entries[i] = valid(i);
         s.entries[2].state = 0;
         s.entries[3].state = 7;
       },
       {true, 2, 2}},
      {"a record index held twice",
       [&](sDL_STORE& s) {
         for (uint32_t i = 0; i < 3; ++i) s.entries[i] = valid(5);
         s.entries[3] = valid(0);
       },
       {true, 4, 1}},
      {"record indexes beyond the entries hold nothing",
       [&](sDL_STORE& s) {
         s.entries[0] = valid(15000);
         s.entries[1] = valid(kDL_TOC_ENTRIES);
       },
       {true, 2, 0}},
      {"every slot in use",
       [&](sDL_STORE& s) {
         for (uint32_t i = 0; i < kDL_TOC_ENTRIES; ++i) s.entries[i] = valid(kDL_TOC_ENTRIES + i % 5000);
       },
       {}},
      {"the last slot free, index 0 held by nobody",
       [&](sDL_STORE& s) {
         for (uint32_t i = 0; i + 1 < kDL_TOC_ENTRIES; ++i) s.entries[i] = valid(kDL_TOC_ENTRIES - 1 - i);
         s.entries[4711].state = kDL_STATE_MARKED;
       },
       {true, kDL_TOC_ENTRIES - 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto written = std::make_unique<sDL_STORE>();
      DL_InitStore(*written, kRoot, u"dat");
      c.damage(*written);
      // The entries were edited directly, which sets no flag, so the store is marked as changed by
      // hand before the save.
      written->dirty = true;
      ASSERT_EQ(DL_SaveToc(*written), RC_OK);
    }
    CStoreData store(kRoot, u"dat");
    EXPECT_EQ(Search(store), c.expected);
    // The walk is checked against the fixed answer as well, since later comparisons use it as the
    // reference.
    EXPECT_EQ(Walk(store), c.expected);
    auto sort = [](sDL_STORE& s) {
      // The damage functions touch entries and not the header, so the used range is widened to the
      // whole table before sorting.
      s.header.usedSlots = kDL_TOC_ENTRIES;
      s.header.changed = 1;
      DL_SortToc(s);
    };
    {  // entries of unknown states sort before the valid ones
      std::lock_guard guard(store.Lock());
      sort(*store.Toc());
    }
    ASSERT_EQ(Search(store), Walk(store)) << "sorted";
    // Freeing the used entries one by one, from the top down (the slot
    // cursor moves back) and with their indexes released out of order.
    std::mt19937 rng(7);
    for (int k = 0; k < 300; ++k) {
      {
        std::lock_guard guard(store.Lock());
        sDL_STORE& s = *store.Toc();
        // The first 100 rounds take the last 100 slots downwards, the other 200 draw anywhere. A
        // free entry is skipped, but the comparison still runs.
        const uint32_t slot = k < 100 ? kDL_TOC_ENTRIES - 1 - k : rng() % kDL_TOC_ENTRIES;
        if (s.entries[slot].state == kDL_STATE_VALID || s.entries[slot].state == kDL_STATE_MARKED)
          ASSERT_EQ(DL_DeleteMeasurement(s, slot, s.entries[slot].highest), RC_OK);
      }
      ASSERT_EQ(Search(store), Walk(store)) << "deletion " << k;
    }
    // What moves or replaces many entries at once: the sort (free entries
    // go behind the used ones), loading the TOC files again, clearing.
    const std::pair<const char*, std::function<void(sDL_STORE&)>> wholesale[] = {
        {"sort", sort},
        {"load", [](sDL_STORE& s) { DL_LoadToc(s); }},
        {"clear", [](sDL_STORE& s) { DL_ClearToc(s); }},
    };
    // Applied in this order to the same store, each change starting from what the one before left
    // behind.
    for (const auto& [what, change] : wholesale) {
      ASSERT_EQ(Search(store), Walk(store)) << what;  // searched before, so known
      {
        std::lock_guard guard(store.Lock());
        change(*store.Toc());
      }
      ASSERT_EQ(Search(store), Walk(store)) << what;
    }
    // The store lets go before its TOC files are deleted, so the next case starts without them.
    store.Discard();
    plat::fs::DeleteFile(std::u16string(kRoot) + u"TOC.dat");
    plat::fs::DeleteFile(std::u16string(kRoot) + u"TOC1.dat");
  }
}
