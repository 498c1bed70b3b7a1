// Frames recorded by the power switch: named by instrument milliseconds, at
// most one per interval, an unchanged picture not written twice, and only
// frame files of an earlier run removed from the folder.
#include "host/frame_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_device_root.h"

namespace {

class FrameWriterTest : public ::testing::Test {
 protected:
  // A 4 x 2 frame of one grey level.
  plat::PixelBuffer Frame(uint8_t level) {
    pixels_.assign(size_t(plat::Stride24(4)) * 2, level);
    return plat::PixelBuffer{pixels_.data(), 4, 2, plat::Stride24(4), false};
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  ulmix_test::TempFolder folder_{"ulmix-frames"};
  std::filesystem::path dir_ = folder_.Path();  // a test may point it at a subfolder
  std::vector<uint8_t> pixels_;
};

TEST_F(FrameWriterTest, ChangesAreWrittenAtMostOncePerIntervalNamedByTheirTime) {
  host::FrameWriter w(dir_ / "frames", 200);
  ASSERT_TRUE(w.Prepare(nullptr));
  EXPECT_FALSE(w.DueAt());  // nothing changed yet
  w.Changed();
  EXPECT_EQ(w.DueAt(), 0u);  // the first change at once
  ASSERT_TRUE(w.Write(40, Frame(1)));
  w.Changed();
  w.Changed();  // several changes within the interval make one frame
  EXPECT_EQ(w.DueAt(), 240u);
  ASSERT_TRUE(w.Write(240, Frame(2)));
  w.Changed();
  ASSERT_TRUE(w.Write(1000, Frame(2)));  // the same picture again: no file
  w.Changed();
  ASSERT_TRUE(w.Write(1234567, Frame(3)));
  EXPECT_FALSE(w.DueAt());
  ASSERT_EQ(w.Written().size(), 3u);
  EXPECT_EQ(w.Written()[1].ms, 240u);
  EXPECT_EQ(w.Written()[1].file, dir_ / "frames" / "000240.png");
  dir_ /= "frames";
  EXPECT_EQ(Files(), (std::vector<std::string>{"000040.png", "000240.png", "1234567.png"}));
}

// With a settle time a change is written once the display has been still
// that long: not halfway through a repaint, yet not never on a display that
// keeps changing.
TEST_F(FrameWriterTest, AChangeIsWrittenOnceTheDisplayIsStill) {
  host::FrameWriter w({}, 200, 5);
  w.Changed(100);
  EXPECT_EQ(w.DueAt(), 105u);
  w.Changed(103);  // still painting
  EXPECT_EQ(w.DueAt(), 108u);
  ASSERT_TRUE(w.Write(108, Frame(1)));
  w.Changed(150);
  EXPECT_EQ(w.DueAt(), 308u) << "the interval still holds";
  for (uint32_t t = 150; t < 600; t += 2) w.Changed(t);
  EXPECT_EQ(w.DueAt(), 350u) << "a display that never rests: an interval after the change began";
}

TEST_F(FrameWriterTest, AnEarlierRunsFramesGoButOtherFilesStay) {
  for (const char* name : {"000100.png", "12.png", "notes.txt", "shot.png", "0a1.png"})
    std::ofstream(dir_ / name) << "x";
  host::FrameWriter w(dir_, 200);
  ASSERT_TRUE(w.Prepare(nullptr));
  EXPECT_EQ(Files(), (std::vector<std::string>{"0a1.png", "notes.txt", "shot.png"}));
  // A folder that cannot be made is an error, not a silent loss of frames.
  std::ofstream(dir_ / "file") << "x";
  host::FrameWriter bad(dir_ / "file" / "frames", 200);
  std::string error;
  EXPECT_FALSE(bad.Prepare(&error));
  EXPECT_NE(error.find("file/frames"), std::string::npos);
}

TEST_F(FrameWriterTest, WithoutAFolderOnlyTheTimesAreKept) {
  host::FrameWriter w({}, 200);
  ASSERT_TRUE(w.Prepare(nullptr));
  w.Changed();
  ASSERT_TRUE(w.Write(5, Frame(7)));
  ASSERT_EQ(w.Written().size(), 1u);
  EXPECT_TRUE(w.Written()[0].file.empty());
  EXPECT_TRUE(Files().empty());
}

}  // namespace
