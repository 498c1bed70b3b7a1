// What must hold while something else changes the tree at the same time: a
// link planted by another thread never lets an operation reach outside the
// root, two exclusive openers never hold the file together, a file deleted
// or replaced meanwhile is never left open, and the folded-name index
// follows changes made behind its back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/fs/fs.h"
#include "temp_root.h"

namespace {

using namespace plat;
using namespace plat::fs;
using fstest::TempRoot;
namespace sfs = std::filesystem;

// Swaps fs/Dir between a real folder and a link to a folder outside the root
// as fast as it can, until stopped.
class LinkPlanter {
 public:
  LinkPlanter(const sfs::path& inside, const sfs::path& outside)
      : inside_(inside), thread_([this, outside] {
          const sfs::path real = inside_.string() + ".real", link = inside_.string() + ".link";
          std::error_code ec;
          sfs::create_directories(real, ec);
          sfs::create_directory_symlink(outside, link, ec);
          while (!stop_) {
            // rename(2) swaps atomically: Dir is always one of the two.
            ::rename(link.c_str(), inside_.c_str());
            ::rename(inside_.c_str(), link.c_str());
            ::rename(real.c_str(), inside_.c_str());
            ::rename(inside_.c_str(), real.c_str());
            ++swaps_;
          }
        }) {}
  ~LinkPlanter() {
    stop_ = true;
    thread_.join();
  }
  int Swaps() const { return swaps_; }

