// The presenter of the instrument's display (presenter.h).
#include "host/presenter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/gui/desktop_screen.h"
#include "platform/gui/instrument_display.h"
#include "platform/gui/instrument_keys.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/instrument_clock.h"

namespace host {
namespace {

// Processes that ended are looked for this often (their windows would hide
// the display); also the longest sleep.
constexpr uint32_t kPruneMs = 1000;
// A frame later than this after a key is not the key's.
constexpr double kKeyFrameWindowMs = 1000.0;

double NowMsPrecise() {
  return double(plat::QueryPerformanceCounter()) * 1000.0 / double(plat::QueryPerformanceFrequency());
}

}  // namespace

struct Presenter::Impl final : plat::DesktopScreen::Input {
  PresenterOptions options;
  std::unique_ptr<plat::InstrumentDisplayView> view;
  std::unique_ptr<plat::DesktopScreen> screen;
  FrameWriter writer{{}};
  uint32_t powerOnTick = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  // Scripted keys are pressed by a thread of their own that waits on the
  // instrument's clock as one of its threads: time cannot pass a key's
  // moment before it is pressed, at any speed.
  std::unique_ptr<plat::InstrumentClock> keyClock;
  std::thread keyThread;
  std::atomic<uint32_t> keyStopWord{0};
  const uint64_t keyStopId = plat::NewLocalWaitId();

  plat::WaitSite KeyStopSite() { return plat::WaitSite{&keyStopWord, keyStopId, "the next scripted key"}; }

  void PressScriptedKeys() {
    for (const ScriptedKey& k : options.keys) {
      const uint64_t at = keyClock->MicrosAtMs(k.ms);
      while (!stop && keyClock->NowMicros() < at) keyClock->WaitOn(KeyStopSite(), keyStopWord.load(), at, plat::kNoDeadline);
      if (stop) break;
      Press(k.vk, true, k.scan, k.name, true);
      Press(k.vk, false, k.scan, k.name, true);
    }
    keyClock->EndThread();
  }
  mutable std::mutex m;  // keys, summary
  std::vector<PressedKey> keys;
  std::vector<double> keyTimes;  // precise send time of keys[i]
  uint32_t changes = 0;
  std::vector<uint8_t> storage;

  uint32_t Ms() const { return plat::GetTickCount() - powerOnTick; }

  void Press(uint32_t vk, bool down, uint32_t scan, const std::string& name, bool scripted) {
    const double t = NowMsPrecise();
    const bool ok = view->PressKey(vk, down, scan);
    if (!down) return;
    std::lock_guard<std::mutex> lock(m);
    keys.push_back(PressedKey{Ms(), name, ok, -1, scripted});
    keyTimes.push_back(t);
  }

  // Desktop window input (its own thread).
  void Key(uint32_t vk, bool down, uint32_t scan) override {
    const plat::InstrumentKey* k = plat::InstrumentKeyOf(vk);
    Press(vk, down, scan, k ? k->name : "vk " + std::to_string(vk), false);
  }
  void Click(uint32_t message, plat::POINT p) override { view->Click(message, p); }
  void CloseRequested() override { view->RequestClose(); }

  void FrameSeen() {
    const double t = NowMsPrecise();
    std::lock_guard<std::mutex> lock(m);
    ++changes;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i].frameAfterMs < 0 && t - keyTimes[i] <= kKeyFrameWindowMs) keys[i].frameAfterMs = t - keyTimes[i];
  }

  void WriteFrame() {
    const plat::PixelBuffer frame = view->CopyFrame(storage);
    writer.Write(Ms(), frame);
  }

  void Run() {
    size_t nextKey = 0;
    uint32_t seen = view->Changes();
    uint32_t lastPrune = Ms();
    writer.Changed();  // the black screen of power-on
    while (!stop) {
      uint32_t now = Ms();
      while (!keyClock && nextKey < options.keys.size() && options.keys[nextKey].ms <= now) {
        const ScriptedKey& k = options.keys[nextKey++];
        Press(k.vk, true, k.scan, k.name, true);
        Press(k.vk, false, k.scan, k.name, true);
      }
      if (const auto due = writer.DueAt(); due && *due <= now) WriteFrame();
      if (now - lastPrune >= kPruneMs) {
        view->PruneEndedProcesses();
        lastPrune = now;
      }
      uint32_t wait = kPruneMs;
      if (!keyClock && nextKey < options.keys.size()) wait = std::min(wait, options.keys[nextKey].ms - now);
      if (const auto due = writer.DueAt()) wait = std::min(wait, *due > now ? *due - now : 0u);
      const uint32_t c = view->WaitForChange(seen, wait);
      if (c != seen && !stop) {
        seen = c;
        FrameSeen();
        writer.Changed();
        if (screen) screen->FrameChanged();
      }
    }
  }
};

