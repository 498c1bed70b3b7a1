#include "platform/fs/volumes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::TempRoot;

uint64_t FreeBytes(WStringView path) {
  SpaceInfo info;
  EXPECT_TRUE(GetDiskFreeSpace(path, &info));
  return info.freeBytesAvailable;
}

TEST(FsVolumes, CapacityIsPersistedAndUsageCountsWholeBlocks) {
  TempRoot root;
  ASSERT_TRUE(SetVolumeCapacity(u"\\NAND Flash\\", 64 * 1024, 4096));
  EXPECT_TRUE(IsDirectory(u"\\NAND Flash"));
  std::ifstream ini(root.Path() / "volumes.ini");
  std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("[NAND Flash]"), std::string::npos);
  EXPECT_NE(text.find("Capacity=65536"), std::string::npos);

  SpaceInfo info;
  ASSERT_TRUE(GetDiskFreeSpace(u"\\Nand Flash\\", &info));
  EXPECT_EQ(info.totalBytes, 65536u);
  EXPECT_EQ(info.totalFreeBytes, 65536u);
  EXPECT_EQ(info.blockSize, 4096u);

  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\one.bin", "x"));  // one byte takes a block
  ASSERT_TRUE(CreateDirectory(u"\\NAND Flash\\Sub"));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\Sub\\two.bin", std::string(4097, 'y')));
  EXPECT_EQ(FreeBytes(u"\\NAND Flash\\Sub"), 65536u - 3 * 4096);
  // Written from outside the instrument: counted once the volume is walked again.
  std::ofstream(root.Fs() / "NAND Flash" / "host.bin") << std::string(100, 'h');
  EXPECT_EQ(FreeBytes(u"\\NAND Flash"), 65536u - 3 * 4096);
  RescanVolumes();
  EXPECT_EQ(FreeBytes(u"\\NAND Flash"), 65536u - 4 * 4096);

  // An unconfigured folder reports the host's space.
  ASSERT_TRUE(CreateDirectory(u"\\Windows"));
  ASSERT_TRUE(GetDiskFreeSpace(u"\\Windows", &info));
  EXPECT_GT(info.totalBytes, 65536u);
}

TEST(FsVolumes, BlockSizeAloneMatchesTheSpaceQuery) {
  TempRoot root;
  ASSERT_TRUE(SetVolumeCapacity(u"\\NAND Flash\\", 64 * 1024, 2048));
  ASSERT_TRUE(CreateDirectory(u"\\Windows"));
  // A configured volume (also below a missing folder), then the host's file system.
  for (const WStringView path : {WStringView(u"\\nand flash\\Missing\\x.dat"), WStringView(u"\\Windows")}) {
    uint32_t blockSize = 0;
    SpaceInfo info;
    ASSERT_TRUE(GetVolumeBlockSize(path, &blockSize));
    ASSERT_TRUE(GetDiskFreeSpace(path, &info));
    EXPECT_EQ(blockSize, info.blockSize);
  }
  uint32_t blockSize = 0;
  ASSERT_TRUE(GetVolumeBlockSize(u"\\NAND Flash", &blockSize));
  EXPECT_EQ(blockSize, 2048u);
  EXPECT_FALSE(GetVolumeBlockSize(u"\\NAND Flash\\..\\..", &blockSize));
  EXPECT_EQ(GetLastError(), err::kInvalidName);
  EXPECT_FALSE(GetVolumeBlockSize(u"\\NAND Flash", nullptr));
}

TEST(FsVolumes, FullVolumeRefusesWritesAndWritesNothing) {
  TempRoot root;
  ASSERT_TRUE(SetVolumeCapacity(u"\\SD Memory", 8192, 512));
  auto f = File::Open(u"\\SD Memory\\rec.dat", kWrite, Disposition::CreateAlways);
  ASSERT_NE(f, nullptr);
  uint32_t n = 0;
  ASSERT_TRUE(f->Write(std::string(5000, 'a').data(), 5000, &n));   // 5120 in blocks
  EXPECT_FALSE(f->Write(std::string(3300, 'b').data(), 3300, &n));  // 8300 bytes: 8704 in blocks
  EXPECT_EQ(GetLastError(), err::kDiskFull);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(f->Size(), 5000u);
  EXPECT_EQ(f->Position(), 5000u);
  ASSERT_TRUE(f->Seek(9000, Origin::Begin));
  EXPECT_FALSE(f->SetEnd());
  EXPECT_EQ(GetLastError(), err::kDiskFull);
  EXPECT_EQ(f->Size(), 5000u);
  ASSERT_TRUE(f->Seek(5000, Origin::Begin));
  EXPECT_TRUE(f->Write(std::string(3000, 'c').data(), 3000, &n));  // exactly up to 8192
  f.reset();
  EXPECT_EQ(FreeBytes(u"\\SD Memory"), 0u);

  // Copies and atomic writes into the full volume leave no trace.
  ASSERT_TRUE(fstest::Put(u"\\elsewhere.dat", "z"));
  EXPECT_FALSE(CopyFile(u"\\elsewhere.dat", u"\\SD Memory\\copy.dat", false));
  EXPECT_EQ(GetLastError(), err::kDiskFull);
  EXPECT_FALSE(WriteFileAtomic(u"\\SD Memory\\new.dat", "z", 1));
  EXPECT_EQ(GetLastError(), err::kDiskFull);
  EXPECT_FALSE(MoveFile(u"\\elsewhere.dat", u"\\SD Memory\\moved.dat"));
  EXPECT_EQ(GetLastError(), err::kDiskFull);
  EXPECT_EQ(FindFiles(u"\\SD Memory\\*").size(), 1u);
  EXPECT_TRUE(Exists(u"\\elsewhere.dat"));

  // Deleting makes room again.
  ASSERT_TRUE(DeleteFile(u"\\SD Memory\\rec.dat"));
  EXPECT_TRUE(WriteFileAtomic(u"\\SD Memory\\new.dat", "z", 1));
  EXPECT_EQ(FreeBytes(u"\\SD Memory"), 8192u - 512);
}

