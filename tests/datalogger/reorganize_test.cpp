// Rebuilding a TOC from the files, and purging marked records.
#include <cstring>
#include <thread>

#include "datalogger/data_file.h"
#include "datalogger/file_names.h"
#include "store_fixture.h"

namespace {

// Exercises the two ways a store changes in bulk: Reorganize, which builds the TOC anew from the
// files, and the purge, which deletes the files of marked records. The tests write and mark
// records through the store, plant foreign or damaged files past it, then compare entries, counts
// and files. The EEPROM checksum links the steps: a rebuild stores it, a purge withdraws it while
// files disappear, and a later save sets it again so that the next start trusts the TOC.
void PutFile(const std::u16string& path, const std::string& bytes) {
  ASSERT_TRUE(plat::fs::WriteFileAtomic(path, bytes.data(), bytes.size()));
}

}  // namespace

TEST_F(StoreTest, RebuildFindsWhatTheWriterWrote) {
  auto store = OpenChecked();
  // These become records 0 to 4 and the two series records 5 and 6, which is why the index files
  // are looked up under those numbers below.
  WriteSingles(*store, 5);
  WriteSeries(*store, 6, {2, 4}, {0, 1});  // gaps and type files
  WriteSeries(*store, 3);
  sDL_RECORD_PLAN plain;
  plain.typeFiles = {3};
  ASSERT_EQ(DL_WriteRecord(*store, plain), RC_OK);
  // A copy of the whole TOC, because the rebuild rewrites the one that Toc() refers to.
  const sDL_STORE before = *store->Toc();
  ASSERT_EQ(store->SaveToc(), RC_OK);

  std::vector<uint32_t> progress;
  ASSERT_EQ(store->Reorganize([&](uint32_t p) { progress.push_back(p); }), RC_OK);
  const sDL_STORE& after = *store->Toc();
  EXPECT_EQ(CountsOf(after), CountsOf(before));
  // The rebuild counts a series index with its uncompressed size, the
  // writer with the size of the compressed file it wrote.
  uint64_t indexBytes = 0;
  for (const char16_t* index : {u"00050000\\0005___S.dat", u"00060000\\0006___S.dat"}) {
    uint64_t size = 0;
    ASSERT_TRUE(plat::fs::GetFileSize(std::u16string(kRoot) + index, &size));
    indexBytes += size;
  }
  // If the two compressed index files took 3000 bytes together, the rebuilt total would be higher
  // by two full index sizes minus 3000. Adding before subtracting keeps the unsigned value from
  // wrapping.
  EXPECT_EQ(after.header.bytesCounted, before.header.bytesCounted + 2 * kDL_SERIES_INDEX_BYTES - indexBytes);
  // Same records in the same (time) order, with the same entries.
  for (uint32_t slot = 0; slot < before.header.usedSlots; ++slot) {
    const sTOC_ENTRY &a = after.entries[slot], &b = before.entries[slot];
    EXPECT_EQ(a.recordIndex, b.recordIndex) << slot;
    EXPECT_EQ(a.measurements, b.measurements) << slot;
    EXPECT_EQ(a.fileCount, b.fileCount) << slot;
    EXPECT_EQ(a.highest, b.highest) << slot;
    EXPECT_EQ(a.time, b.time) << slot;
    EXPECT_EQ(std::memcmp(a.typeFlags, b.typeFlags, sizeof a.typeFlags), 0) << slot;
  }
  // Stops here on an empty list, where front() and back() would be undefined.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0u);
  EXPECT_EQ(progress.back(), 100u);
  // Percentages may repeat but not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(eeprom_.value, DL_TocChecksum(after));
  EXPECT_FALSE(store->CheckToc());
}

TEST_F(StoreTest, EmptyStoreRebuildsToAClearedTocWithItsChecksum) {
  auto store = OpenChecked();
  std::vector<uint32_t> progress;
  store->Reorganize([&](uint32_t p) { progress.push_back(p); });
  // With nothing to register there are no steps in between, yet start and end are still reported.
  EXPECT_EQ(progress, (std::vector<uint32_t>{0, 100}));
  EXPECT_EQ(CountsOf(*store->Toc()), (TocCounts{0, 0, 0, 0, 0}));
  ASSERT_TRUE(eeprom_.Valid());
  EXPECT_EQ(eeprom_.value, DL_TocChecksum(*store->Toc()));
  // The cleared TOC is written to the flash as well, not just held in memory.
  EXPECT_TRUE(plat::fs::Exists(std::u16string(kRoot) + u"TOC1.dat"));
}