 private:
  sfs::path inside_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};

TEST(FsRaces, ALinkPlantedMeanwhileNeverLeadsOutside) {
  TempRoot root;
  const sfs::path outside = root.Path() / "outside";
  sfs::create_directories(outside);
  std::ofstream(outside / "victim.txt") << "keep";
  ::chmod((outside / "victim.txt").c_str(), 0444);
  {
    LinkPlanter planter(root.Fs() / "Dir", outside);
    // A loaded host may start the planter late, even after 400 rounds: the
    // operations go on until it has swapped the whole way round meanwhile.
    const int before = planter.Swaps();
    for (int i = 0; i < 400 || planter.Swaps() < before + 2; ++i) {
      fstest::Put(u"\\Dir\\new.txt", "x");
      SetAttributes(u"\\Dir\\victim.txt", kAttrNormal);  // would make it writable
      DeleteFile(u"\\Dir\\victim.txt");
      WriteFileAtomic(u"\\Dir\\victim.txt", "y", 1);
      CreateDirectory(u"\\Dir\\sub");
    }
  }
  std::error_code ec;
  EXPECT_FALSE(sfs::exists(outside / "new.txt", ec));
  EXPECT_FALSE(sfs::exists(outside / "sub", ec));
  std::ifstream in(outside / "victim.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "keep");
  struct stat st {};
  ASSERT_EQ(::stat((outside / "victim.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(sfs::directory_iterator(outside)->path().filename(), "victim.txt");
}

TEST(FsRaces, ReadOnlyIsNeverSetThroughALink) {
  TempRoot root;
  const sfs::path outside = root.Path() / "target.txt";
  std::ofstream(outside) << "t";
  ::chmod(outside.c_str(), 0644);
  ASSERT_TRUE(fstest::Put(u"\\f.txt", "x"));
  // The name is replaced by a link between lookup and change, many times.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const sfs::path name = root.Fs() / "f.txt", file = root.Fs() / "f.keep", link = root.Fs() / "f.link";
    std::error_code ec;
    sfs::create_symlink(outside, link, ec);
    sfs::copy_file(name, file, ec);
    while (!stop) {
      ::rename(link.c_str(), name.c_str());
      ::rename(name.c_str(), link.c_str());
      ::rename(file.c_str(), name.c_str());
      ::rename(name.c_str(), file.c_str());
    }
  });
  for (int i = 0; i < 1000; ++i) SetAttributes(u"\\f.txt", (i % 2) ? kAttrReadOnly : kAttrNormal);
  stop = true;
  swapper.join();
  struct stat st {};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FsRaces, ExclusiveOpenersNeverHoldTheFileTogether) {
  TempRoot root;
  ASSERT_TRUE(fstest::Put(u"\\excl.dat", ""));
  std::atomic<int> holders{0}, maxHolders{0}, opened{0};
  // The stored spelling is opened straight from the path, the others
  // through the folder's index: they race on the same markers.
  auto worker = [&](const char16_t* path) {
    for (int i = 0; i < 300; ++i) {
      auto f = File::Open(path, kRead | kWrite, Disposition::OpenExisting, kShareNone);
      if (!f) continue;
      const int now = ++holders;
      int seen = maxHolders.load();
      while (now > seen && !maxHolders.compare_exchange_weak(seen, now)) {
      }
      ++opened;
      --holders;
    }
  };
  std::thread a(worker, u"\\excl.dat"), b(worker, u"\\EXCL.DAT"), c(worker, u"//excl.dat");
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(maxHolders.load(), 1);
  EXPECT_GT(opened.load(), 0);
}

TEST(FsRaces, AFileReplacedWhileOpeningIsNeverLeftOpen) {
  TempRoot root;
  ASSERT_TRUE(fstest::Put(u"\\r.txt", "0"));
  std::atomic<bool> stop{false};
  std::thread replacer([&] {
    for (char c = '1'; !stop; c = c == '9' ? '1' : char(c + 1)) WriteFileAtomic(u"\\r.txt", &c, 1);
  });
  int stale = 0, checked = 0;
  for (int i = 0; i < 500; ++i) {
    auto f = File::Open(u"\\r.txt", kRead, Disposition::OpenExisting, kShareRead);
    if (!f) continue;  // refused while being replaced: fine
    // A replacement is refused while we hold the file, so the name must
    // still lead to the very file we have open.
    char mine = 0;
    uint32_t got = 0;
    ASSERT_TRUE(f->Read(&mine, 1, &got));
    std::ifstream byName(root.Fs() / "r.txt");
    const char named = char(byName.get());
    if (got != 1 || mine != named) ++stale;
    ++checked;
  }
  stop = true;
  replacer.join();
  EXPECT_EQ(stale, 0);
  EXPECT_GT(checked, 0);
}

TEST(FsRaces, CaseVariantsMadeBehindTheIndexAreFound) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectory(u"\\Logs"));
  EXPECT_FALSE(Exists(u"\\Logs\\report.txt"));  // lists the folder
  std::ofstream(root.Fs() / "Logs" / "REPORT.TXT") << "outside";
  EXPECT_TRUE(Exists(u"\\logs\\report.txt"));
  EXPECT_EQ(fstest::Get(u"\\LOGS\\Report.Txt"), "outside");
  // An open that creates must find it too, not make a second file.
  ASSERT_TRUE(fstest::Put(u"\\Logs\\report.txt", "mine"));
  EXPECT_EQ(FindFiles(u"\\Logs\\*").size(), 1u);
  sfs::remove(root.Fs() / "Logs" / "REPORT.TXT");
  EXPECT_FALSE(Exists(u"\\Logs\\report.txt"));
  // A root removed and made anew under the cached handles.
  sfs::remove_all(root.Fs());
  sfs::create_directories(root.Fs() / "Again");
  EXPECT_TRUE(IsDirectory(u"\\again"));
  EXPECT_TRUE(fstest::Put(u"\\top.txt", "t"));
  EXPECT_TRUE(sfs::exists(root.Fs() / "top.txt"));
}

// The counted free space agrees with a walk of the volume after changes of
// every kind, made by this process and by another one.
TEST(FsRaces, CountedSpaceMatchesAWalkAcrossProcesses) {
  TempRoot root;
  ASSERT_TRUE(SetVolumeCapacity(u"\\NAND Flash\\", 1 << 20, 512));
  auto used = [] {
    SpaceInfo info;
    EXPECT_TRUE(GetDiskFreeSpace(u"\\NAND Flash", &info));
    return info.totalBytes - info.freeBytesAvailable;
  };
  auto walked = [&] {
    uint64_t total = 0;
    for (auto& e : sfs::recursive_directory_iterator(root.Fs() / "NAND Flash"))
      if (e.is_regular_file()) total += (e.file_size() + 511) / 512 * 512;
    return total;
  };
  ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\A\\B"));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\A\\one.bin", std::string(1000, 'a')));
  ASSERT_TRUE(fstest::Put(u"\\NAND Flash\\A\\B\\two.bin", std::string(3000, 'b')));
  ASSERT_TRUE(CopyFile(u"\\NAND Flash\\A\\one.bin", u"\\NAND Flash\\copy.bin", true));
  ASSERT_TRUE(WriteFileAtomic(u"\\NAND Flash\\A\\one.bin", "short", 5));
  {
    auto f = File::Open(u"\\NAND Flash\\A\\B\\two.bin", kWrite, Disposition::OpenExisting);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Seek(100, Origin::Begin));
    ASSERT_TRUE(f->SetEnd());
  }
  ASSERT_TRUE(MoveFile(u"\\NAND Flash\\copy.bin", u"\\Elsewhere.bin"));  // off the volume
  EXPECT_EQ(used(), walked());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = fstest::Put(u"\\NAND Flash\\child.bin", std::string(5000, 'c')) &&
                    DeleteFile(u"\\NAND Flash\\A\\one.bin");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(used(), walked());  // the child's changes count here without a walk
  RescanVolumes();
  EXPECT_EQ(used(), walked());
}

