// The instrument's display from outside its processes (instrument_display.h).
#include "platform/gui/display/instrument_display.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/gui/windows/display_file.h"
#include "platform/gui/windows/keys.h"
#include "platform/gui/windows/message_table.h"
#include "platform/gui/windows/wm_internal.h"

namespace plat {

// Reaches the instrument's display from a process that need not run a window manager, through the
// mapping that holds the frame and the window table. Frame, windows and notes are copied out under
// the mapping's lock, while size and change counter are read without it. Key presses, clicks and
// close requests first choose a target window from the table under the lock, then post to it with
// the lock released. Because of that gap a chosen window can disappear before the post, so callers
// must check the result.
bool CreateInstrumentDisplay(const std::filesystem::path& deviceRoot, int32_t width, int32_t height,
                             std::string* error) {
  return display::Mapping::Create(deviceRoot, width, height, error) != nullptr;
}

std::unique_ptr<InstrumentDisplayView> InstrumentDisplayView::Open(const std::filesystem::path& deviceRoot) {
  std::shared_ptr<display::Mapping> m = display::Mapping::Open(deviceRoot);
  if (!m) return nullptr;
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<InstrumentDisplayView> v(new InstrumentDisplayView());
  v->m_ = std::move(m);
  return v;
}

InstrumentDisplayView::~InstrumentDisplayView() = default;

int32_t InstrumentDisplayView::Width() const {
  return m_->head().width;
}
int32_t InstrumentDisplayView::Height() const {
  return m_->head().height;
}
uint32_t InstrumentDisplayView::Changes() const {
  return m_->head().changes.load(std::memory_order_acquire);
}

uint32_t InstrumentDisplayView::WaitForChange(uint32_t seen, uint32_t timeoutMs) {
  return m_->WaitForChange(seen, timeoutMs);
}

uint32_t InstrumentDisplayView::WaitForChangeOn(Clock& clock, uint32_t seen, uint64_t deadline) {
  return m_->WaitForChangeOn(clock, seen, deadline);
}

// The counter moves before the wake-up: a waiter woken with the counter still equal to its seen
// value would have no change to report.
void InstrumentDisplayView::Interrupt() {
  m_->MarkChanged();
  m_->WakeWaiters();
}

PixelBuffer InstrumentDisplayView::CopyFrame(std::vector<uint8_t>& storage) {
  PixelBuffer p = m_->Pixels();
  display::ScopedLock lock(*m_);
  storage.assign(p.bits, p.bits + size_t(p.stride) * size_t(p.height));
  // Until here p.bits points into the shared frame. Redirected to the copy, it is valid only while
  // storage lives and is not resized.
  p.bits = storage.data();
  return p;
}

namespace {

std::u16string NameOf(const char16_t (&field)[display::kNameChars]) {
  // The bound comes first, so a name that fills the whole field without a terminator is still read
  // correctly.
  size_t n = 0;
  while (n < display::kNameChars && field[n]) ++n;
  return std::u16string(field, n);
}

}  // namespace

std::vector<InstrumentWindow> InstrumentDisplayView::Windows() {
  std::vector<InstrumentWindow> out;
  display::ScopedLock lock(*m_);
  const display::Head& h = m_->head();
  for (uint32_t i = 0; i < h.count; ++i) {
    const display::TopWindow& e = h.windows[i];
    out.push_back(InstrumentWindow{e.hwnd, e.pid, RECT{e.left, e.top, e.right, e.bottom}, e.visible != 0,
                                   NameOf(e.className), NameOf(e.title)});
  }
  return out;
}

template <size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::u16string(field, n);
}

std::vector<InstrumentDisplayView::ScreenNote> InstrumentDisplayView::ScreensNoted() {
  std::vector<ScreenNote> out;
  display::ScopedLock lock(*m_);
  const display::Head& h = m_->head();
  // NoteScreenShown goes on counting after the array is full, so screenNotes can exceed the
  // entries stored; the first kMaxScreenNotes notes are the ones kept.
  for (uint32_t i = 0; i < std::min(h.screenNotes, display::kMaxScreenNotes); ++i)
    out.push_back(ScreenNote{h.screens[i].tick, FieldText(h.screens[i].name)});
  return out;
}

