// eReturnCode: the result of every operation that can fail; 0 is success.
// Callers pass non-zero codes on unchanged unless documented otherwise.
#pragma once

#include <cstdint>

enum eReturnCode : int32_t {
  RC_OK = 0,
  RC_ARGUMENT = 404,    // argument or range error
  RC_TIMEOUT = 406,     // time-out
  RC_GENERAL = 407,     // general failure (file unreadable, header incomplete, value differs, PLL not locked,
                        // battery low)
  RC_DEVICE = 408,      // device or I/O failure; also the "failed" verdict of self test and records
  RC_NO_MEMORY = 412,   // out of memory or buffer too small
  RC_NOT_VALID = 414,   // record or file not valid (wrong marker or type)
  RC_CHECKSUM = 418,    // checksum mismatch
  RC_FPGA_START = 419,  // FPGA start-up failure
  RC_PATH_NOT_FOUND = 420,  // path not found
  RC_BATTERY_LOW = 422,     // battery voltage or capacity too low
  RC_CANNOT_OPEN = 423,     // file cannot be opened
  RC_OUT_OF_LIMITS = 424,   // measured or compared value out of limits
  RC_NEEDS_REORG = 431,     // a file store needs reorganisation while that is not allowed
};
