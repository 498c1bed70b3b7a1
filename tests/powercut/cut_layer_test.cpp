// The file layer's cuts themselves: a torn write leaves the bytes before the
// cut, and a cut with the page cache lost puts every file back as it was at
// its last flush, also after its handle was closed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/fs/fs.h"
#include "tests/support/temp_device_root.h"

namespace {

using namespace plat::fs;

std::string Content(plat::WStringView path) {
  std::string s;
  return ReadWholeFile(path, s) ? s : "<missing>";
}

// Runs body in a child process, which must end by a power cut.
template <typename Body>
void InChild(Body body) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 137);
}

void Write(File& f, const std::string& s) {
  f.Write(s.data(), uint32_t(s.size()), nullptr);
}

TEST(PowerCutLayer, TornWriteKeepsOnlyTheBytesBeforeTheCut) {
  ulmix_test::TempDeviceRoot root{"ulmix-cutlayer"};
  InChild([] {
    SetTornWriteHook([](uint64_t, plat::WStringView, uint64_t) { return uint64_t(4); });
    auto f = File::Open(u"\\a.bin", kWrite, Disposition::CreateAlways);
    if (f) f->Write("0123456789", 10, nullptr);
  });
  EXPECT_EQ(Content(u"\\a.bin"), "0123");
  // A new copy written atomically is torn in its temporary file; the old
  // file stands.
  ASSERT_TRUE(WriteFileAtomic(u"\\b.ini", "old", 3));
  InChild([] {
    SetTornWriteHook([](uint64_t, plat::WStringView, uint64_t) { return uint64_t(2); });
    WriteFileAtomic(u"\\b.ini", "new content", 11);
  });
  EXPECT_EQ(Content(u"\\b.ini"), "old");
}

TEST(PowerCutLayer, LostPageCacheRestoresEveryFileAsLastFlushed) {
  ulmix_test::TempDeviceRoot root{"ulmix-cutlayer"};
  ASSERT_TRUE(WriteFileAtomic(u"\\kept.bin", "base", 4));
  InChild([] {
    KeepFlushedShadows(true);
    {
      auto f = File::Open(u"\\kept.bin", kWrite, Disposition::OpenExisting);
      f->Seek(0, Origin::End);
      Write(*f, "+flushed");
      f->Flush();
      Write(*f, "+lost");  // closed, never flushed
    }
    {
      auto g = File::Open(u"\\new.bin", kWrite, Disposition::CreateNew);
      Write(*g, "unflushed");
    }
    {
      auto t = File::Open(u"\\kept.bin", kWrite, Disposition::OpenExisting);
      t->SetEnd();  // truncated to nothing, not flushed either
    }
    PowerCut();
  });
  EXPECT_EQ(Content(u"\\kept.bin"), "base+flushed");
  EXPECT_EQ(Content(u"\\new.bin"), "");  // the name was made, its data not flushed
}

}  // namespace
