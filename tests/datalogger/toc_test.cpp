// The TOC: clearing, saving and loading, validity, and the checksum
// protocol of CheckToc / SaveToc / Close.
#include <set>

#include "datalogger/data_file.h"
#include "store_fixture.h"

TEST_F(StoreTest, ClearedTocAndRoundTripThroughTheTocFiles) {
  {
    CStoreData store(kRoot, u"dat");
    const sDL_STORE& s = *store.Toc();
    EXPECT_EQ(CountsOf(s), (TocCounts{0, 0, 0, 0, 0}));
    for (uint32_t slot : {0u, 17u, 9999u}) {
      EXPECT_EQ(s.entries[slot].state, kDL_STATE_FREE);
      EXPECT_EQ(s.entries[slot].recordIndex, slot);
      EXPECT_EQ(s.entries[slot].gap, 1);
    }
    EXPECT_TRUE(store.CheckToc());  // no TOC files yet
    WriteSingles(store, 3);
    WriteSeries(store, 4);
    EXPECT_EQ(store.SaveToc(), RC_OK);
  }
  CStoreData again(kRoot, u"dat");
  EXPECT_FALSE(again.NeedsRebuild());
  const sDL_STORE& s = *again.Toc();
  EXPECT_EQ(CountsOf(s), (TocCounts{7, 8, 0, 4, 4}));
  EXPECT_EQ(s.entries[3].series, 1);
  EXPECT_EQ(s.entries[3].fileCount, 5u);
  EXPECT_EQ(s.entries[3].gap, 0);
  EXPECT_EQ(s.header.bytesInUse, s.header.bytesCounted);
}

TEST_F(StoreTest, TornOrMissingTocFilesAreNotValid) {
  {
    CStoreData store(kRoot, u"dat");
    WriteSingles(store, 2);
  }
  const std::u16string toc1 = std::u16string(kRoot) + u"TOC1.dat";
  std::string bytes;
  ASSERT_TRUE(plat::fs::ReadWholeFile(toc1, bytes));
  struct Case {
    const char* what;
    std::string contents;  // empty: file removed
  };
  std::string flipped = bytes;
  flipped[100] ^= 1;
  const Case cases[] = {
      {"intact", bytes},
      {"cut in the data", bytes.substr(0, 1000)},
      {"one bit flipped", flipped},
      {"missing", ""},
  };
  for (const Case& c : cases) {
    plat::fs::DeleteFile(toc1);
    if (!c.contents.empty())
      ASSERT_TRUE(plat::fs::WriteFileAtomic(toc1, c.contents.data(), c.contents.size()));
    CStoreData store(kRoot, u"dat");
    EXPECT_EQ(store.NeedsRebuild(), std::string(c.what) != "intact") << c.what;
  }
}

TEST_F(StoreTest, ChecksumProtocol) {
  {
    auto store = OpenChecked();
    EXPECT_TRUE(store->NeedsRebuild());  // nothing vouches for a new store
    WriteSingles(*store, 2);
    ASSERT_EQ(store->Close(), RC_OK);
  }
  ASSERT_TRUE(eeprom_.Valid());
  {
    auto store = OpenChecked();
    EXPECT_FALSE(store->NeedsRebuild());
    EXPECT_EQ(store->StoredChecksum(), eeprom_.value);
    EXPECT_EQ(store->StoredChecksum(), DL_TocChecksum(*store->Toc()));
    // Writing a record withdraws the checksum before the first file changes.
    sDL_RECORD_PLAN plan;
    const int clears = eeprom_.clears;
    ASSERT_EQ(DL_WriteRecord(*store, plan), RC_OK);
    EXPECT_EQ(eeprom_.clears, clears + 1);
    EXPECT_FALSE(eeprom_.Valid());
  }
  // Closing saved it again; a checksum that does not match is untrusted.
  ASSERT_TRUE(eeprom_.Valid());
  eeprom_.value ^= 0x10, eeprom_.check ^= 0x10;
  auto store = OpenChecked();
  EXPECT_TRUE(store->NeedsRebuild());
  EXPECT_EQ(store->StoredChecksum(), 0u);
}

