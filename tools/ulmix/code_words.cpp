/*
 * Turns numeric codes into text for messages, keeping the number itself in front of the words.
 * Both functions work alike: a switch picks a literal, and a code without a case leaves the
 * pointer null, which the return line replaces with a fallback phrase. They share no state, and an
 * unlisted code is not an error.
 */
#include "tools/ulmix/code_words.h"

#include "common/return_code.h"
#include "platform/kernel/error.h"

namespace ulmix {

std::string ReturnCodeWords(int32_t code) {
  const char* words = nullptr;
  switch (code) {
    case RC_OK:
      words = "success";
      break;
    case RC_ARGUMENT:
      words = "argument or range error";
      break;
    case RC_TIMEOUT:
      words = "time-out";
      break;
    case RC_GENERAL:
      words = "general failure";
      break;
    case RC_DEVICE:
      words = "device or I/O failure";
      break;
    case RC_NO_MEMORY:
      // One code covers several causes, so the text names them all and the reader has to choose by
      // the operation that failed.
      words = "out of memory or buffer too small; on a store: no free slot or no space";
      break;
    case RC_NOT_VALID:
      words = "record or file not valid";
      break;
    case RC_CHECKSUM:
      words = "checksum mismatch";
      break;
    case RC_FPGA_START:
      words = "FPGA start-up failure";
      break;
    case RC_PATH_NOT_FOUND:
      words = "path not found";
      break;
    case RC_BATTERY_LOW:
      words = "battery voltage or capacity too low";
      break;
    case RC_CANNOT_OPEN:
      words = "file cannot be opened";
      break;
    case RC_OUT_OF_LIMITS:
      words = "value out of limits";
      break;
    case RC_NEEDS_REORG:
      words = "the store needs reorganisation";
      break;
    default:
      break;
  }
  // The conditional needs its own parentheses because + binds tighter than ?:. The sign is kept: a
  // -1 without a case would read "-1 (unknown code)".
  return std::to_string(code) + " (" + (words ? words : "unknown code") + ")";
}

// Works on the value passed in and does not query the platform, so the caller has to save the last
// error before another call can replace it.
std::string LastErrorWords(uint32_t code) {
  namespace e = plat::err;
  const char* words = nullptr;
  switch (code) {
    case e::kSuccess:
      words = "no error recorded";
      break;
    case e::kFileNotFound:
      words = "not found";
      break;
    case e::kPathNotFound:
      words = "path not found";
      break;
    case e::kAccessDenied:
      words = "access denied (read-only?)";
      break;
    case e::kNotEnoughMemory:
      words = "not enough memory";
      break;
    case e::kSharingViolation:
      words = "in use by another process";
      break;
    case e::kInvalidParameter:
      words = "invalid parameter";
      break;
    case e::kDiskFull:
      words = "the disk is full";
      break;
    case e::kInvalidName:
      words = "invalid name";
      break;
    case e::kAlreadyExists:
      words = "already exists";
      break;
    case e::kGenFailure:
      words = "general failure";
      break;
    case e::kTimeout:
      words = "time-out (busy)";
      break;
    case e::kBadDb:
      words = "the registry is damaged";
      break;
    default:
      break;
  }
  return "error " + std::to_string(code) + " (" + (words ? words : "unknown") + ")";
}

}  // namespace ulmix
