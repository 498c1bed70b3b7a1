// The SDL2 desktop window (desktop_screen.h).
#include "platform/gui/display/desktop_screen.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/gui/windows/keys.h"
#include "platform/gui/windows/messages.h"

namespace plat {
namespace {

struct KeyMapping {
  SDL_Keycode sdl;
  uint32_t vk;
  uint32_t scan;  // PC set-1 scan code, as the instrument's keyboard reports it
};

// The PC keyboard layout of the instrument's keys (docs/keyboard.md).
const KeyMapping kKeyMappings[] = {
    {SDLK_F1, 0x70, 0x3B},
    {SDLK_F2, 0x71, 0x3C},
    {SDLK_F3, 0x72, 0x3D},
    {SDLK_F4, 0x73, 0x3E},
    {SDLK_F5, 0x74, 0x3F},
    {SDLK_F6, 0x75, 0x40},
    {SDLK_F7, 0x76, 0x41},
    {SDLK_F8, 0x77, 0x42},
    {SDLK_F9, 0x78, 0x43},
    {SDLK_F10, 0x79, 0x44},
    {SDLK_F11, 0x7A, 0x57},
    {SDLK_F12, 0x7B, 0x58},
    {SDLK_F15, VK_F15, 0x66},
    {SDLK_PAGEUP, VK_F15, 0x66},
    {SDLK_F16, VK_F16, 0x67},
    {SDLK_PAGEDOWN, VK_F16, 0x67},
    {SDLK_F20, VK_F20, 0x6B},
    {SDLK_END, VK_F20, 0x6B},
    {SDLK_SPACE, VK_SPACE, 0x39},
    {SDLK_RETURN, VK_RETURN, 0x1C},
    {SDLK_KP_ENTER, VK_RETURN, 0x1C},
    {SDLK_ESCAPE, VK_ESCAPE, 0x01},
    {SDLK_BACKSPACE, VK_BACK, 0x0E},
    {SDLK_TAB, VK_TAB, 0x0F},
    {SDLK_LEFT, VK_LEFT, 0x4B},
    {SDLK_RIGHT, VK_RIGHT, 0x4D},
    {SDLK_UP, VK_UP, 0x48},
    {SDLK_DOWN, VK_DOWN, 0x50},
    {SDLK_LALT, VK_MENU, 0x38},
    {SDLK_RALT, VK_MENU, 0x38},
    {SDLK_0, 0x30, 0x0B},
    {SDLK_1, 0x31, 0x02},
    {SDLK_2, 0x32, 0x03},
    {SDLK_3, 0x33, 0x04},
    {SDLK_4, 0x34, 0x05},
    {SDLK_5, 0x35, 0x06},
    {SDLK_6, 0x36, 0x07},
    {SDLK_7, 0x37, 0x08},
    {SDLK_8, 0x38, 0x09},
    {SDLK_9, 0x39, 0x0A},
    {SDLK_KP_0, 0x60, 0x52},
    {SDLK_KP_1, 0x61, 0x4F},
    {SDLK_KP_2, 0x62, 0x50},
    {SDLK_KP_3, 0x63, 0x51},
    {SDLK_KP_4, 0x64, 0x4B},
    {SDLK_KP_5, 0x65, 0x4C},
    {SDLK_KP_6, 0x66, 0x4D},
    {SDLK_KP_7, 0x67, 0x47},
    {SDLK_KP_8, 0x68, 0x48},
    {SDLK_KP_9, 0x69, 0x49},
    {SDLK_KP_PERIOD, VK_DECIMAL, 0x53},
};

const KeyMapping* FindKey(SDL_Keycode k) {
  for (const KeyMapping& m : kKeyMappings) {
    if (m.sdl == k) return &m;
  }
  return nullptr;
}

// SDL and the desktop libraries it links (X11, Wayland, the sound servers:
// some fifty) are loaded when a window is first opened, not at every start
// of every program that could open one: mapping and relocating them cost
// each start of the shell and the firmware some 6 ms, and most starts (the
// console, the headless display, the tools) never open a window.
#define ULMIX_SDL_FUNCTIONS(X) \
  X(SDL_SetHint)               \
  X(SDL_InitSubSystem)         \
  X(SDL_QuitSubSystem)         \
  X(SDL_GetError)              \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_RegisterEvents)        \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_CreateWindow)          \
  X(SDL_CreateRenderer)        \
  X(SDL_CreateTexture)         \
  X(SDL_DestroyTexture)        \
  X(SDL_DestroyRenderer)       \
  X(SDL_DestroyWindow)         \
  X(SDL_SetTextureScaleMode)   \
  X(SDL_RenderSetLogicalSize)  \
  X(SDL_GetWindowSize)         \
  X(SDL_WaitEvent)             \
  X(SDL_PollEvent)             \
  X(SDL_PushEvent)             \
  X(SDL_UpdateTexture)         \
  X(SDL_RenderClear)           \
  X(SDL_RenderCopy)            \
  X(SDL_RenderPresent)