// A whole-file write that meets a file made under its name after it looked
// (by another thread or process) must neither rename over it unseen nor
// leave its temporary behind: it replaces the file as if it had been there
// all along, or is refused while that file is held open.
TEST(FsRaces, AFileMadeUnderTheNameDuringAnAtomicWriteIsNotLostTrack) {
  struct Case {
    const char* what;
    bool keepOpen;  // the other hand still holds the file, sharing nothing
  };
  for (const Case& c : {Case{"made and closed", false}, Case{"made and held open", true}}) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    ASSERT_TRUE(SetVolumeCapacity(u"\\NAND Flash\\", 1 << 20, 512));
    ASSERT_TRUE(CreateDirectory(u"\\NAND Flash\\Rec"));
    const WString target = u"\\NAND Flash\\Rec\\new.dat";
    std::unique_ptr<File> held;
    bool made = false;
    // The hook runs right before each write-type step; the one for the
    // target itself is the rename that puts the new file in place.
    SetWriteHook([&](uint64_t, WStringView path) {
      if (made || path != target) return;
      made = true;
      held = File::Open(target, kWrite, Disposition::CreateNew, kShareNone);
      uint32_t n = 0;
      if (held) held->Write("theirs", 6, &n);
      if (!c.keepOpen) held.reset();
    });
    const std::string mine(700, 'm');
    const bool ok = WriteFileAtomic(target, mine.data(), mine.size());
    const uint32_t error = GetLastError();
    SetWriteHook(nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(ok, !c.keepOpen);
    if (c.keepOpen) EXPECT_EQ(error, err::kSharingViolation);
    held.reset();
    EXPECT_EQ(fstest::Get(target), c.keepOpen ? "theirs" : mine);
    size_t entries = 0, usedBytes = 0;
    for (auto& e : sfs::directory_iterator(root.Fs() / "NAND Flash" / "Rec")) {
      ++entries;  // no temporary left beside it
      usedBytes += (e.file_size() + 511) / 512 * 512;
    }
    EXPECT_EQ(entries, 1u);
    SpaceInfo info;
    ASSERT_TRUE(GetDiskFreeSpace(u"\\NAND Flash", &info));
    EXPECT_EQ(info.totalBytes - info.freeBytesAvailable, usedBytes);
  }
}

