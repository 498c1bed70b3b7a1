/*
 * Turns a snapshot of the runtime database into ten label and value rows in a full-display window,
 * and turns keys, softkey clicks and a window close into end requests. Create builds the window,
 * rows and softkey bar and fills them once; after that each Refresh calls ScreenContent again and
 * writes only what differs into the labels. Input goes the other way, through the window procedure
 * or the bar's callback to RequestEnd, which does not itself destroy the window: that happens when
 * the owner drops the FirmwareScreen object.
 */
#include "modules/firmware_screen.h"

#include <cstdio>

#include "common/global_parameters.h"
#include "modules/accessory_view.h"
#include "modules/command_journal.h"
#include "modules/module_lifecycle.h"
#include "modules/rtdb.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/keys.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"
#include "toolkit/key_translation.h"
#include "toolkit/label.h"
#include "toolkit/member_callback.h"
#include "toolkit/softkey_bar.h"

namespace modules {
namespace {

constexpr const char16_t* kClassName = u"ULMIX_FIRMWARE_SCREEN";
// Matches the number of lines ScreenContent returns. Refresh stops at this count, so a line added
// there without raising it would not be shown.
constexpr int kRows = 10;
constexpr int kSoftkeys = 6;
constexpr int32_t kQuitSoftkey = 0;     // F1
constexpr int32_t kRestartSoftkey = 5;  // F6
constexpr plat::COLORREF kBackground = plat::RGB(0x10, 0x24, 0x3C);
constexpr plat::COLORREF kText = plat::RGB(0xF0, 0xF0, 0xF0);
constexpr plat::COLORREF kAlert = plat::RGB(0xFF, 0x50, 0x40);

std::string Fixed(double v, int decimals, const char* unit) {
  char b[48];
  std::snprintf(b, sizeof b, "%.*f%s", decimals, v, unit);
  return b;
}

// The sign becomes the hemisphere letter, so -33.5 as a latitude reads 33.50000° S. Zero counts as
// N or E.
std::string Angle(double v, bool latitude) {
  char b[32];
  std::snprintf(b, sizeof b, "%.5f\xC2\xB0 %c", v < 0 ? -v : v,
                latitude ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E'));
  return b;
}

}  // namespace

uint32_t CountdownSecondsLeft(const sBATTERY_STATE& b) {
  // Whole seconds still to go, rounded up: the full length when the
  // countdown begins and 1 in its last second, as a count-down reads.
  const uint64_t totalMs = static_cast<uint64_t>(b.ulCountdownSeconds) * 1000;
  // Unsigned subtraction stays right when the tick counter wraps: a start at 0xFFFFFF00 and a
  // present tick of 0x100 give 512 ms.
  const uint32_t elapsedMs = plat::GetTickCount() - b.ulCountdownSince;
  // Must come before the subtraction below, which is unsigned and would turn an overrun countdown
  // into a huge number.
  if (elapsedMs >= totalMs) return 0;
  // With a length of 60 s, 0 ms elapsed gives 60999 / 1000 = 60, and 59001 ms elapsed gives 1998 /
  // 1000 = 1.
  return static_cast<uint32_t>((totalMs - elapsedMs + 999) / 1000);
}

// Line order is row order on the screen, and the number of lines is the same in every state.
std::vector<ScreenLine> ScreenContent() {
  tsSYSTEM_DATA s;
  {
    RtdbSystemDataLock lock;
    // The whole record is copied so that the formatting below runs without the lock and all system
    // values come from one moment. This lock is released before the common data lock is taken, so
    // the two are not nested here.
    s = *RTDB_GetSystemDataPtr();
  }
  bool handle = false;
  {
    // The handle the firmware found at its start gets no command: its
    // identifier in the common data tells that one is there.
    RtdbCommonDataLock lock;
    const sCommonData* c = RTDB_GetCommonDataPtr();
    // Only both bytes at 0xFF mean no handle; one such byte alone still counts as an identifier.
    handle = !(c->abDirAntennaId[0] == 0xFF && c->abDirAntennaId[1] == 0xFF);
  }
  handle = handle || AccessoryAttached(Accessory::DirAntenna);
  std::vector<ScreenLine> lines;
  lines.push_back(
      {"Product", plat::WideToUtf8(s.wstrIdentification1) + "  " + plat::WideToUtf8(s.wstrIdentification2)});
  const sBATTERY_STATE& b = s.sBattery;
  lines.push_back({"Battery", Fixed(b.rfCapacity, 0, " %") + "   " + Fixed(b.rfVoltage, 2, " V"),
                   b.bLowBattery || b.bWarning});
  lines.push_back({"External power", b.bPowerLine ? "connected" : "not connected"});
  std::string acc;
  for (int i = 0; i < static_cast<int>(Accessory::Count); ++i) {
    // The directional antenna uses the combined result from above, so a handle found at start is
    // listed although its accessory flag was not set.
    const bool attached = static_cast<Accessory>(i) == Accessory::DirAntenna
                              ? handle
                              : AccessoryAttached(static_cast<Accessory>(i));
    if (!attached) continue;
    if (!acc.empty()) acc += ", ";
    acc += AccessoryName(static_cast<Accessory>(i));
  }
  lines.push_back({"Accessories", acc.empty() ? "none" : acc});
  std::string gps;
  // Presence is tested first, so a fix left in the record of an absent receiver is not shown.
  if (!s.bGpsPresent) {
    gps = "not fitted";
  } else if (s.sGpsLocation.ulStatus == kGPS_STATUS_FIX) {
    gps = Angle(s.sGpsLocation.rdLatitude, true) + "  " + Angle(s.sGpsLocation.rdLongitude, false) + "  " +
          std::to_string(s.sGpsLocation.ulSatellites) + " sat.";
  } else {
    gps = "no fix";
  }
  lines.push_back({"GPS", gps});
  lines.push_back({"GPS receiver", s.wstrGpsChip[0] ? plat::WideToUtf8(s.wstrGpsChip) : "-"});
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one.
  lines.push_back({"RF temperature", Fixed(s.rfRfTemperature, 1,
                                           " \xC2\xB0"
                                           "C")});
  std::string heading = s.bCompassPresent ? Fixed(s.rfCompassHeading, 1, "\xC2\xB0") : "no compass";
  if (handle) heading += "   handle " + Fixed(s.rfAntHandleHeading, 1, "\xC2\xB0");
  lines.push_back({"Heading", heading});
  // 7384 s gives 2 h and 123 % 60 = 3 min; seconds are dropped.
  lines.push_back({"Operating time", std::to_string(s.ulOperatingTime / 3600) + " h " +
                                         std::to_string(s.ulOperatingTime / 60 % 60) + " min"});
  if (b.bCountdown) {
    lines.push_back(
        {"Battery empty", "switching off in " + std::to_string(CountdownSecondsLeft(b)) + " s", true});
  } else {
    // The blank line keeps the row in the list. Refresh touches only rows it gets a line for, so
    // without it the countdown text would stay on screen after the countdown stops.
    lines.push_back({"", ""});
  }
  return lines;
}

struct FirmwareScreen::Impl {
  plat::HWND hwnd = 0;
  plat::HFONT font = nullptr;
  std::unique_ptr<CLabel> labels[kRows];
  std::unique_ptr<CLabel> values[kRows];
  std::unique_ptr<CSoftkeyBar> softkeys;
};

namespace {

// A softkey pressed by its function key or clicked on the bar.
void PressSoftkey(int32_t key) {
  if (key == kQuitSoftkey) RequestEnd(EndKind::PowerOff, "softkey Quit");
  if (key == kRestartSoftkey) RequestEnd(EndKind::Restart, "softkey Restart");
}

void SoftkeyClicked(const sCALLBACK_ARGS& args, uint32_t /*message*/) {
  Journal("softkey " + std::to_string(args.index) + " clicked");
  PressSoftkey(args.index);
}

plat::LRESULT CALLBACK_ScreenProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam,
                                  plat::LPARAM lParam) {
  if (message == plat::WM_KEYDOWN) {
    char b[16];
    std::snprintf(b, sizeof b, "key 0x%02X", static_cast<unsigned>(wParam));
    Journal(b);
    const int32_t key = TranslateVirtualKey(static_cast<uint32_t>(wParam));
    PressSoftkey(key);
    return 0;
  }
  if (message == plat::WM_CLOSE) {
    // The screen stays until the modules have ended; closing it asks for
    // the end that Quit asks for.
    Journal("window closed");
    RequestEnd(EndKind::PowerOff, "window closed");
    // Returning without DefWindowProc matters, because the default handling of WM_CLOSE destroys
    // the window.
    return 0;
  }
  return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

FirmwareScreen::FirmwareScreen() : impl_(std::make_unique<Impl>()) {}

// Controls go before their parent window, and the font last because the labels and the bar were
// given it. The checks on window and font let this also clean up a screen whose creation stopped
// early.
FirmwareScreen::~FirmwareScreen() {
  for (auto& l : impl_->labels) l.reset();
  for (auto& v : impl_->values) v.reset();
  impl_->softkeys.reset();
  if (impl_->hwnd) plat::DestroyWindow(impl_->hwnd);
  if (impl_->font) plat::DeleteObject(impl_->font);
}

plat::HWND FirmwareScreen::Window() const {
  return impl_->hwnd;
}

std::unique_ptr<FirmwareScreen> FirmwareScreen::Create(plat::HINSTANCE instance) {
  // The class is registered once per process, with the first caller's instance. A failed
  // registration is remembered too, so later calls return null without trying again.
  static bool registered = [instance] {
    plat::WNDCLASS wc;
    wc.lpfnWndProc = CALLBACK_ScreenProc;
    wc.hInstance = instance;
    wc.hbrBackground = plat::CreateSolidBrush(kBackground);
    wc.lpszClassName = kClassName;
    return plat::RegisterClass(&wc) != 0;
  }();
  if (!registered) return nullptr;
  const int32_t w = g_nDISPLAY_WIDTH, h = g_nDISPLAY_HEIGHT;
  std::unique_ptr<FirmwareScreen> s(new FirmwareScreen());
  Impl& m = *s->impl_;
  m.hwnd = plat::CreateWindowEx(0, kClassName, u"FirmwareMain", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, w, h,
                                0, 0, instance, nullptr);
  if (!m.hwnd) return nullptr;
  plat::NoteScreenShown(u"firmware screen");
  plat::LOGFONT lf;
  lf.lfHeight = -(h / 20);
  plat::CopyBounded(lf.lfFaceName, 32, u"Arial");
  m.font = plat::CreateFontIndirect(&lf);
  const int32_t softkeyHeight = h / 8;
  // The 16 pixels are 8 above the rows and 8 below. For a height of 480 the bar takes 60 and each
  // row (480 - 60 - 16) / 10 = 40, so the rows end at 408 and the bar starts at 420.
  const int32_t rowHeight = (h - softkeyHeight - 16) / kRows;
  for (int i = 0; i < kRows; ++i) {
    m.labels[i] = std::make_unique<CLabel>(u"", 16, 8 + i * rowHeight, w / 3 - 16, rowHeight, false);
    m.values[i] = std::make_unique<CLabel>(u"", w / 3, 8 + i * rowHeight, w - w / 3 - 16, rowHeight, false);
    for (CLabel* l : {m.labels[i].get(), m.values[i].get()}) {
      l->SetBackgroundColour(kBackground);
      l->SetTextColour(kText);
      l->SetTextFormat(0x20 | 0x04);  // single line, vertically centred
      l->Create(m.hwnd);
      l->SetFont(m.font);
      l->Show();
    }
  }
  m.softkeys = std::make_unique<CSoftkeyBar>(0, h - softkeyHeight, w, softkeyHeight, kSoftkeys, 2);
  m.softkeys->SetListener(new CMemberCallback(SoftkeyClicked), true);
  m.softkeys->Create(m.hwnd);
  m.softkeys->SetFont(m.font);
  m.softkeys->SetButtonText(kQuitSoftkey, u"Quit");
  m.softkeys->SetButtonText(kRestartSoftkey, u"Restart");
  m.softkeys->Show();
  // Key messages go to the focused window, so the function keys reach the window procedure above.
  plat::SetFocus(m.hwnd);
  s->Refresh();
  return s;
}

void FirmwareScreen::Refresh() {
  Impl& m = *impl_;
  const std::vector<ScreenLine> lines = ScreenContent();
  for (int i = 0; i < kRows && i < static_cast<int>(lines.size()); ++i) {
    const plat::WString label = plat::Utf8ToWide(lines[i].label), value = plat::Utf8ToWide(lines[i].value);
    if (m.labels[i]->GetText() != label) m.labels[i]->SetText(label);
    const plat::COLORREF colour = lines[i].alert ? kAlert : kText;
    // Colour and text are compared separately, since an alert can begin or end while the text
    // stays the same.
    if (m.values[i]->GetTextColour() != colour) m.values[i]->SetTextColour(colour);
    if (m.values[i]->GetText() != value) m.values[i]->SetText(value);
  }
}

}  // namespace modules