std::u16string InstrumentDisplayView::StatusText(uint32_t* tick) {
  display::ScopedLock lock(*m_);
  // Read under the same lock as the text, so the tick belongs to the text returned.
  if (tick) *tick = m_->head().statusTick;
  return FieldText(m_->head().statusText);
}

HWND InstrumentDisplayView::Foreground() {
  display::ScopedLock lock(*m_);
  return display::Foreground(m_->head());
}

bool InstrumentDisplayView::PressKey(uint32_t virtualKey, bool down, uint32_t scanCode) {
  const HWND target = Foreground();
  if (!target) return false;
  // The Alt key arrives as a system key, as on the instrument.
  const bool system = virtualKey == VK_MENU;
  const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1 in the low word, scan code in bits 16 to 23. F1 (0x3B) gives 0x003B0001 when
  // pressed and 0xC03B0001 when released.
  uint32_t data = 1 | ((scanCode & 0xFF) << KF_SCANCODE_SHIFT);
  if (!down) data |= 0xC0000000u;  // previous state down, transition up
  return wm::PostRemoteInput(target, message, virtualKey, LPARAM(int32_t(data)));
}

bool InstrumentDisplayView::Click(uint32_t message, POINT p) {
  HWND target = 0;
  {
    display::ScopedLock lock(*m_);
    target = display::TopWindowAt(m_->head(), p);
  }
  if (!target) return false;
  // The point stays in display coordinates, x in the low word and y in the high word: (100, 50)
  // becomes 0x00320064.
  return wm::PostRemoteInput(target, message, 0, MAKELPARAM(p.x, p.y));
}

bool InstrumentDisplayView::RequestClose() {
  const HWND target = Foreground();
  return target && wm::PostRemoteInput(target, WM_CLOSE, 0, 0);
}

bool InstrumentDisplayView::Post(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Both ends are included. Keys, clicks and WM_CLOSE lie below WM_USER and are refused here; they
  // go through PressKey, Click and RequestClose.
  if (message < WM_USER || message > WM_REGISTERED_LAST) return false;
  return wm::PostRemote(hwnd, message, wParam, lParam);
}

uint32_t FindRegisteredWindowMessage(const std::filesystem::path& deviceRoot, std::u16string_view name) {
  if (name.empty()) return 0;
  std::u16string upper(name);
  for (char16_t& c : upper) {
    if (c == u'\n' || c == u'\r') return 0;
    // Folding the case makes names that differ only in ASCII case look up alike.
    c = ToUpperAscii(c);
  }
  std::ifstream in(deviceRoot / "gui" / "messages", std::ios::binary);
  if (!in) return 0;
  std::stringstream table;
  table << in.rdbuf();
  const wm::MessageTableLookup at =
      wm::LookUpMessageName(table.str(), WideToUtf8(upper), WM_REGISTERED_LAST - WM_REGISTERED_FIRST);
  // The index is an offset into the registered range, so index 3 gives WM_REGISTERED_FIRST + 3.
  return at.found ? WM_REGISTERED_FIRST + at.index : 0;
}

void InstrumentDisplayView::PruneEndedProcesses() {
  // Collected under the lock and posted after it is released. A window that overlaps two uncovered
  // areas gets two entries.
  std::vector<std::pair<HWND, RECT>> repaints;
  {
    display::ScopedLock lock(*m_);
    display::Head& h = m_->head();
    const std::vector<RECT> uncovered = display::PruneDeadOwners(h);
    for (const RECT& u : uncovered) {
      for (uint32_t i = 0; i < h.count; ++i) {
        const display::TopWindow& e = h.windows[i];
        const RECT r{e.left, e.top, e.right, e.bottom};
        RECT x;
        // Only the overlap is repainted: an uncovered (0,0)-(100,100) and a window at
        // (50,50)-(200,200) give (50,50)-(100,100).
        if (e.visible && IntersectRect(&x, &r, &u)) repaints.emplace_back(e.hwnd, x);
      }
    }
  }
  for (const auto& [hwnd, rect] : repaints) wm::PostRemoteRepaint(hwnd, rect);
}

}  // namespace plat