TEST_F(StoreTest, RebuildDeletesFilesThatDoNotRegisterAndNothingElse) {
  auto store = OpenChecked();
  // The single is record 0 in directory 0000, the series record 1 in 00010000.
  WriteSingles(*store, 1);
  WriteSeries(*store, 2);
  const std::u16string dir0 = std::u16string(kRoot) + u"0000\\";
  const std::u16string seriesDir = std::u16string(kRoot) + u"00010000\\";
  PutFile(dir0 + u"XYZ.dat", "junk");
  PutFile(dir0 + u"0012___M.bak", "kept");
  PutFile(dir0 + u"0005___M_long.dat", "too long a name");
  PutFile(std::u16string(kRoot) + u"notes.dat", "outside the record directories");
  ASSERT_TRUE(plat::fs::CreateDirectories(std::u16string(kRoot) + u"Xtra"));
  PutFile(std::u16string(kRoot) + u"Xtra\\0003___M.dat", "not a record directory");
  // Damage the series index: its checksum no longer matches.
  const std::u16string index = seriesDir + u"0001___S.dat";
  std::string bytes;
  ASSERT_TRUE(plat::fs::ReadWholeFile(index, bytes));
  // XOR with a nonzero value changes the byte whatever it held before.
  bytes[40] ^= 0x55;
  PutFile(index, bytes);

  store->Reorganize({});
  // Deletion is limited to .dat files inside record directories. The .bak file, the file in the
  // root and the one in Xtra stay, even where the name looks like that of a record.
  for (const auto& [path, kept] :
       std::vector<std::pair<std::u16string, bool>>{{dir0 + u"XYZ.dat", false},
                                                    {dir0 + u"0005___M_long.dat", false},
                                                    {index, false},
                                                    {dir0 + u"0012___M.bak", true},
                                                    {std::u16string(kRoot) + u"notes.dat", true},
                                                    {std::u16string(kRoot) + u"Xtra\\0003___M.dat", true},
                                                    {dir0 + u"0000___M.dat", true},
                                                    {seriesDir + u"00010002.dat", true}})
    EXPECT_EQ(plat::fs::Exists(path), kept) << plat::WideToUtf8(path);
  // The series is still there from its measurements, without its index.
  EXPECT_EQ(CountsOf(*store->Toc()), (TocCounts{3, 3, 0, 2, 2}));
}

TEST_F(StoreTest, PurgeReportsProgressPerDeletion) {
  auto store = OpenChecked();
  WriteSingles(*store, 5);
  for (uint32_t slot : {0u, 2u, 4u}) ASSERT_EQ(DL_MarkRecord(*store, slot), RC_OK);
  ASSERT_EQ(store->SaveToc(), RC_OK);
  ASSERT_TRUE(eeprom_.Valid());
  // Each pair is the percentage done and the number of deletions still to do.
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  store->PurgeMarked([&](uint32_t p, uint32_t n) { calls.emplace_back(p, n); });
  // One call before the first deletion, one after each of the three, and a closing one. The
  // percentages are cut, not rounded: 2 of 3 gives 66.
  const std::vector<std::pair<uint32_t, uint32_t>> expected{{0, 3}, {33, 2}, {66, 1}, {100, 0}, {100, 0}};
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(eeprom_.Valid());  // withdrawn while files went away
  const sDL_STORE& s = *store->Toc();
  EXPECT_EQ(s.header.marked, 0u);
  EXPECT_EQ(s.header.validRecords, 2u);
  for (uint32_t slot : {0u, 2u, 4u}) EXPECT_EQ(s.entries[slot].state, kDL_STATE_FREE);
  EXPECT_FALSE(plat::fs::Exists(std::u16string(kRoot) + u"0000\\0000___M.dat"));
  EXPECT_TRUE(plat::fs::Exists(std::u16string(kRoot) + u"0000\\0001___M.dat"));
  EXPECT_TRUE(plat::fs::IsDirectory(std::u16string(kRoot) + u"0000\\"));  // 1 is no multiple of 9999
  // The next start trusts the saved TOC again.
  store->Close();
  store = OpenChecked();
  EXPECT_FALSE(store->NeedsRebuild());
  // Slots 1 and 3 hold the two records that were not marked, so their sizes alone make up the
  // total.
  EXPECT_EQ(store->Toc()->header.bytesInUse, store->Toc()->entries[1].bytes + store->Toc()->entries[3].bytes);
}

