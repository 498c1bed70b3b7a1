// ulmix run --record: the GIF read back by Pillow (Debian's python3-pil):
// paced in instrument time, only changed regions stored, and what a viewer
// shows at the end is the display's last frame.
#include "tests/e2e/boot_fixture.h"

namespace {

class RecordTest : public BootTest {};

TEST_F(RecordTest, TheRecordingIsPacedInInstrumentTimeAndEndsOnTheLastFrame) {
  std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc)
      << "\\Windows\\FirmwareMain.exe\r\n";
  const std::filesystem::path gif = root_ / "boot.gif", frames = root_ / "frames-out";
  const Run r = Ulmix("run --speed max --keys 4000:F1 --timeout 30 --root " + root_.string() + " --frames " +
                      frames.string() + " --record " + gif.string());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("Recording: "), std::string::npos) << r.out;
  std::filesystem::path last;
  for (const auto& e : std::filesystem::directory_iterator(frames))
    if (last.empty() || e.path().filename() > last.filename()) last = e.path();
  ASSERT_FALSE(last.empty());
  const int lastMs = std::stoi(last.stem().string());
  // Prints: images, total ms, how many images are smaller than the screen,
  // and whether the picture at the end is the last PNG frame.
  const std::string script =
      "import sys\nfrom PIL import Image, ImageSequence\n"
      "im = Image.open(sys.argv[1]); t = 0; small = 0; n = 0\n"
      "for f in ImageSequence.Iterator(im):\n"
      "  n += 1; t += f.info.get('duration', 0); box = f.tile[0][1] if f.tile else (0, 0) + im.size\n"
      "  small += (box[2] - box[0]) * (box[3] - box[1]) < im.size[0] * im.size[1]\n"
      "  end = f.convert('RGB').tobytes()\n"
      "png = Image.open(sys.argv[2]).convert('RGB').tobytes()\n"
      "print(n, t, small, end == png)\n";
  std::ofstream(root_ / "read_gif.py") << script;
  FILE* p = ::popen(("/usr/bin/python3 " + (root_ / "read_gif.py").string() + " " + gif.string() + " " +
                     last.string() + " 2>&1")
                        .c_str(),
                    "r");
  ASSERT_NE(p, nullptr);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  ::pclose(p);
  std::istringstream read(std::string(buf, n));
  int images = 0, totalMs = 0, small = 0;
  std::string sameEnd;
  read >> images >> totalMs >> small >> sameEnd;
  ASSERT_GT(images, 3) << buf;
  // Each image shows until the next one came, the last one 3 s more.
  EXPECT_NEAR(totalMs, lastMs + 3000, 20) << buf;
  EXPECT_GT(small, 0) << "only changed regions are stored\n" << buf;
  EXPECT_EQ(sameEnd, "True") << buf;
  EXPECT_LT(std::filesystem::file_size(gif), 200u * 1024) << "small enough for a README";
}

}  // namespace
