// The GPS module's sentence parser on arbitrary receiver output: a position
// it keeps is always within the globe, a chip text within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modules/nmea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  modules::NmeaState s;
  modules::ParseNmeaText(std::string_view(reinterpret_cast<const char*>(data), size), &s);
  if (s.latitudeDeg < -90 || s.latitudeDeg > 90 || s.longitudeDeg < -180 || s.longitudeDeg > 180)
    std::abort();
  if (s.chip.size() > 39 || s.courseDeg < 0 || s.courseDeg >= 360) std::abort();
  return 0;
}
