// Internal: the shared table of registered window messages (DIR/gui/messages,
// one name per line, UTF-8), read as plain bytes so that whatever the file
// holds (another process's writes, a write cut short by a crash) gives every
// process the same answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::wm {

struct MessageTableLookup {
  bool found = false;
  // The name's line when found; otherwise the line that appending it would
  // make, or maxIndex + 1 when the table already holds more lines.
  uint32_t index = 0;
  // Bytes to append to enter the name (empty when found): a table whose last
  // line lost its terminator gets one first, so that line keeps its number.
  std::string append;
};

// Looks `name` (upper case, no line breaks) up in `table`, counting lines
// only up to maxIndex + 1 (maxIndex below UINT32_MAX) so that an oversized
// table cannot wrap the count.
MessageTableLookup LookUpMessageName(std::string_view table, std::string_view name, uint32_t maxIndex);

}  // namespace plat::wm
