// The SDL2 backend of a process's own display: the frame in a desktop window
// (desktop_screen.h), keys to the focus window, left clicks to the window
// under the pointer, closing the desktop window closes the focus window.
#include "platform/gui/display/backends.h"
#include "platform/gui/display/desktop_screen.h"
#include "platform/gui/drawing/gdi_internal.h"
#include "platform/gui/windows/window.h"

namespace plat {
namespace {

class SdlBackend final : public DisplayBackend, private DesktopScreen::Input {
 public:
  bool Start(int32_t width, int32_t height) {
    auto source = [width, height](std::vector<uint8_t>& bits, int32_t& stride) {
      std::lock_guard<FrameMutex> lock(DisplayFrameMutex());
      PixelBuffer* frame = DisplayFrameUnlocked();
      if (!frame || frame->width != width || frame->height != height) return false;
      stride = frame->stride;
      bits.assign(frame->bits, frame->bits + size_t(stride) * size_t(height));
      return true;
    };
    screen_ = DesktopScreen::Open(width, height, "Ulmix instrument", source, this, nullptr);
    return screen_ != nullptr;
  }
  const char* Name() const override { return "sdl"; }
  void FrameChanged() override { screen_->FrameChanged(); }

 private:
  void Key(uint32_t vk, bool down, uint32_t scan) override { PostKeyEvent(vk, down, scan); }
  void Click(uint32_t message, POINT p) override { PostPointerEvent(message, p); }
  void CloseRequested() override {
    if (HWND focus = GetFocus()) PostMessage(focus, WM_CLOSE, 0, 0);
  }
  std::unique_ptr<DesktopScreen> screen_;
};

}  // namespace

std::unique_ptr<DisplayBackend> CreateSdlBackend(int32_t width, int32_t height) {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->Start(width, height)) return nullptr;
  return backend;
}

}  // namespace plat