struct SdlApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name, not an expression
#define ULMIX_SDL_POINTER(name) decltype(&::name) name = nullptr;
  ULMIX_SDL_FUNCTIONS(ULMIX_SDL_POINTER)
#undef ULMIX_SDL_POINTER
};

constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";

// The functions, or nullptr with the reason in *error. Loaded once; never
// unloaded (the desktop libraries keep state for the life of the process).
const SdlApi* LoadSdl(std::string* error) {
  struct Loaded {
    SdlApi api;
    std::string error;
  };
  static const Loaded loaded = [] {
    Loaded l;
    void* lib = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      l.error = std::string("SDL: ") + (why ? why : kSdlLibrary);
      return l;
    }
#define ULMIX_SDL_RESOLVE(name)                                          \
  l.api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  if (l.api.name == nullptr && l.error.empty())                          \
    l.error = std::string("SDL: ") + kSdlLibrary + " has no " #name;
    ULMIX_SDL_FUNCTIONS(ULMIX_SDL_RESOLVE)
#undef ULMIX_SDL_RESOLVE
    return l;
  }();
  if (!loaded.error.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace

struct DesktopScreen::Impl {
  int32_t width = 0, height = 0;
  std::string title;
  FrameSource source;
  Input* input = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> dirty{false};
  std::atomic<uint64_t> presented{0};
  std::atomic<int32_t> windowW{0}, windowH{0};
  uint32_t wakeEvent = 0;
  const SdlApi* sdl = nullptr;

  void Wake() {
    SDL_Event e{};
    e.type = wakeEvent;
    sdl->SDL_PushEvent(&e);
  }

  void Run(std::promise<std::string>& started) {
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A plain software window: the frame is small, and a GL driver would
    // bring threads of its own that the race checker cannot see into.
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl->SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Only the desktops the environment names: no probing of others (whose
    // libraries complain on stderr) and no fallback to drivers that show
    // nothing.
    std::string drivers;
    if (const char* x = std::getenv("DISPLAY"); x && *x) drivers = "x11";
    if (const char* wl = std::getenv("WAYLAND_DISPLAY"); wl && *wl)
      drivers += drivers.empty() ? "wayland" : ",wayland";
    if (!drivers.empty()) sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      started.set_value(std::string("SDL: ") + sdl->SDL_GetError());
      return;
    }
    // SDL falls back to drivers that show nothing (offscreen, dummy) when
    // the desktop cannot be reached: that is no window for a user.
    const std::string driver = sdl->SDL_GetCurrentVideoDriver() ? sdl->SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland") {
      sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
      started.set_value("SDL: the desktop cannot be reached (video driver \"" + driver + "\")");
      return;
    }
    wakeEvent = sdl->SDL_RegisterEvents(1);
    // Scale to the desktop: the largest whole or half step that fits 90 %;
    // below 1 the exact fit, drawn with a smooth filter.
    float scale = 1.0f;
    SDL_DisplayMode mode;
    if (sdl->SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      const float fit = std::min(mode.w * 0.9f / float(width), mode.h * 0.9f / float(height));
      scale = fit >= 1.0f ? float(int(fit * 2)) / 2.0f : fit;
    }
    SDL_Window* window =
        sdl->SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              int(float(width) * scale), int(float(height) * scale), SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? sdl->SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer ? sdl->SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR24,
                                                             SDL_TEXTUREACCESS_STREAMING, width, height)
                                    : nullptr;
    if (!texture) {
      const std::string why = std::string("SDL: ") + sdl->SDL_GetError();
      if (renderer) sdl->SDL_DestroyRenderer(renderer);
      if (window) sdl->SDL_DestroyWindow(window);
      sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
      started.set_value(why);
      return;
    }
    sdl->SDL_SetTextureScaleMode(texture, scale < 1.0f ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // Logical size: SDL letterboxes and reports pointer positions in
    // display pixels.
    sdl->SDL_RenderSetLogicalSize(renderer, width, height);
    int ww = 0, wh = 0;
    sdl->SDL_GetWindowSize(window, &ww, &wh);
    windowW = ww;
    windowH = wh;
    started.set_value("");
    dirty = true;
    std::vector<uint8_t> copy;
    while (!stop) {
      if (!dirty) {
        SDL_Event e;
        if (sdl->SDL_WaitEvent(&e)) {
          do {
            Handle(e);
          } while (sdl->SDL_PollEvent(&e));
        }
      }
      if (dirty.exchange(false)) {
        int32_t stride = 0;
        if (!source(copy, stride)) continue;
        sdl->SDL_UpdateTexture(texture, nullptr, copy.data(), stride);
        sdl->SDL_RenderClear(renderer);
        sdl->SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        sdl->SDL_RenderPresent(renderer);
        presented.fetch_add(1);
      }
    }
    sdl->SDL_DestroyTexture(texture);
    sdl->SDL_DestroyRenderer(renderer);
    sdl->SDL_DestroyWindow(window);
    // The video subsystem stays initialised for the life of the process:
    // quitting it unloads the desktop libraries SDL opened, whose
    // allocations then look leaked, and a later window re-opens at once.
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (const KeyMapping* m = FindKey(e.key.keysym.sym))
          input->Key(m->vk, e.type == SDL_KEYDOWN, m->scan);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.x >= 0 && e.button.y >= 0 && e.button.x < width &&
            e.button.y < height) {
          input->Click(e.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                       POINT{e.button.x, e.button.y});
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          dirty = true;
        break;
      case SDL_QUIT:
        input->CloseRequested();
        break;
      default:
        break;
    }
  }
};