// A writer whose store went by the TOC files alone (opened without the data
// logger's function) ends after a record's files are on the flash but before
// its TOC is saved. The next start asks the EEPROM: if the old checksum were
// still there it would trust a TOC without that record and give the record's
// index, files and all, to the next record.
TEST_F(StoreTest, ARecordWhoseTocWasNeverSavedLeavesNoChecksumBehind) {
  {
    auto store = OpenChecked();
    WriteSingles(*store, 2);
    ASSERT_EQ(store->Close(), RC_OK);
  }
  ASSERT_TRUE(eeprom_.Valid());
  uint32_t cutIndex = 0;
  {
    g_abFctnalityAvailable[kFctDataLoggerActivated] = false;
    auto writer = std::make_unique<CStoreData>(kRoot, u"dat", eeprom_.Hooks());
    ASSERT_FALSE(writer->NeedsRebuild());
    sDL_RECORD_PLAN plan;
    plan.series = true;
    plan.measurements = 3;
    uint32_t slot = 0;
    ASSERT_EQ(DL_WriteRecord(*writer, plan, &slot), RC_OK);
    {
      std::lock_guard guard(writer->Lock());
      cutIndex = writer->Toc()->entries[slot].recordIndex;
    }
    writer->Discard();  // the process ended here
  }
  auto store = OpenChecked();
  EXPECT_TRUE(store->NeedsRebuild()) << "the EEPROM vouches for a TOC without the record on the flash";
  uint32_t slot = 0;
  EXPECT_EQ(DL_WriteRecord(*store, sDL_RECORD_PLAN{}, &slot), RC_NEEDS_REORG)
      << "a record written into slot " << slot << " (the cut one had index " << cutIndex << ")";
  // The rebuild finds the cut record whole.
  ASSERT_EQ(store->Reorganize(nullptr), RC_OK);
  std::lock_guard guard(store->Lock());
  const sTOC_ENTRY& e = store->Toc()->entries[cutIndex];
  EXPECT_EQ(e.state.Get(), kDL_STATE_VALID);
  EXPECT_EQ(e.fileCount.Get(), 4u);
}

TEST_F(StoreTest, MissingToc1IsUntrustedAndClearsTheRecordWhenClosed) {
  {
    auto store = OpenChecked();
    WriteSingles(*store, 1);
  }
  ASSERT_TRUE(eeprom_.Valid());
  ASSERT_TRUE(plat::fs::DeleteFile(std::u16string(kRoot) + u"TOC1.dat"));
  {
    auto store = OpenChecked();
    EXPECT_TRUE(store->NeedsRebuild());
  }
  EXPECT_FALSE(eeprom_.Valid());
  EXPECT_EQ(eeprom_.value, 0u);
  EXPECT_FALSE(plat::fs::Exists(std::u16string(kRoot) + u"TOC1.dat"));  // nothing rewritten
}

// Both TOC files gone while the record folders still hold files: the store
// is damaged, not empty. Until a rebuild nothing may be saved over it, vouched
// for or written into it; the rebuild then finds every record.
TEST_F(StoreTest, BothTocFilesGoneWithRecordsLeftNeverSavesAnEmptyToc) {
  {
    auto store = OpenChecked();
    WriteSingles(*store, 3);
  }
  ASSERT_TRUE(eeprom_.Valid());
  ASSERT_TRUE(plat::fs::DeleteFile(std::u16string(kRoot) + u"TOC.dat"));
  ASSERT_TRUE(plat::fs::DeleteFile(std::u16string(kRoot) + u"TOC1.dat"));
  for (int start = 0; start < 2; ++start) {
    auto store = OpenChecked();
    EXPECT_TRUE(store->NeedsRebuild()) << "start " << start;
    EXPECT_EQ(DL_WriteRecord(*store, sDL_RECORD_PLAN{}), RC_NEEDS_REORG) << "it would take a slot in use";
    EXPECT_EQ(store->Close(), RC_OK);
    EXPECT_FALSE(eeprom_.Valid()) << "start " << start;
    EXPECT_FALSE(plat::fs::Exists(std::u16string(kRoot) + u"TOC.dat")) << "start " << start;
  }
  auto store = OpenChecked();
  ASSERT_EQ(store->Reorganize(nullptr), RC_OK);
  EXPECT_EQ(store->Toc()->header.validRecords.Get(), 3u);
  EXPECT_TRUE(eeprom_.Valid());
  EXPECT_EQ(DL_WriteRecord(*store, sDL_RECORD_PLAN{}), RC_OK);
}

