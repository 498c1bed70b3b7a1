// The program's own resources: raw data blocks identified by type and
// number, as the instrument's loader finds them in a program's image. Here a
// generated source file, linked into the program, registers its blocks
// during static initialisation; lookups come later, from the program.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t RT_RCDATA = 10;  // raw data

struct ResourceView {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Registers a resource (the data must outlive the program: static storage).
// A second registration of the same type and number replaces the first.
class ResourceRegistration {
 public:
  ResourceRegistration(uint32_t type, uint32_t id, uint16_t language, const uint8_t* data, uint32_t size);
};

// The resource id of type, whatever its language; false when the program
// has none.
bool FindProgramResource(uint32_t id, uint32_t type, ResourceView* out);

}  // namespace plat
