// Any bytes through the bitstream header parse: no crash, no read outside the
// buffer, and only the codes of the parse.
#include <cstdlib>
#include <vector>

#include "hwdriver/fpga_bitstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);  // heap copy: ASan guards both ends
  sFPGA_BITSTREAM_INFO info;
  const eReturnCode rc = FPGA_ParseBitstreamHeader(exact.data(), exact.size(), &info);
  if (rc != RC_OK && rc != RC_ARGUMENT && rc != RC_GENERAL) std::abort();
  if (rc == RC_OK && info.nBitstreamOffset + info.ulAvailableLength > size) std::abort();
  return 0;
}