TEST_F(StoreTest, PurgeRemovesSeriesWithTheirDirectories) {
  // The flag decides how a series is removed: with it the purge follows the series index and
  // clears the directory, without it the purge goes by the number of measurements.
  for (const bool deleteSub : {false, true}) {
    g_bDELETE_SUB_DATALOGGER = deleteSub;
    auto store = OpenChecked();
    WriteSeries(*store, 5, {2}, {1});
    ASSERT_EQ(DL_MarkRecord(*store, 0), RC_OK);
    // Measurements 1, 3, 4 and 5 exist, as 2 was left out.
    EXPECT_EQ(store->Toc()->header.marked, 5u);  // four measurements and the index
    store->PurgeMarked({});
    const std::u16string dir = std::u16string(kRoot) + u"00000000\\";
    EXPECT_EQ(store->Toc()->entries[0].state, kDL_STATE_FREE);
    EXPECT_EQ(store->Toc()->header.bytesInUse, 0u);
    // Without the index walk the highest measurement (above the count) stays.
    EXPECT_EQ(plat::fs::Exists(dir + u"00000005.dat"), !deleteSub);
    // The directory can go only when it is empty, so the measurement left behind keeps it.
    EXPECT_EQ(plat::fs::IsDirectory(dir), !deleteSub);
    // The second pass writes record 0 into the same directory again, so what the first left there
    // is removed once the store is closed.
    store->Close();
    std::error_code ec;
    std::filesystem::remove_all(Path(dir), ec);
  }
}

TEST_F(StoreTest, PurgeEndsWhenAPassDeletesNothing) {
  auto store = OpenChecked();
  WriteSingles(*store, 2);
  ASSERT_EQ(DL_MarkRecord(*store, 0), RC_OK);
  store->Toc()->header.marked = 3;  // a count that no marked slot backs
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  store->PurgeMarked([&](uint32_t p, uint32_t n) { calls.emplace_back(p, n); });
  // One of the claimed three deletions succeeds, which gives 33 percent with 2 left. The next pass
  // finds no marked slot and ends the loop, which would otherwise wait for a count that cannot
  // reach zero; the closing call still reports the 2.
  EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {33, 2}, {100, 2}}));
  EXPECT_EQ(store->Toc()->entries[0].state, kDL_STATE_FREE);
}

TEST_F(StoreTest, RemoveInvalidFilesWaitsForTheRecordingAndRemovesWholeRecords) {
  auto store = OpenChecked();
  WriteSingles(*store, 2);
  WriteSeries(*store, 3);
  for (uint32_t slot : {0u, 1u, 2u}) ASSERT_EQ(DL_MarkRecord(*store, slot), RC_OK);
  // Set by hand to imitate a series in progress; while it is set, RemoveInvalidFiles must leave
  // the marked records alone.
  store->Toc()->seriesOpen = true;  // a recording is going on
  EXPECT_TRUE(store->IsOpen());
  store->RemoveInvalidFiles(3, false);
  // Nothing was deleted: one for each single plus four for the series, its three measurements and
  // its index.
  EXPECT_EQ(store->Toc()->header.marked, 6u);
  store->Toc()->seriesOpen = false;
  EXPECT_FALSE(store->IsOpen());
  // The limit counts records, not files: slots 0 and 1 are freed and the series in slot 2 is left
  // whole for a later call.
  store->RemoveInvalidFiles(2, true);
  const sDL_STORE& s = *store->Toc();
  EXPECT_EQ(s.entries[0].state, kDL_STATE_FREE);
  EXPECT_EQ(s.entries[1].state, kDL_STATE_FREE);
  EXPECT_EQ(s.entries[2].state, kDL_STATE_MARKED);
  EXPECT_TRUE(eeprom_.Valid());  // saved with its checksum
  EXPECT_EQ(eeprom_.value, DL_TocChecksum(s));
}