TEST(FsVolumes, ConfigurationErrors) {
  TempRoot root;
  EXPECT_FALSE(SetVolumeCapacity(u"\\NAND Flash\\Sub", 1024));
  EXPECT_EQ(GetLastError(), err::kInvalidParameter);
  EXPECT_FALSE(SetVolumeCapacity(u"\\NAND Flash", 1024, 1000));  // not a power of two
  EXPECT_FALSE(SetVolumeCapacity(u"\\..", 1024));
}

}  // namespace

namespace {

TEST(FsVolumes, ConcurrentWritersNeverOverfillTheVolume) {
  TempRoot root;
  constexpr uint64_t kCapacity = 64 * 512;
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash", kCapacity, 512));
  std::vector<std::thread> writers;
  std::atomic<uint64_t> accepted{0};
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t, &accepted] {
      const plat::WString path = u"\\NAND Flash\\w" + plat::WString(1, char16_t(u'0' + t));
      auto f = plat::fs::File::Open(path, plat::fs::kWrite, plat::fs::Disposition::CreateNew);
      if (!f) return;
      const std::string block(512, 'x');
      uint32_t n = 0;
      while (f->Write(block.data(), 512, &n)) accepted += n;
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(accepted.load(), kCapacity);
  uint64_t total = 0;
  for (const auto& e : plat::fs::FindFiles(u"\\NAND Flash\\w*")) total += e.size;
  EXPECT_EQ(total, kCapacity);
}

}  // namespace

