// Screenshots of the main window: name from the local time, JPEG checked
// with an independent decoder, BMP exactly the frame.
#include "toolkit/image_bridge/screenshot.h"

#include <cstdlib>

#include "bridge_fixture.h"
#include "common/global_parameters.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"

namespace bridgetest {
namespace {

// The window needs no behaviour of its own, because the tests draw through its device context and
// only read pixels back. Every message therefore goes straight to the default handling.
plat::LRESULT PlainProc(plat::HWND h, uint32_t m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefWindowProc(h, m, w, l);
}

// Fixture with a visible window filled with a known pattern, registered as the screenshot source,
// and a virtual clock that fixes the file name. SetUp stands the clock at 2021-03-05 07:08:09, so
// a screenshot taken there is named 20210305070809.
class Screenshot : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // A function-local static runs its initializer once per process. The first test registers the
    // class, and later tests only check the remembered result.
    static const bool registered = [] {
      plat::WNDCLASS wc;
      wc.lpfnWndProc = &PlainProc;
      wc.lpszClassName = u"ScreenshotTest";
      return plat::RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // As the shell's main window: at (0, 0), ten pixels larger than the display.
    window_ = plat::CreateWindowEx(0, u"ScreenshotTest", u"", plat::WS_VISIBLE, 0, 0, g_nDISPLAY_WIDTH + 10,
                                   g_nDISPLAY_HEIGHT + 10, 0, 0, nullptr, nullptr);
    ASSERT_NE(window_, 0u);
    SetScreenshotWindow(window_);
    PaintPattern(0);
    clock_.SetLocalTime(plat::SystemTime{2021, 3, 5, 5, 7, 8, 9, 0});
    // The format switch is a global that outlives the test, so its value is kept here and put back
    // in TearDown.
    asBmp_ = g_bSAVE_SCREEN_SHOT_AS_BMP;
  }
  void TearDown() override {
    g_bSAVE_SCREEN_SHOT_AS_BMP = asBmp_;
    // The source is cleared before the window is destroyed, so no dead handle stays registered for
    // the next test.
    SetScreenshotWindow(0);
    plat::DestroyWindow(window_);
    BridgeTest::TearDown();
  }
  // Smooth colour fields with a few hard-edged blocks, shifted by `shift`.
  void PaintPattern(int shift) {
    plat::HDC dc = plat::GetDC(window_);
    for (int y = 0; y < g_nDISPLAY_HEIGHT; y += 16) {
      for (int x = 0; x < g_nDISPLAY_WIDTH; x += 16) {
        // Red follows x, green follows y and blue follows the diagonal. With shift 0 the tile at
        // (400, 240) is 127, 127, 80. A shift of 300 changes only blue, by 37 or 38 steps, which
        // is enough to tell two frames apart.
        plat::HBRUSH b = plat::CreateSolidBrush(
            plat::RGB(uint8_t(x * 255 / 800), uint8_t(y * 255 / 480), uint8_t((x + y + shift) / 8)));
        const plat::RECT r{x, y, x + 16, y + 16};
        plat::FillRect(dc, &r, b);
        plat::DeleteObject(b);
      }
    }
    plat::ReleaseDC(window_, dc);
  }
  // The display frame as a Bitmap.
  static Bitmap Frame() {
    Bitmap b;
    EXPECT_EQ(AllocateBitmap(&b, uint32_t(g_nDISPLAY_WIDTH), uint32_t(g_nDISPLAY_HEIGHT)), S_OK);
    for (uint32_t y = 0; y < b.height; ++y) {
      for (uint32_t x = 0; x < b.width; ++x) {
        // Pixels come from the display and not from the window, so the reference is what the
        // screen shows, independent of the screenshot code.
        const plat::COLORREF c = plat::GetDisplayPixel(int32_t(x), int32_t(y));
        uint8_t* p = b.Row(y) + 4 * x;
        // Stored as blue, green, red and opaque alpha. The BMP test compares whole buffers with a
        // decoded file, so both the channel order and the 255 matter.
        p[0] = plat::GetBValue(c), p[1] = plat::GetGValue(c), p[2] = plat::GetRValue(c), p[3] = 255;
      }
    }
    return b;
  }

  plat::VirtualClock clock_;
  // Declared after clock_ on purpose: members are destroyed in reverse order, so this scope ends
  // while the clock still exists.
  plat::ScopedClock useClock_{clock_};
  plat::HWND window_ = 0;
  bool asBmp_ = false;
};

TEST_F(Screenshot, JpegNamedAfterTheLocalTimeDecodesToTheFrame) {
  g_bSAVE_SCREEN_SHOT_AS_BMP = false;
  TakeScreenshot();
  const std::filesystem::path file = Host("NAND Flash/20210305070809.jpg");
  ASSERT_TRUE(std::filesystem::exists(file));
  // Independent decoder: djpeg from libjpeg-turbo-progs.
  const std::string ppm = file.string() + ".ppm";
  ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + ppm + "' '" + file.string() + "'").c_str()), 0);
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  // Exactly one whitespace byte separates maxval from the binary samples. Left unread, it would
  // shift every sample by one byte.
  in.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, g_nDISPLAY_WIDTH);
  ASSERT_EQ(h, g_nDISPLAY_HEIGHT);
  const Bitmap frame = Frame();
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char rgb[3];
      ASSERT_TRUE(in.read(reinterpret_cast<char*>(rgb), 3));
      const uint8_t* f = frame.Row(uint32_t(y)) + 4 * x;
      // The PPM holds red, green, blue and the frame holds blue, green, red, hence the crossed
      // indices 0 and 2. The bytes are promoted to int before subtracting, so a negative
      // difference survives until abs.
      sum += std::abs(rgb[0] - f[2]) + std::abs(rgb[1] - f[1]) + std::abs(rgb[2] - f[0]);
    }
  }
  // JPEG is lossy, so equality cannot be asked for. The summed error is divided by the number of
  // samples, three per pixel.
  EXPECT_LT(sum / (3.0 * w * h), 2.5) << "mean error per channel at quality 80";
}

