// Any bytes as a DDC test script: split into lines and parsed without a crash,
// every line within its 29 characters.
#include <cstdlib>
#include <vector>

#include "hwdriver/ddc_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> exact(data, data + size);
  CDdcScriptLineSplitter splitter;
  auto parse = [](std::string_view line) {
    if (line.size() > kDDC_SCRIPT_LINE_CHARS) std::abort();
    (void)DDC_ParseScriptLine(line);
  };
  const size_t half = size / 2;  // two chunks, as a file read piecewise
  splitter.Feed(exact.data(), half, parse);
  splitter.Feed(exact.data() + half, size - half, parse);
  splitter.Finish(parse);
  return 0;
}
