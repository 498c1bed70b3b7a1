// The presenter of the instrument's display (presenter.h).
#include "host/presenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/gui/display/desktop_screen.h"
#include "platform/gui/display/display.h"
#include "platform/gui/display/instrument_display.h"
#include "platform/gui/display/instrument_keys.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/instrument_clock.h"
#include "platform/kernel/trace.h"
#include "platform/text/text.h"

namespace host {
namespace {

// Processes that ended are looked for this often (their windows would hide
// the display); also the longest sleep.
constexpr uint32_t kPruneMs = 1000;
// A frame is taken once the display has been still this long: not in the
// middle of a repaint.
constexpr uint32_t kFrameSettleMs = 1;
// A frame later than this after a key is not the key's.
constexpr double kKeyFrameWindowMs = 1000.0;

// Latency is the user's: wall time, not instrument time (which stands
// still while the host works).
double NowMsPrecise() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct Presenter::Impl final : plat::DesktopScreen::Input {
  PresenterOptions options;
  std::unique_ptr<plat::InstrumentDisplayView> view;
  std::unique_ptr<plat::DesktopScreen> screen;
  FrameWriter writer{{}};
  uint32_t powerOnTick = 0;
  // The presenter's thread takes part in the instrument clock's account, so
  // that instrument time waits for it and jumps to its deadlines (a key at
  // 2500 ms is pressed at 2500 ms, at any speed); without an instrument
  // clock it sleeps on host time.
  std::unique_ptr<plat::InstrumentClock> clock;
  int reserved = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  mutable std::mutex m;  // keys, summary
  std::vector<PressedKey> keys;
  std::vector<double> keyTimes;  // precise send time of keys[i]
  uint32_t changes = 0;
  std::vector<uint8_t> storage;
  std::string backend = "headless";
  std::vector<PresenterSummary::Screen> screensNoted;
  std::string statusText;
  // The frames' PNGs, made by a host thread of their own: the presenter's
  // thread holds instrument time while it runs, and encoding a frame took
  // longer than most of what the instrument does between two frames.
  struct PngJob {
    std::filesystem::path file;
    std::vector<uint8_t> bits;
    plat::PixelBuffer layout;
  };
  std::mutex jobsMutex;
  std::condition_variable jobsChanged;
  std::deque<PngJob> jobs;
  bool jobsEnd = false;
  // Frames whose PNG could not be written (a full disk): not in the summary.
  std::set<std::filesystem::path> failedFrames;
  std::thread encoder;

  void Encode() {
    for (;;) {
      PngJob job;
      {
        std::unique_lock<std::mutex> lock(jobsMutex);
        jobsChanged.wait(lock, [this] { return jobsEnd || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job.layout.bits = job.bits.data();
      if (!plat::WritePixelsPng(job.layout, job.file.string())) {
        std::error_code ec;
        std::filesystem::remove(job.file, ec);  // no half-written frame left
        std::lock_guard<std::mutex> lock(jobsMutex);
        failedFrames.insert(job.file);
      }
    }
  }
  ~Impl() override { FinishEncoding(); }
  // Every frame handed over is in its file once this returns.
  void FinishEncoding() {
    if (!encoder.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(jobsMutex);
      jobsEnd = true;
    }
    jobsChanged.notify_all();
    encoder.join();
  }
  uint32_t statusMs = 0;

  uint32_t Ms() const { return plat::GetTickCount() - powerOnTick; }

  // Host milliseconds to sleep for instrument milliseconds ahead: scaled by
  // the speed, and short steps when time runs as fast as possible.
  uint32_t HostWait(uint32_t instrumentMs) const {
    if (options.speed <= 0) return std::min<uint32_t>(instrumentMs, 5);
    return uint32_t(double(instrumentMs) / options.speed + 0.999);
  }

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
      if (keys[i].frameAfterMs < 0 && t - keyTimes[i] <= kKeyFrameWindowMs)
        keys[i].frameAfterMs = t - keyTimes[i];
  }

  void WriteFrame() {
    const plat::PixelBuffer frame = view->CopyFrame(storage);
    writer.Write(Ms(), frame);
  }

  // Waits for a change or untilMs of instrument time; with the instrument
  // clock only a real deadline (a key, a frame due) is one: otherwise the
  // thread waits with none, as the rest of the instrument may.
  uint32_t Wait(uint32_t seen, uint32_t untilMs, bool deadlinePending) {
    if (!clock || reserved < 0) return view->WaitForChange(seen, HostWait(untilMs));
    const uint64_t deadline =
        deadlinePending ? clock->MicrosAtMs(clock->MonotonicMs() + untilMs) : plat::kNoDeadline;
    return view->WaitForChangeOn(*clock, seen, deadline);
  }

  void Run() {
    size_t nextKey = 0;
    uint32_t seen = view->Changes();
    uint32_t lastPrune = Ms();
    writer.Changed();  // the black screen of power-on
    while (!stop) {
      uint32_t now = Ms();
      while (nextKey < options.keys.size() && options.keys[nextKey].ms <= now) {
        const ScriptedKey& k = options.keys[nextKey++];
        Press(k.vk, true, k.scan, k.name, true);
        Press(k.vk, false, k.scan, k.name, true);
      }
      if (const auto due = writer.DueAt(); due && *due <= now) WriteFrame();
      if (now - lastPrune >= kPruneMs) {
        view->PruneEndedProcesses();
        lastPrune = now;
      }
      // The next deadline is in instrument time; the wait is in host time.
      uint32_t until = kPruneMs;
      if (nextKey < options.keys.size()) until = std::min(until, options.keys[nextKey].ms - now);
      if (const auto due = writer.DueAt()) until = std::min(until, *due > now ? *due - now : 0u);
      const uint32_t c = Wait(seen, until, nextKey < options.keys.size() || writer.DueAt().has_value());
      if (c != seen && !stop) {
        seen = c;
        FrameSeen();
        writer.Changed(Ms());
        if (screen) screen->FrameChanged();
      }
    }
  }
};

std::unique_ptr<Presenter> Presenter::Start(const PresenterOptions& options, std::string* note,
                                            std::string* error) {
  std::unique_ptr<Presenter> p(new Presenter());
  p->impl_ = std::make_unique<Impl>();
  Impl& impl = *p->impl_;
  impl.options = options;
  impl.powerOnTick = plat::GetTickCount();
  // In the account first, before the display, the frames folder and the
  // desktop window are made ready: the shell is already running, and time
  // must not move on without the presenter (a frame or a key due at 0 ms
  // would come late).
  impl.clock = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Participant);
  if (impl.clock) impl.reserved = impl.clock->ReserveThread();
  const auto cancel = [&impl] {
    if (impl.reserved >= 0) impl.clock->CancelThread(impl.reserved);
    impl.reserved = -1;
  };
  impl.view = plat::InstrumentDisplayView::Open(options.deviceRoot);
  if (!impl.view) {
    cancel();
    if (error)
      *error = "the instrument has no display (" + (options.deviceRoot / "hw" / "display.bin").string() + ")";
    return nullptr;
  }
  std::string why;
  if (options.desktopWindow) {
    plat::InstrumentDisplayView* view = impl.view.get();
    auto source = [view](std::vector<uint8_t>& bits, int32_t& stride) {
      const plat::PixelBuffer f = view->CopyFrame(bits);
      stride = f.stride;
      return true;
    };
    impl.screen = plat::DesktopScreen::Open(impl.view->Width(), impl.view->Height(), "Ulmix instrument",
                                            source, &impl, &why);
    if (impl.screen) impl.backend = "window";
  }
  // Headless after all: the frames are the only way to see the screen.
  std::filesystem::path folder = options.framesFolder;
  if (options.desktopWindow && !impl.screen && folder.empty()) folder = options.deviceRoot / "frames";
  if (options.desktopWindow && !impl.screen && note) {
    *note = "no desktop window (" + why + "): headless, frames in " + folder.string();
  }
  impl.writer = FrameWriter(folder, options.frameIntervalMs, kFrameSettleMs);
  if (!impl.writer.Prepare(error)) {
    cancel();
    return nullptr;
  }
  if (!impl.writer.Folder().empty()) {
    impl.encoder = std::thread([&impl] { impl.Encode(); });
    impl.writer.EncodeWith(
        [&impl](const std::filesystem::path& file, std::vector<uint8_t> bits, plat::PixelBuffer layout) {
          {
            std::lock_guard<std::mutex> lock(impl.jobsMutex);
            impl.jobs.push_back(Impl::PngJob{file, std::move(bits), layout});
          }
          impl.jobsChanged.notify_one();
          return true;
        });
  }
  impl.thread = std::thread([&impl] {
    plat::NameThisThread("presenter");
    if (impl.reserved >= 0) impl.clock->StartThread(impl.reserved);
    impl.Run();
    if (impl.reserved >= 0) impl.clock->EndThread();
  });
  return p;
}

Presenter::~Presenter() {
  Stop();
}

void Presenter::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stop = true;
  impl_->view->Interrupt();
  impl_->thread.join();
  // The last frame at power-off, whatever the interval.
  if (impl_->view->Changes() != 0 && impl_->writer.DueAt()) impl_->WriteFrame();
  impl_->FinishEncoding();
  impl_->screen.reset();
  std::lock_guard<std::mutex> lock(impl_->m);
  for (const auto& n : impl_->view->ScreensNoted())
    impl_->screensNoted.push_back(
        PresenterSummary::Screen{n.tick - impl_->powerOnTick, plat::WideToUtf8(n.name)});
  uint32_t tick = 0;
  impl_->statusText = plat::WideToUtf8(impl_->view->StatusText(&tick));
  impl_->statusMs = tick - impl_->powerOnTick;
}

PresenterSummary Presenter::Summary() const {
  PresenterSummary s;
  s.backend = impl_->backend;
  std::lock_guard<std::mutex> lock(impl_->m);
  s.frames = impl_->writer.Written();
  {
    std::lock_guard<std::mutex> jobsLock(impl_->jobsMutex);
    std::erase_if(s.frames, [&](const WrittenFrame& f) { return impl_->failedFrames.count(f.file) != 0; });
  }
  s.keys = impl_->keys;
  s.framesFolder = impl_->writer.Folder();
  s.changes = impl_->changes;
  s.screensNoted = impl_->screensNoted;
  s.statusText = impl_->statusText;
  s.statusMs = impl_->statusMs;
  return s;
}

}  // namespace host
