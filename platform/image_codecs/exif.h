// The EXIF block of a JPEG file (the payload of its APP1 segment): "Exif",
// two zero bytes, then a little-endian TIFF structure with the image's
// properties in IFD0 and, for the tags that belong there (user comment,
// dates, exposure data), in the Exif sub-IFD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_codecs/status.h"

namespace plat::imaging {

struct ExifProperty {
  uint32_t tag = 0;
  uint16_t type = 0;  // TIFF field type (kPropertyType* of imaging.h)
  std::string value;  // raw bytes, little-endian for numbers
};

// The largest APP1 payload (its 16-bit length counts itself too).
constexpr size_t kMaxApp1Payload = 65533;

// Builds the payload; later properties replace earlier ones of the same
// tag, and properties without a value are left out. E_INVALIDARG for a tag beyond 16 bits, an unknown type, a
// length that is not a whole number of values, or a result beyond kMaxApp1Payload.
HRESULT BuildExifApp1(const std::vector<ExifProperty>& properties, std::string* out);

}  // namespace plat::imaging
