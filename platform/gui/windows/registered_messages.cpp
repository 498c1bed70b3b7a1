// Registered window messages: one table per device root (DIR/gui/messages,
// one name per line, UTF-8), so the shell and the firmware processes give
// the same name the same number. The table only grows; number = first +
// line index. Names compare without case, as on the instrument.
#include <map>
#include <mutex>

#include "platform/gui/windows/gui_files.h"
#include "platform/gui/windows/message_table.h"
#include "platform/gui/windows/window.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/error.h"

namespace plat {

uint32_t RegisterWindowMessage(const WChar* name) {
  if (!name || !*name) {
    SetLastError(err::kInvalidParameter);
    return 0;
  }
  WString upper(name);
  for (WChar& c : upper) {
    if (c == u'\n' || c == u'\r') {
      SetLastError(err::kInvalidParameter);
      return 0;
    }
    c = ToUpperAscii(c);
  }
  static std::mutex m;
  static std::map<std::pair<std::string, WString>, uint32_t> cache;
  std::lock_guard<std::mutex> lock(m);
  const std::string root = DeviceRoot().string();
  auto key = std::make_pair(root, upper);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  const std::filesystem::path dir = wm::GuiFolder();
  if (dir.empty()) return 0;
  wm::LockedFile table(dir / "messages");
  if (!table.Ok()) return 0;
  const wm::MessageTableLookup at =
      wm::LookUpMessageName(table.ReadAll(), WideToUtf8(upper), WM_REGISTERED_LAST - WM_REGISTERED_FIRST);
  if (at.index > WM_REGISTERED_LAST - WM_REGISTERED_FIRST) return 0;
  if (!at.found && !table.Append(at.append)) return 0;
  const uint32_t number = WM_REGISTERED_FIRST + at.index;
  cache[key] = number;
  return number;
}

}  // namespace plat
