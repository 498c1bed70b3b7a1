// The start file's text as the launcher reads it: first line, trimming,
// conversion to a wide path. The input sits in a buffer of its exact size,
// so that reading one byte past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  char16_t program[260];
  LAUNCHER_ProgramFromStartText(text.data(), text.size(), program, 260);
  const size_t n = std::char_traits<char16_t>::length(program);
  if (n > 259 || (n && (program[0] <= u' ' || program[n - 1] <= u' '))) std::abort();

  // TrimLine alone, on a terminated copy: the result lies within the text.
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  const char* kept = TrimLine(line.data());
  if (kept < line.data() || kept > line.data() + size) std::abort();
  return 0;
}