std::unique_ptr<Presenter> Presenter::Start(const PresenterOptions& options, std::string* note, std::string* error) {
  std::unique_ptr<Presenter> p(new Presenter());
  p->impl_ = std::make_unique<Impl>();
  Impl& impl = *p->impl_;
  impl.options = options;
  impl.powerOnTick = plat::GetTickCount();
  impl.view = plat::InstrumentDisplayView::Open(options.deviceRoot);
  if (!impl.view) {
    if (error) *error = "the instrument has no display (" + (options.deviceRoot / "hw" / "display.bin").string() + ")";
    return nullptr;
  }
  if (options.desktopWindow) {
    plat::InstrumentDisplayView* view = impl.view.get();
    auto source = [view](std::vector<uint8_t>& bits, int32_t& stride) {
      const plat::PixelBuffer f = view->CopyFrame(bits);
      stride = f.stride;
      return true;
    };
    std::string why;
    impl.screen = plat::DesktopScreen::Open(impl.view->Width(), impl.view->Height(), "Ulmix instrument", source,
                                            &impl, &why);
    if (!impl.screen && note) *note = "no desktop window (" + why + "): running headless";
  }
  impl.writer = FrameWriter(options.framesFolder, options.frameIntervalMs);
  if (!impl.writer.Prepare(error)) return nullptr;
  if (!options.keys.empty()) {
    impl.keyClock = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Participant);
    if (impl.keyClock) {
      // In the account before it first waits, like any new instrument thread.
      const int reserved = impl.keyClock->ReserveThread();
      impl.keyThread = std::thread([&impl, reserved] {
        impl.keyClock->StartThread(reserved);
        impl.PressScriptedKeys();
      });
    }
  }
  impl.thread = std::thread([&impl] { impl.Run(); });
  return p;
}

Presenter::~Presenter() { Stop(); }

void Presenter::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stop = true;
  impl_->view->Interrupt();
  impl_->thread.join();
  if (impl_->keyThread.joinable()) {
    impl_->keyStopWord.fetch_add(1);
    impl_->keyClock->Wake(impl_->KeyStopSite());
    impl_->keyThread.join();
  }
  // The last frame at power-off, whatever the interval.
  if (impl_->view->Changes() != 0 && impl_->writer.DueAt()) impl_->WriteFrame();
  impl_->screen.reset();
}

PresenterSummary Presenter::Summary() const {
  PresenterSummary s;
  s.backend = impl_->screen ? "window" : "headless";
  std::lock_guard<std::mutex> lock(impl_->m);
  s.frames = impl_->writer.Written();
  s.keys = impl_->keys;
  s.framesFolder = impl_->writer.Folder();
  s.changes = impl_->changes;
  return s;
}

std::string Presenter::ReportText(const PresenterSummary& s) {
  std::string out = "Display (" + s.backend + "): " + std::to_string(s.changes) + " changes, " +
                    std::to_string(s.frames.size()) + " screens shown\n";
  for (const WrittenFrame& f : s.frames)
    out += "  +" + std::to_string(f.ms) + " ms" + (f.file.empty() ? "" : "  " + f.file.filename().string()) + "\n";
  out += "Keys pressed: " + std::to_string(s.keys.size()) + "\n";
  for (const PressedKey& k : s.keys) {
    out += "  +" + std::to_string(k.ms) + " ms " + k.name + (k.scripted ? " (script)" : "");
    if (!k.delivered) {
      out += ": no window took it\n";
      continue;
    }
    if (k.frameAfterMs >= 0) {
      char buf[48];
      std::snprintf(buf, sizeof buf, ": frame after %.1f ms", k.frameAfterMs);
      out += buf;
    }
    out += "\n";
  }
  return out;
}

}  // namespace host
