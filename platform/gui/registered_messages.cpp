// Registered window messages: one table per device root (DIR/gui/messages,
// one name per line, UTF-8), so the shell and the firmware processes give
// the same name the same number. The table only grows; number = first +
// line index. Names compare without case, as on the instrument.
#include <map>
#include <mutex>
#include <sstream>

#include "platform/gui/gui_files.h"
#include "platform/gui/window.h"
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
  std::istringstream lines(table.ReadAll());
  std::string line;
  uint32_t index = 0;
  const std::string wanted = WideToUtf8(upper);
  while (std::getline(lines, line)) {
    if (line == wanted) break;
    ++index;
  }
  const uint32_t number = WM_REGISTERED_FIRST + index;
  if (number > WM_REGISTERED_LAST) return 0;
  if (line != wanted && !table.Append(wanted + "\n")) return 0;
  cache[key] = number;
  return number;
}

}  // namespace plat