namespace {

// The free space is counted, not walked (a file the host adds is seen only
// after a rescan, above): after every kind of change through the layer, on
// two volumes of different block sizes and between them, the count must
// equal a fresh walk of each volume.
TEST(FsVolumes, CountedUsageMatchesAFullWalkAfterEveryChange) {
  TempRoot root;
  ASSERT_TRUE(SetVolumeCapacity(u"\\NAND Flash", 1 << 20, 512));
  ASSERT_TRUE(SetVolumeCapacity(u"\\SD Memory", 1 << 20, 4096));
  auto write = [](WStringView path, uint64_t at, size_t size, Disposition d) {
    auto f = File::Open(path, kWrite, d);
    uint32_t n = 0;
    return f && f->Seek(int64_t(at), Origin::Begin) &&
           f->Write(std::string(size, 'w').data(), uint32_t(size), &n);
  };
  auto setEnd = [](WStringView path, uint64_t at) {
    auto f = File::Open(path, kWrite, Disposition::OpenExisting);
    return f && f->Seek(int64_t(at), Origin::Begin) && f->SetEnd();
  };
  const struct {
    const char* what;
    std::function<bool()> change;
  } steps[] = {
      {"create", [&] { return write(u"\\NAND Flash\\a.dat", 0, 700, Disposition::CreateNew); }},
      {"append across a block",
       [&] { return write(u"\\nand flash\\A.DAT", 700, 400, Disposition::OpenExisting); }},
      {"write inside", [&] { return write(u"\\NAND Flash\\a.dat", 10, 20, Disposition::OpenExisting); }},
      {"sparse extension", [&] { return write(u"\\NAND Flash\\a.dat", 5000, 1, Disposition::OpenAlways); }},
      {"cut shorter", [&] { return setEnd(u"\\NAND Flash\\a.dat", 513); }},
      {"extend by SetEnd", [&] { return setEnd(u"\\NAND Flash\\a.dat", 2048); }},
      {"create in a folder",
       [&] {
         return CreateDirectories(u"\\NAND Flash\\Sub\\Deep") &&
                write(u"\\NAND Flash\\Sub\\Deep\\b.dat", 0, 3000, Disposition::CreateAlways);
       }},
      {"replace by CreateAlways",
       [&] { return write(u"\\NAND Flash\\Sub\\Deep\\b.dat", 0, 10, Disposition::CreateAlways); }},
      {"truncate existing",
       [&] { return write(u"\\NAND Flash\\a.dat", 0, 1, Disposition::TruncateExisting); }},
      {"copy", [&] { return CopyFile(u"\\NAND Flash\\Sub\\Deep\\b.dat", u"\\NAND Flash\\c.dat", true); }},
      {"copy onto another volume",
       [&] { return CopyFile(u"\\NAND Flash\\a.dat", u"\\SD Memory\\a.dat", true); }},
      {"atomic write of a new file",
       [&] { return WriteFileAtomic(u"\\NAND Flash\\Sub\\new.dat", std::string(700, 'n').data(), 700); }},
      {"atomic replace",
       [&] { return WriteFileAtomic(u"\\NAND Flash\\c.dat", std::string(1500, 'r').data(), 1500); }},
      {"move a file to another volume",
       [&] { return MoveFile(u"\\NAND Flash\\c.dat", u"\\SD Memory\\c.dat"); }},
      {"move a folder tree to another volume",
       [&] { return MoveFile(u"\\NAND Flash\\Sub", u"\\SD Memory\\Sub"); }},
      {"delete", [&] { return DeleteFile(u"\\NAND Flash\\a.dat"); }},
      {"delete on the other volume", [&] { return DeleteFile(u"\\SD Memory\\Sub\\Deep\\b.dat"); }},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(step.change()) << step.what;
    for (const WStringView volume : {WStringView(u"NAND Flash"), WStringView(u"SD Memory")}) {
      const auto config = detail::FindVolume(volume);
      ASSERT_TRUE(config);
      const uint64_t walked = detail::WalkUsage(*config).value_or(~0ull);
      EXPECT_EQ(FreeBytes(WString(u"\\") + WString(volume)), config->capacity - walked)
          << step.what << " on " << WideToUtf8(volume);
    }
  }
}

// A process that keeps running while its device root is replaced by a copy
// (a test restoring a snapshot, a fresh image laid out under a running tool)
// must count the new root's files, not go on from what it counted in the old
// one: every restored round here would otherwise add the file's size again
// until the volume reported itself full.
TEST(FsVolumes, UsageFollowsADeviceRootReplacedUnderTheProcess) {
  TempRoot root;
  constexpr uint64_t kCapacity = 64 * 1024;
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash", kCapacity, 4096));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\kept.bin", std::string(4096, 'k')));
  const std::filesystem::path snapshot = root.Path().string() + "-snapshot";
  std::filesystem::copy(root.Path(), snapshot, std::filesystem::copy_options::recursive);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(root.Path());
    std::filesystem::copy(snapshot, root.Path(), std::filesystem::copy_options::recursive);
    ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\new.bin", std::string(16 * 1024, 'n')));
    EXPECT_EQ(FreeBytes(u"\\NAND Flash"), kCapacity - 4096 - 16 * 1024);
  }
  std::filesystem::remove_all(snapshot);
}

}  // namespace

namespace {

// The id of a process that has ended (and been reaped): what the name of a
// temporary file holds after its writer lost the power.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// What an atomic write cut off between its temporary file and the rename
// leaves behind goes at the next walk of its volume or listing of its folder;
// a temporary file whose writer may still rename it stays.
TEST(FsVolumes, LeftoverTemporaryFilesOfEndedWritersGoAtTheNextWalkOrListing) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string self = std::to_string(::getpid());
  const struct {
    const char* how;
    bool byListing;
  } ways[] = {{"walk", false}, {"listing", true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    TempRoot root;
    ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash", 64 * 1024, 4096));
    ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\Settings"));
    ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\Settings\\Instrument.ini", "[a]\n"));
    const std::filesystem::path dir = root.Fs() / "NAND Flash" / "Settings";
    const struct {
      std::string name;
      bool goes;
    } temps[] = {
        {".ulmix-tmp-" + dead + "-3-Instrument.ini", true},
        {".ulmix-tmp-" + self + "-9-Instrument.ini", false},  // this process may still rename it
        {".ulmix-tmp-x-Instrument.ini", false},               // no writer named
    };
    for (const auto& t : temps) std::ofstream(dir / t.name) << std::string(5000, 't');
    RescanVolumes();
    if (way.byListing) {
      for (const FindData& f : FindFiles(u"\\NAND Flash\\Settings\\*"))
        EXPECT_EQ(f.name, u"Instrument.ini");  // temporary files are never listed
    } else {
      // Two blocks for each temporary file that stays, one for the file itself.
      EXPECT_EQ(FreeBytes(u"\\NAND Flash"), 64u * 1024 - 4096 - 2 * 2 * 4096);
    }
    for (const auto& t : temps) EXPECT_EQ(std::filesystem::exists(dir / t.name), !t.goes) << t.name;
    EXPECT_EQ(FreeBytes(u"\\NAND Flash"), 64u * 1024 - 4096 - 2 * 2 * 4096);
  }
}

}  // namespace