// The layer keeps the handles of the folders it wrote to last; a folder
// renamed, removed or swapped for a link since, here or by any other hand,
// must never receive the next file meant for the path.
TEST(FsRaces, AFolderChangedSinceTheLastWriteIsLookedUpAnew) {
  struct Case {
    const char* what;
    bool landsInNew;  // else refused
    void (*change)(const sfs::path& fs, const sfs::path& outside);
  };
  const Case cases[] = {
      {"renamed and made anew on the host", true,
       [](const sfs::path& fs, const sfs::path&) {
         sfs::rename(fs / "Rec", fs / "Old");
         sfs::create_directory(fs / "Rec");
       }},
      {"removed and made anew on the host", true,
       [](const sfs::path& fs, const sfs::path&) {
         sfs::remove_all(fs / "Rec");
         sfs::create_directory(fs / "Rec");
       }},
      {"renamed and made anew through the layer", true,
       [](const sfs::path&, const sfs::path&) {
         ASSERT_TRUE(MoveFile(u"\\Rec", u"\\Old"));
         ASSERT_TRUE(CreateDirectory(u"\\Rec"));
       }},
      {"swapped for a link to a folder outside", false,
       [](const sfs::path& fs, const sfs::path& outside) {
         sfs::rename(fs / "Rec", fs / "Old");
         sfs::create_directory_symlink(outside, fs / "Rec");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    const sfs::path outside = root.Path() / "outside";
    sfs::create_directories(outside);
    ASSERT_TRUE(CreateDirectory(u"\\Rec"));
    ASSERT_TRUE(WriteFileAtomic(u"\\Rec\\a.dat", "a", 1));
    c.change(root.Fs(), outside);
    EXPECT_EQ(WriteFileAtomic(u"\\Rec\\b.dat", "b", 1), c.landsInNew);
    EXPECT_EQ(sfs::exists(root.Fs() / "Rec" / "b.dat"), c.landsInNew);
    EXPECT_FALSE(sfs::exists(root.Fs() / "Old" / "b.dat"));
    EXPECT_TRUE(sfs::is_empty(outside));
  }
}

// The same for a writer well into filling the folder, whose index of it is
// kept without a stat per file. A change through the layer (by any process)
// is seen at once, and so is a folder removed on the host. A rename by a
// host tool behind the layer's back is seen within a short time: until then
// a write may still go to the folder held, never anywhere else.
TEST(FsRaces, AFolderChangedUnderAWriterFillingItIsLookedUpAnew) {
  struct Case {
    const char* what;
    bool atOnce, landsInNew;  // else refused
    void (*change)(const sfs::path& fs, const sfs::path& outside);
  };
  const Case cases[] = {
      {"renamed and made anew through the layer", true, true,
       [](const sfs::path&, const sfs::path&) {
         ASSERT_TRUE(MoveFile(u"\\Rec", u"\\Old"));
         ASSERT_TRUE(CreateDirectory(u"\\Rec"));
       }},
      {"emptied, removed and made anew through the layer", true, true,
       [](const sfs::path&, const sfs::path&) {
         for (const char16_t* name : {u"\\Rec\\a0.dat", u"\\Rec\\a1.dat", u"\\Rec\\a2.dat"})
           ASSERT_TRUE(DeleteFile(name));
         ASSERT_TRUE(RemoveDirectory(u"\\Rec"));
         ASSERT_TRUE(CreateDirectory(u"\\Rec"));
       }},
      {"removed and made anew on the host", true, true,
       [](const sfs::path& fs, const sfs::path&) {
         sfs::remove_all(fs / "Rec");
         sfs::create_directory(fs / "Rec");
       }},
      {"renamed and made anew on the host", false, true,
       [](const sfs::path& fs, const sfs::path&) {
         sfs::rename(fs / "Rec", fs / "Old");
         sfs::create_directory(fs / "Rec");
       }},
      {"swapped for a link to a folder outside", false, false,
       [](const sfs::path& fs, const sfs::path& outside) {
         sfs::rename(fs / "Rec", fs / "Old");
         sfs::create_directory_symlink(outside, fs / "Rec");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    const sfs::path outside = root.Path() / "outside";
    sfs::create_directories(outside);
    ASSERT_TRUE(CreateDirectory(u"\\Rec"));
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(WriteFileAtomic(u"\\Rec\\a" + Utf8ToWide(std::to_string(i)) + u".dat", "a", 1));
    c.change(root.Fs(), outside);
    // Writes until the change is seen (a host tool's within a bound of wall
    // time: the window is the layer's, not this test's).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    int writes = 0;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      const std::string name = "b" + std::to_string(writes++) + ".dat";
      const bool ok = WriteFileAtomic(u"\\Rec\\" + Utf8ToWide(name), "b", 1);
      seen = c.landsInNew ? ok && sfs::is_regular_file(root.Fs() / "Rec" / name) : !ok;
      if (!seen) {
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sfs::exists(root.Fs() / "Old" / name)) << name << " went to neither folder";
      }
      if (c.atOnce) break;
    }
    EXPECT_TRUE(seen) << "after " << writes << " writes";
    EXPECT_TRUE(sfs::is_empty(outside));
  }
}

// A reader of many files opens each in its folder's held handle. A folder
// put aside and made anew under it, through the layer, is followed at once;
// by a host tool, within a short time (until then the reader may still get
// the file put aside, never another).
TEST(FsRaces, AReaderFollowsTheFolderItsPathNamesNow) {
  struct Case {
    const char* what;
    bool atOnce;
    void (*change)(const sfs::path& fs);
  };
  const Case cases[] = {
      {"through the layer", true,
       [](const sfs::path&) {
         ASSERT_TRUE(MoveFile(u"\\Rec", u"\\Old"));
         ASSERT_TRUE(CreateDirectory(u"\\Rec"));
         ASSERT_TRUE(WriteFileAtomic(u"\\Rec\\a.dat", "new", 3));
       }},
      {"on the host", false,
       [](const sfs::path& fs) {
         sfs::rename(fs / "Rec", fs / "Old");
         sfs::create_directory(fs / "Rec");
         std::ofstream(fs / "Rec" / "a.dat") << "new";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    ASSERT_TRUE(CreateDirectory(u"\\Rec"));
    ASSERT_TRUE(WriteFileAtomic(u"\\Rec\\a.dat", "old", 3));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(File::ReadAll(u"\\Rec\\a.dat", kShareNone, bytes));  // holds the folder
    c.change(root.Fs());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got;
    int reads = 0;
    while (got != "new" && std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(File::ReadAll(u"\\Rec\\a.dat", kShareNone, bytes));
      got.assign(bytes.begin(), bytes.end());
      ++reads;
      if (got != "new") ASSERT_EQ(got, "old");
      if (c.atOnce) break;
    }
    EXPECT_EQ(got, "new") << "after " << reads << " reads";
  }
}

// A held folder whose parent another process renamed through the layer, and
// made anew: the next write must go where the path leads now. The held
// folder's own stat shows nothing of it; the shared count of folder renames
// does.
TEST(FsRaces, AFolderAboveRenamedByAnotherProcessIsSeen) {
  TempRoot root;
  ASSERT_TRUE(CreateDirectories(u"\\Top\\Rec"));
  ASSERT_TRUE(WriteFileAtomic(u"\\Top\\Rec\\a.dat", "a", 1));
  ASSERT_TRUE(WriteFileAtomic(u"\\Top\\Rec\\b.dat", "b", 1));  // from the held folder
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = MoveFile(u"\\Top", u"\\Old") && CreateDirectories(u"\\Top\\Rec");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(WriteFileAtomic(u"\\Top\\Rec\\c.dat", "c", 1));
  EXPECT_TRUE(sfs::exists(root.Fs() / "Top" / "Rec" / "c.dat"));
  EXPECT_FALSE(sfs::exists(root.Fs() / "Old" / "Rec" / "c.dat"));
  auto f = File::Open(u"\\Top\\Rec\\d.dat", kWrite, Disposition::CreateNew);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(sfs::exists(root.Fs() / "Top" / "Rec" / "d.dat"));
}

// Two writers filling one folder. Each keeps its index of the folder without
// a stat of the folder per file, so the other process's new entries must
// reach it through what the processes share: a case variant that the other
// writer has just made, in any way, is found by the next write here at once
// (the folder's time stamps alone would not show a change made within their
// tick), and the write goes to that file instead of making a second one.
TEST(FsRaces, ANameAnotherWriterJustMadeIsFoundByTheNextWrite) {
  struct Way {
    const char* what;
    bool (*make)(const WString& path);
  };
  const Way ways[] = {
      {"an atomic write", [](const WString& path) { return WriteFileAtomic(path, "theirs", 6); }},
      {"a create", [](const WString& path) { return fstest::Put(path, "theirs"); }},
      {"a move into the folder",
       [](const WString& path) {
         return fstest::Put(u"\\Moved.dat", "theirs") && MoveFile(u"\\Moved.dat", path);
       }},
  };
  TempRoot root;
  ASSERT_TRUE(CreateDirectories(u"\\NAND Flash\\Rec"));
  const WString folder = u"\\NAND Flash\\Rec\\";
  int n = 0;
  for (const Way& way : ways) {
    for (int round = 0; round < 8; ++round, ++n) {
      SCOPED_TRACE(std::string(way.what) + ", round " + std::to_string(round));
      // This writer's own files first: its index of the folder is current.
      ASSERT_TRUE(WriteFileAtomic(folder + Utf8ToWide("own" + std::to_string(n) + ".dat"), "own", 3));
      const std::string theirs = "REC" + std::to_string(n) + ".DAT",
                        mine = "rec" + std::to_string(n) + ".dat";
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) ::_exit(way.make(folder + Utf8ToWide(theirs)) ? 0 : 1);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_TRUE(WriteFileAtomic(folder + Utf8ToWide(mine), "mine", 4));
      std::vector<std::string> named;
      for (auto& e : sfs::directory_iterator(root.Fs() / "NAND Flash" / "Rec"))
        if (EqualsIgnoreCase(Utf8ToWide(e.path().filename().string()), Utf8ToWide(mine)))
          named.push_back(e.path().filename().string());
      EXPECT_EQ(named, std::vector<std::string>{theirs});
      EXPECT_EQ(fstest::Get(folder + Utf8ToWide(theirs)), "mine");
    }
  }
}

}  // namespace
