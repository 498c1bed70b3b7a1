// `ulmix post`: a window message to a window of the running instrument.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/display/instrument_display.h"
#include "platform/gui/windows/messages.h"
#include "platform/text/text.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"

namespace {

const char kPostHelp[] =
    "usage: ulmix post [--root DIR] WINDOW MESSAGE [WPARAM [LPARAM]]\n"
    "\n"
    "Posts MESSAGE to a top-level window of the running instrument, as another\n"
    "process of the instrument would (the firmware posts \"UlmixShutdown\" to the\n"
    "shell's main window so).\n"
    "\n"
    "  WINDOW   the window's class name or title (compared without case), or its\n"
    "           handle as a number\n"
    "  MESSAGE  a registered message name (for example UlmixShutdown), or a\n"
    "           number from WM_USER (0x0400) up: lower messages carry pointers\n"
    "           and never cross processes\n"
    "  WPARAM, LPARAM  32-bit numbers, decimal or 0x hexadecimal (default 0)\n"
    "\n"
    "Exit status: 0 posted, 1 no such window or message or the window's\n"
    "process did not take it, 2 bad usage.\n";

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  const std::optional<int64_t> v = ulmix::ParseWhole(text, 0, static_cast<int64_t>(max), true);
  if (v) *out = static_cast<uint64_t>(*v);
  return v.has_value();
}

// Compares unit by unit after ToUpperAscii; the length test comes first so that b[i] stays in
// range.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (plat::ToUpperAscii(a[i]) != plat::ToUpperAscii(b[i])) return false;
  return true;
}

int RunPost(ulmix::Args& args) {
  const std::filesystem::path root = std::filesystem::absolute(ulmix::ApplyRoot(args));
  if (auto u = args.UnknownOption()) return ulmix::UsageError("post", "unknown option " + *u);
  const std::vector<std::string>& rest = args.Rest();
  if (rest.size() < 2 || rest.size() > 4)
    return ulmix::UsageError("post", "expected WINDOW MESSAGE [WPARAM [LPARAM]]");
  uint64_t wParam = 0, lParam = 0;
  if (rest.size() > 2 && !ParseNumber(rest[2], UINT32_MAX, &wParam))
    return ulmix::UsageError("post", "bad WPARAM " + rest[2] + " (a 32-bit number)");
  if (rest.size() > 3 && !ParseNumber(rest[3], UINT32_MAX, &lParam))
    return ulmix::UsageError("post", "bad LPARAM " + rest[3] + " (a 32-bit number)");

  const std::string& messageText = rest[1];
  uint32_t message = 0;
  uint64_t number = 0;
  // Text that parses is only ever taken as a number: "0x400" passes, "0x3FF" is a usage error. A
  // value above 32 bits does not parse, so it is looked up as a name and ends with exit status 1,
  // not 2.
  if (ParseNumber(messageText, UINT32_MAX, &number)) {
    if (number < plat::WM_USER || number > plat::WM_REGISTERED_LAST)
      return ulmix::UsageError(
          "post",
          "message " + messageText + " is below WM_USER (0x0400) or above 0xFFFF: it cannot cross processes");
    message = uint32_t(number);
  } else {
    message = plat::FindRegisteredWindowMessage(root, plat::Utf8ToWide(messageText));
    if (!message) {
      std::fprintf(stderr, "ulmix post: no process of the instrument registered the message \"%s\"\n",
                   messageText.c_str());
      return ulmix::kExitFailure;
    }
  }

  std::unique_ptr<plat::InstrumentDisplayView> view = plat::InstrumentDisplayView::Open(root);
  if (!view) {
    std::fprintf(stderr, "ulmix post: %s: the instrument is not switched on (no display)\n",
                 (root / "hw" / "display.bin").string().c_str());
    return ulmix::kExitFailure;
  }
  const std::u16string wanted = plat::Utf8ToWide(rest[0]);
  uint64_t handle = 0;
  // A numeric WINDOW is still compared with names too, so "12" matches handle 12 or a window
  // titled "12", whichever is listed first.
  const bool byHandle = ParseNumber(rest[0], UINT32_MAX, &handle);
  plat::HWND target = 0;
  std::string known;
  for (const plat::InstrumentWindow& w : view->Windows()) {
    // Collected for each window, before the match is tested, so the error below can list them all.
    known += "\n  " + std::to_string(w.hwnd) + " class \"" + plat::WideToUtf8(w.className) + "\" title \"" +
             plat::WideToUtf8(w.title) + "\"";
    // The !target test keeps the first match when several windows share a class or title.
    if (!target &&
        ((byHandle && w.hwnd == handle) || SameName(w.className, wanted) || SameName(w.title, wanted)))
      target = w.hwnd;
  }
  if (!target) {
    std::fprintf(stderr, "ulmix post: no window \"%s\" on the instrument; its windows:%s\n", rest[0].c_str(),
                 known.empty() ? " none" : known.c_str());
    return ulmix::kExitFailure;
  }
  // LPARAM goes through a signed 32-bit value, so 0xFFFFFFFF arrives as -1, while WPARAM is
  // converted from the unsigned number.
  if (!view->Post(target, message, plat::WPARAM(wParam), plat::LPARAM(int32_t(uint32_t(lParam))))) {
    std::fprintf(stderr, "ulmix post: window %u did not take message 0x%04X\n", target, message);
    return ulmix::kExitFailure;
  }
  std::printf("posted 0x%04X to window %u\n", message, target);
  return ulmix::kExitOk;
}

ulmix::Registration reg{"post",
                        "post a window message to a window of the running instrument",
                        kPostHelp,
                        RunPost,
                        {ulmix::kRootOption}};

}  // namespace