TEST_F(StoreTest, FullFlashDuringARecordWriteRollsTheRecordBack) {
  struct Case {
    const char* what;
    bool series, compressed;
    std::vector<uint32_t> types;
  };
  const Case cases[] = {
      {"single", false, false, {}},
      {"single with type file", false, false, {0}},
      {"compressed series", true, true, {1}},
      {"plain series", true, false, {}},
  };
  for (const Case& c : cases) {
    // Each case starts with one good record, whose entry and file must survive the failed write.
    auto store = OpenChecked();
    WriteSingles(*store, 1);
    const sDL_STORE before = *store->Toc();
    plat::fs::SpaceInfo space;
    // Measured after the first record, so that 20000 bytes are left whatever the store already
    // occupies.
    ASSERT_TRUE(plat::fs::GetDiskFreeSpace(kRoot, &space));
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\",
                                            space.totalBytes - space.freeBytesAvailable + 20000, 4096));
    sDL_RECORD_PLAN plan;
    plan.series = c.series;
    plan.measurements = c.series ? 40 : 1;
    plan.compressed = c.compressed;
    plan.typeFiles = c.types;
    // A single file of 30000 bytes does not fit at all. A series of 40 files with 3000 bytes each
    // asks for 120000, so it fails after some files are already written and these have to be
    // removed again.
    plan.bytesPerFile = c.series ? 3000 : 30000;
    EXPECT_EQ(DL_WriteRecord(*store, plan), RC_DEVICE) << c.what;
    EXPECT_EQ(CountsOf(*store->Toc()), CountsOf(before)) << c.what;
    EXPECT_EQ(store->Toc()->header.bytesInUse, before.header.bytesInUse) << c.what;
    // The failed series would have been record 1, so its directory must hold no file.
    EXPECT_EQ(plat::fs::FindFiles(std::u16string(kRoot) + u"00010000\\*.*").size(), 0u) << c.what;
    EXPECT_EQ(plat::fs::FindFiles(std::u16string(kRoot) + u"0000\\*.*").size(), 1u) << c.what;
    // Restored before Close, which needs room to save the TOC.
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
    store->Close();
    std::error_code ec;
    std::filesystem::remove_all(Path(kRoot), ec);
    plat::fs::RescanVolumes();  // removed behind the file layer's back
    ASSERT_TRUE(plat::fs::CreateDirectories(kRoot));
  }
}

TEST_F(StoreTest, WritersAndThePurgeShareTheStoreSafely) {
  auto store = OpenChecked();
  WriteSingles(*store, 10);
  // Marks slots 0, 2, 4, 6 and 8, leaving five valid records.
  for (uint32_t slot = 0; slot < 10; slot += 2) ASSERT_EQ(DL_MarkRecord(*store, slot), RC_OK);
  // The virtual clock is for one sleeping thread; the real one for this test.
  scoped_.reset();
  // Both threads call the store with no lock of their own, so the locking has to happen inside the
  // calls.
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i) {
      sDL_RECORD_PLAN plan;
      plan.seed = static_cast<uint32_t>(i);
      EXPECT_EQ(DL_WriteRecord(*store, plan), RC_OK);
    }
  });
  std::thread cleaner([&] {
    // Ten calls for five marked records: some find nothing to do, depending on how the threads
    // interleave.
    for (int i = 0; i < 10; ++i) store->RemoveInvalidFiles(1, false);
  });
  // Both threads must have ended before the TOC is read below without a lock.
  writer.join();
  cleaner.join();
  // Removes whatever marked records the cleaner did not get to.
  store->PurgeMarked({});
  EXPECT_EQ(store->Toc()->header.marked, 0u);
  // Five of the first ten records plus the 20 new ones, in whatever order the threads ran.
  EXPECT_EQ(store->Toc()->header.validRecords, 25u);
  store->SaveToc();
  // The rebuild counts from the files, so a lost file or one left by a deleted record would show
  // as a number other than 25.
  store->Reorganize({});
  EXPECT_EQ(CountsOf(*store->Toc()), (TocCounts{25, 25, 0, 25, 25}));
}
