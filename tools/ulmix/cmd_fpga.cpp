// `ulmix fpga info FILE`: the FPGA driver's header parse on a host file.
#include <cstdio>
#include <string>

#include "hwdriver/fpga_bitstream.h"
#include "platform/fs/host_file.h"
#include "tools/ulmix/command.h"

namespace {

// The header parse stops at the 'e' tag, which a loadable file has within
// its first 102400 skipped bytes and four short texts: only this much of the
// file is read, however long its bitstream is.
constexpr uint64_t kHeaderReadBytes = 1u << 20;

constexpr const char* kHelp =
    "usage: ulmix fpga info FILE\n"
    "\n"
    "Runs the FPGA bitstream header parse on FILE (a host path) and prints\n"
    "result=0, 404 (no 'e' tag within 102400 skipped bytes) or 407 (a tag\n"
    "missing or the header cut off), then design=, part=, date=, time= for\n"
    "the tags found and length= (the declared bitstream length) on success.\n"
    "Only the first 1 MiB of FILE is read: a header that does not end within it\n"
    "does not parse.\n"
    "Exit status: 0 when the header parses, 1 when it does not or FILE is\n"
    "unreadable, 2 bad usage.\n";

int Run(ulmix::Args& args) {
  const auto& rest = args.Rest();
  if (rest.size() != 2 || rest[0] != "info") return ulmix::UsageError("fpga", "expected: info FILE");
  std::string bytes, error;
  bool more = false;
  if (!plat::fs::ReadHostFilePrefix(rest[1], {kHeaderReadBytes, "bitstream file"}, &bytes, &more, &error)) {
    std::fprintf(stderr, "ulmix fpga: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  sFPGA_BITSTREAM_INFO info;
  const eReturnCode rc =
      FPGA_ParseBitstreamHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info);
  // Cut off by the bound, not by the file's end: say so rather than "header cut off".
  if (rc == RC_GENERAL && more)
    std::fprintf(stderr, "ulmix fpga: %s: no complete header within the first %s\n", rest[1].c_str(),
                 plat::fs::ByteCountText(kHeaderReadBytes).c_str());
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
