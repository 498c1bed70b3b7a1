// Reading the registered-message table (message_table.h).
#include "platform/gui/windows/message_table.h"

namespace plat::wm {

MessageTableLookup LookUpMessageName(std::string_view table, std::string_view name, uint32_t maxIndex) {
  MessageTableLookup out;
  uint64_t index = 0;  // wide enough that maxIndex + 1 never wraps
  size_t pos = 0;
  while (pos < table.size()) {
    if (index > maxIndex) {
      out.index = uint32_t(index);
      return out;
    }
    const size_t end = table.find('\n', pos);
    const std::string_view line =
        table.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line == name) {
      out.found = true;
      out.index = uint32_t(index);
      return out;
    }
    ++index;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  out.index = uint32_t(index);
  if (index <= maxIndex) {
    // push_back, not `= "\n"`: GCC 12 takes that assignment for an
    // overlapping copy (-Wrestrict, a false positive).
    if (!table.empty() && table.back() != '\n') out.append.push_back('\n');
    out.append.append(name);
    out.append += '\n';
  }
  return out;
}

}  // namespace plat::wm
