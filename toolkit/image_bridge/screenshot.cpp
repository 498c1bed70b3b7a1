#include "toolkit/image_bridge/screenshot.h"

#include <atomic>

#include "common/global_parameters.h"
#include "common/paths.h"
#include "platform/kernel/clock.h"
#include "platform/text/format.h"
#include "toolkit/image_bridge/image.h"

namespace {

std::atomic<plat::HWND> g_screenshotWindow{0};

constexpr size_t kNameChars = 30;
constexpr size_t kPathChars = 260;

}  // namespace

void SetScreenshotWindow(plat::HWND window) {
  g_screenshotWindow.store(window);
}
plat::HWND GetScreenshotWindow() {
  return g_screenshotWindow.load();
}

void TakeScreenshot() {
  const plat::HWND window = g_screenshotWindow.load();
  if (window == 0) return;
  plat::HDC dc = plat::GetDC(window);
  if (!dc) return;
  // The content is captured before anything else, so the file shows the
  // display at the moment of the key press.
  CImage* image = CreateImageFromDc(dc, g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT);
  plat::ReleaseDC(window, dc);

  const plat::SystemTime t = plat::GetLocalTime();
  plat::WString name =
      plat::FormatString(u"%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  // Out-of-range fields that overflow the 30-character name count as a
  // formatting failure.
  if (name.empty() || name.size() >= kNameChars) name = u"screen_base";

  char16_t path[kPathChars];
  COMMON_GetRootPath(path, int32_t(kPathChars));
  plat::AppendBounded(path, kPathChars, name);
  if (g_bSAVE_SCREEN_SHOT_AS_BMP) {
    plat::AppendBounded(path, kPathChars, u".bmp");
    SaveImageAsBmp(image, path);
  } else {
    plat::AppendBounded(path, kPathChars, u".jpg");
    SaveImageAsJpeg(image, path);
  }
  DestroyImage(image);
  delete image;
}