std::unique_ptr<DesktopScreen> DesktopScreen::Open(int32_t width, int32_t height, const std::string& title,
                                                   FrameSource source, Input* input, std::string* error) {
  std::unique_ptr<DesktopScreen> screen(new DesktopScreen());
  screen->impl_ = std::make_unique<Impl>();
  Impl& impl = *screen->impl_;
  impl.width = width;
  impl.height = height;
  impl.title = title;
  impl.source = std::move(source);
  impl.input = input;
  impl.sdl = LoadSdl(error);
  if (impl.sdl == nullptr) return nullptr;
  std::promise<std::string> started;
  auto result = started.get_future();
  impl.thread = std::thread([&impl, &started] { impl.Run(started); });
  const std::string why = result.get();
  if (!why.empty()) {
    impl.thread.join();
    if (error) *error = why;
    return nullptr;
  }
  return screen;
}

DesktopScreen::~DesktopScreen() {
  if (!impl_) return;
  impl_->stop = true;
  impl_->Wake();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void DesktopScreen::FrameChanged() {
  if (!impl_->dirty.exchange(true)) impl_->Wake();
}

uint64_t DesktopScreen::Presented() const {
  return impl_->presented.load();
}
int32_t DesktopScreen::WindowWidth() const {
  return impl_->windowW.load();
}
int32_t DesktopScreen::WindowHeight() const {
  return impl_->windowH.load();
}

}  // namespace plat