// Without TOC files and without record files a store is simply new.
TEST_F(StoreTest, NoTocFilesAndNoRecordsStartsAFreshToc) {
  ASSERT_TRUE(plat::fs::CreateDirectories(std::u16string(kRoot) + u"0000\\"));
  {
    auto store = OpenChecked();
    EXPECT_EQ(DL_WriteRecord(*store, sDL_RECORD_PLAN{}), RC_OK);
  }
  EXPECT_TRUE(eeprom_.Valid());
  auto store = OpenChecked();
  EXPECT_FALSE(store->NeedsRebuild());
  EXPECT_EQ(store->Toc()->header.validRecords.Get(), 1u);
}

TEST_F(StoreTest, WithoutTheDataLoggerFunctionOnlyTheFilesDecide) {
  for (const bool saveAlways : {false, true}) {
    g_bSAVE_TOC_ALWAYS_DATALOGGER = saveAlways;
    g_abFctnalityAvailable[kFctDataLoggerActivated] = saveAlways;
    CStoreData store(kRoot, u"dat", eeprom_.Hooks());
    const int reads = eeprom_.reads;
    WriteSingles(store, 1);
    store.SaveToc();
    EXPECT_FALSE(store.CheckToc());
    EXPECT_EQ(eeprom_.reads, reads);
  }
}

TEST_F(StoreTest, FullFlashDuringTocSaveIsReportedAndLeavesNoPartialFile) {
  auto store = OpenChecked();
  WriteSingles(*store, 3);
  uint64_t used = 0;
  plat::fs::SpaceInfo space;
  ASSERT_TRUE(plat::fs::GetDiskFreeSpace(kRoot, &space));
  used = space.totalBytes - space.freeBytesAvailable;
  // Room for TOC.dat but not for the 480 kB of TOC1.dat.
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", used + 64 * 1024, 4096));
  EXPECT_EQ(store->SaveToc(), RC_DEVICE);
  EXPECT_FALSE(plat::fs::Exists(std::u16string(kRoot) + u"TOC1.dat"));
  EXPECT_TRUE(store->Toc()->dirty);
  store->Close();
  // The next start finds the store untrusted; with room again it rebuilds.
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
  store = OpenChecked();
  EXPECT_TRUE(store->NeedsRebuild());
  // A rebuild whose TOC cannot be saved has failed, and says so.
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", used + 64 * 1024, 4096));
  EXPECT_EQ(store->Reorganize({}), RC_DEVICE);
  EXPECT_TRUE(store->NeedsRebuild());
  EXPECT_FALSE(eeprom_.Valid());
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64ull << 20, 4096));
  EXPECT_EQ(store->Reorganize({}), RC_OK);
  EXPECT_EQ(CountsOf(*store->Toc()), (TocCounts{3, 3, 0, 3, 3}));
  EXPECT_FALSE(store->NeedsRebuild());
}

// More stores open at once than closed ones are kept for: each starts from
// the cleared TOC, and closing them in any order frees or keeps each block
// as it came (a kept block is never freed, a freed one never kept twice).
TEST_F(StoreTest, MoreStoresOpenAtOnceThanBlocksKeptEachStartCleared) {
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<CStoreData>> stores;
    std::set<const sDL_STORE*> blocks;
    for (int i = 0; i < 6; ++i) {
      stores.push_back(std::make_unique<CStoreData>(kRoot, u"dat"));
      const sDL_STORE& s = *stores.back()->Toc();
      blocks.insert(&s);
      EXPECT_EQ(CountsOf(s), (TocCounts{0, 0, 0, 0, 0})) << round << "/" << i;
      EXPECT_EQ(s.entries[kDL_TOC_ENTRIES - 1].recordIndex, kDL_TOC_ENTRIES - 1);
    }
    EXPECT_EQ(blocks.size(), 6u);
    for (int i : {1, 4, 0, 5, 2, 3}) stores[size_t(i)].reset();
  }
}
