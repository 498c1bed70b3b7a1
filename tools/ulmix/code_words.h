// The codes the tool prints, with their meaning in words: "412 (out of
// memory or buffer too small)", "error 112 (the disk is full)".
#pragma once

#include <cstdint>
#include <string>

namespace ulmix {

// A return code of the system's libraries (eReturnCode).
std::string ReturnCodeWords(int32_t code);
// A last-error code of the platform.
std::string LastErrorWords(uint32_t code);

}  // namespace ulmix
