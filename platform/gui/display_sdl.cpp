// The SDL2 backend: the instrument's screen in a desktop window, scaled to
// fit, with the instrument's keys on a PC keyboard (docs/keyboard.md) and
// left clicks delivered to the window under the pointer. SDL runs on a
// thread of its own, which owns the SDL window, renders the frame when it
// changed and turns SDL events into posted window messages.
#include <SDL.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/gui/display_backends.h"
#include "platform/gui/gdi_internal.h"
#include "platform/gui/keys.h"
#include "platform/gui/window.h"

namespace plat {
namespace {

struct KeyMapping {
  SDL_Keycode sdl;
  uint32_t vk;
  uint32_t scan;  // PC set-1 scan code, as the instrument's keyboard reports it
};

// The PC keyboard layout of the instrument's keys (docs/keyboard.md).
const KeyMapping kKeys[] = {
    {SDLK_F1, 0x70, 0x3B},     {SDLK_F2, 0x71, 0x3C},      {SDLK_F3, 0x72, 0x3D},
    {SDLK_F4, 0x73, 0x3E},     {SDLK_F5, 0x74, 0x3F},      {SDLK_F6, 0x75, 0x40},
    {SDLK_F7, 0x76, 0x41},     {SDLK_F8, 0x77, 0x42},      {SDLK_F9, 0x78, 0x43},
    {SDLK_F10, 0x79, 0x44},    {SDLK_F11, 0x7A, 0x57},     {SDLK_F12, 0x7B, 0x58},
    {SDLK_F15, VK_F15, 0x66},  {SDLK_PAGEUP, VK_F15, 0x66},
    {SDLK_F16, VK_F16, 0x67},  {SDLK_PAGEDOWN, VK_F16, 0x67},
    {SDLK_F20, VK_F20, 0x6B},  {SDLK_END, VK_F20, 0x6B},
    {SDLK_SPACE, VK_SPACE, 0x39},   {SDLK_RETURN, VK_RETURN, 0x1C},
    {SDLK_KP_ENTER, VK_RETURN, 0x1C}, {SDLK_ESCAPE, VK_ESCAPE, 0x01},
    {SDLK_BACKSPACE, VK_BACK, 0x0E},  {SDLK_TAB, VK_TAB, 0x0F},
    {SDLK_LEFT, VK_LEFT, 0x4B},  {SDLK_RIGHT, VK_RIGHT, 0x4D},
    {SDLK_UP, VK_UP, 0x48},      {SDLK_DOWN, VK_DOWN, 0x50},
    {SDLK_LALT, VK_MENU, 0x38},  {SDLK_RALT, VK_MENU, 0x38},
    {SDLK_0, 0x30, 0x0B}, {SDLK_1, 0x31, 0x02}, {SDLK_2, 0x32, 0x03}, {SDLK_3, 0x33, 0x04},
    {SDLK_4, 0x34, 0x05}, {SDLK_5, 0x35, 0x06}, {SDLK_6, 0x36, 0x07}, {SDLK_7, 0x37, 0x08},
    {SDLK_8, 0x38, 0x09}, {SDLK_9, 0x39, 0x0A},
    {SDLK_KP_0, 0x60, 0x52}, {SDLK_KP_1, 0x61, 0x4F}, {SDLK_KP_2, 0x62, 0x50},
    {SDLK_KP_3, 0x63, 0x51}, {SDLK_KP_4, 0x64, 0x4B}, {SDLK_KP_5, 0x65, 0x4C},
    {SDLK_KP_6, 0x66, 0x4D}, {SDLK_KP_7, 0x67, 0x47}, {SDLK_KP_8, 0x68, 0x48},
    {SDLK_KP_9, 0x69, 0x49}, {SDLK_KP_PERIOD, VK_DECIMAL, 0x53},
};

const KeyMapping* FindKey(SDL_Keycode k) {
  for (const KeyMapping& m : kKeys) {
    if (m.sdl == k) return &m;
  }
  return nullptr;
}

class SdlBackend final : public DisplayBackend {
 public:
  SdlBackend(int32_t width, int32_t height) : width_(width), height_(height) {}
  ~SdlBackend() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const char* Name() const override { return "sdl"; }
  void FrameChanged() override { dirty_ = true; }

  bool Start() {
    std::promise<bool> started;
    auto result = started.get_future();
    thread_ = std::thread([this, &started] { Run(started); });
    return result.get();
  }

 private:
  void Run(std::promise<bool>& started) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      started.set_value(false);
      return;
    }
    // Scale to the desktop: the largest whole or half step that fits 90 %.
    float scale = 1.0f;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      const float fit = std::min(mode.w * 0.9f / width_, mode.h * 0.9f / height_);
      scale = fit >= 1.0f ? float(int(fit * 2)) / 2.0f : fit;
    }
    SDL_Window* window = SDL_CreateWindow("Ulmix instrument", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, int(width_ * scale),
                                          int(height_ * scale), SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                                     width_, height_)
                 : nullptr;
    if (!texture) {
      if (renderer) SDL_DestroyRenderer(renderer);
      if (window) SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      started.set_value(false);
      return;
    }
    // Logical size: SDL letterboxes and reports pointer positions in
    // display pixels.
    SDL_RenderSetLogicalSize(renderer, width_, height_);
    started.set_value(true);
    dirty_ = true;
    std::vector<uint8_t> copy;
    while (!stop_) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 10)) {
        do {
          Handle(e);
        } while (SDL_PollEvent(&e));
      }
      if (dirty_.exchange(false)) {
        int32_t stride = 0;
        {
          std::lock_guard<std::mutex> lock(DisplayFrameMutex());
          PixelBuffer* frame = DisplayFrameUnlocked();
          if (!frame || frame->width != width_ || frame->height != height_) continue;
          stride = frame->stride;
          copy.assign(frame->bits, frame->bits + size_t(stride) * size_t(height_));
        }
        SDL_UpdateTexture(texture, nullptr, copy.data(), stride);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
      }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // The video subsystem stays initialised for the life of the process:
    // quitting it unloads the desktop libraries SDL opened, whose
    // allocations then look leaked, and a later display re-opens at once.
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (const KeyMapping* m = FindKey(e.key.keysym.sym)) {
          PostKeyEvent(m->vk, e.type == SDL_KEYDOWN, m->scan);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
          PostPointerEvent(e.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                           POINT{e.button.x, e.button.y});
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          dirty_ = true;
        }
        break;
      case SDL_QUIT:
        // Closing the desktop window closes the instrument's main window.
        if (HWND focus = GetFocus()) PostMessage(focus, WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }

  int32_t width_, height_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dirty_{false};
};

}  // namespace

std::unique_ptr<DisplayBackend> CreateSdlBackend(int32_t width, int32_t height) {
  auto backend = std::make_unique<SdlBackend>(width, height);
  if (!backend->Start()) return nullptr;
  return backend;
}

}  // namespace plat