TEST_F(Screenshot, BmpIsExactlyTheFrameAtTwentyFourBits) {
  g_bSAVE_SCREEN_SHOT_AS_BMP = true;
  TakeScreenshot();
  const std::filesystem::path file = Host("NAND Flash/20210305070809.bmp");
  const std::string bytes = ReadHost(file);
  // 54 is the 14-byte file header plus the 40-byte info header. A larger file has pixel data, and
  // the header read at offset 14 below stays inside the buffer.
  ASSERT_GT(bytes.size(), 54u);
  const plat::BITMAPINFOHEADER ih = ReadInfoHeader(reinterpret_cast<const uint8_t*>(bytes.data()) + 14);
  EXPECT_EQ(ih.biBitCount, 24);
  EXPECT_EQ(ih.biWidth, g_nDISPLAY_WIDTH);
  EXPECT_EQ(ih.biHeight, g_nDISPLAY_HEIGHT);
  Bitmap saved;
  ASSERT_EQ(DecodeFile(file, &saved), S_OK);
  EXPECT_EQ(saved.bgra, Frame().bgra);

  // Within the same second the next screenshot replaces the file.
  PaintPattern(300);
  TakeScreenshot();
  ASSERT_EQ(DecodeFile(file, &saved), S_OK);
  EXPECT_EQ(saved.bgra, Frame().bgra);
  // One directory entry means that the second screenshot reused the name and left no extra file
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("NAND Flash")), {}), 1);
}

// A clock whose local time has fields no calendar has (the platform's own
// clocks refuse to be set to such a time).
class GarbledClock final : public plat::Clock {
 public:
  explicit GarbledClock(plat::Clock& base) : base_(base) {}
  uint32_t TickCount() override { return base_.TickCount(); }
  void Sleep(uint32_t ms) override { base_.Sleep(ms); }
  // Year, month, day, hour, minute and second each print as five digits, so the digits alone take
  // 30 characters, where a real time takes 14. The zero in third place is the weekday, which is
  // not part of the name.
  plat::SystemTime LocalTime() override { return {65535, 65535, 0, 65535, 65535, 65535, 65535, 0}; }
  uint64_t Counter() override { return base_.Counter(); }
  uint64_t CounterFrequency() override { return base_.CounterFrequency(); }
  uint64_t MonotonicMs() override { return base_.MonotonicMs(); }
  void SleepUntil(uint64_t deadline) override { base_.SleepUntil(deadline); }
  uint64_t NowMicros() override { return base_.NowMicros(); }
  void SleepUntilMicros(uint64_t deadline) override { base_.SleepUntilMicros(deadline); }

 private:
  plat::Clock& base_;
};

TEST_F(Screenshot, NameFallsBackAndRootPathIsFollowed) {
  g_bSAVE_SCREEN_SHOT_AS_BMP = false;
  {
    // Fields too wide for the 30-character name: the fallback name.
    GarbledClock garbled(clock_);
    // The garbled clock rules only inside this block. After it the fixture's clock is in force
    // again, which the second half of the test relies on.
    plat::ScopedClock use(garbled);
    TakeScreenshot();
  }
  EXPECT_TRUE(std::filesystem::exists(Host("NAND Flash/screen_base.jpg")));

  char16_t saved[100];
  // The volume name is a global shared with the other tests, so it is copied here and restored
  // straight after the screenshot, before the check.
  plat::CopyBounded(saved, 100, plat::FieldView(g_wstrDL_VOLUME_NAME));
  plat::CopyBounded(g_wstrDL_VOLUME_NAME, 100, u"\\SD Memory\\");
  std::filesystem::create_directories(Host("SD Memory"));
  // The fields run year, month, weekday, day, so the 5 is the weekday and the 31 the day. That
  // gives 19991231235958.
  clock_.SetLocalTime(plat::SystemTime{1999, 12, 5, 31, 23, 59, 58, 0});
  TakeScreenshot();
  plat::CopyBounded(g_wstrDL_VOLUME_NAME, 100, plat::FieldView(saved));
  EXPECT_TRUE(std::filesystem::exists(Host("SD Memory/19991231235958.jpg")));
}

TEST_F(Screenshot, WithoutAWindowNothingIsWritten) {
  // Two ways to have no window: first the handle 0, then a handle that was valid until
  // DestroyWindow. Both must return without creating a file.
  SetScreenshotWindow(0);
  TakeScreenshot();
  plat::DestroyWindow(window_);
  SetScreenshotWindow(window_);  // a window that no longer exists
  TakeScreenshot();
  EXPECT_TRUE(std::filesystem::is_empty(Host("NAND Flash")));
}

}  // namespace
}  // namespace bridgetest
