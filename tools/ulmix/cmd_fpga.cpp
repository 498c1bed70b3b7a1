// `ulmix fpga info FILE`: the FPGA driver's header parse on a host file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hwdriver/fpga_bitstream.h"
#include "tools/ulmix/command.h"

namespace {

constexpr const char* kHelp =
    "usage: ulmix fpga info FILE\n"
    "\n"
    "Runs the FPGA bitstream header parse on FILE (a host path) and prints\n"
    "result=0, 404 (no 'e' tag within 102400 skipped bytes) or 407 (a tag\n"
    "missing or the header cut off), then design=, part=, date=, time= for\n"
    "the tags found and length= (the declared bitstream length) on success.\n"
    "Exit status: 0 when the header parses, 1 when it does not or FILE is\n"
    "unreadable, 2 bad usage.\n";

int Run(ulmix::Args& args) {
  const auto& rest = args.Rest();
  if (rest.size() != 2 || rest[0] != "info") return ulmix::UsageError("fpga", "expected: info FILE");
  std::ifstream in(rest[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ulmix fpga: %s: cannot be read\n", rest[1].c_str());
    return ulmix::kExitFailure;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sFPGA_BITSTREAM_INFO info;
  const eReturnCode rc = FPGA_ParseBitstreamHeader(bytes.data(), bytes.size(), &info);
  std::printf("result=%d\n", static_cast<int>(rc));
  static const char* const kNames[4] = {"design", "part", "date", "time"};
  for (int i = 0; i < 4; ++i) {
    if (info.abTagFound[i]) {
      std::printf("%s=%.*s\n", kNames[i], static_cast<int>(info.astrText[i].size()), info.astrText[i].data());
    }
  }
  if (rc == RC_OK) std::printf("length=%u\n", info.ulDeclaredLength);
  return rc == RC_OK ? ulmix::kExitOk : ulmix::kExitFailure;
}

ulmix::Registration reg{"fpga", "inspect FPGA bitstream files", kHelp, Run, {}, {{"info"}}};

}  // namespace
