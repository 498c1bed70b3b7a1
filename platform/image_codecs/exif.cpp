#include "platform/image_codecs/exif.h"

#include <algorithm>
#include <map>

#include "platform/image_codecs/bmp_format.h"

namespace plat::imaging {

namespace {

constexpr uint16_t kExifIfdPointerTag = 0x8769;
constexpr uint16_t kTypeLong = 4;

uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;  // byte, ASCII, signed byte, undefined
    case 3:
    case 8:
      return 2;  // short, signed short
    case 4:
    case 9:
    case 11:
      return 4;  // long, signed long, float
    case 5:
    case 10:
    case 12:
      return 8;  // rational, signed rational, double
    default:
      return 0;
  }
}

// Tags that the EXIF standard places in the Exif sub-IFD rather than IFD0.
bool InExifIfd(uint16_t tag) {
  return (tag >= 0x9000 && tag <= 0x9FFF) || (tag >= 0xA000 && tag <= 0xA4FF) || tag == 0x829A ||
         tag == 0x829D || (tag >= 0x8822 && tag <= 0x8832);
}

struct Entry {
  uint16_t type;
  const std::string* value;
};
using Ifd = std::map<uint16_t, Entry>;  // sorted by tag, as TIFF requires

void Put16(std::string& s, size_t at, uint16_t v) {
  StoreLe16(reinterpret_cast<uint8_t*>(&s[at]), v);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  StoreLe32(reinterpret_cast<uint8_t*>(&s[at]), v);
}

// Appends an IFD at the end of tiff (offsets count from the TIFF header),
// its values of more than 4 bytes after it. Returns the IFD's offset.
size_t AppendIfd(std::string& tiff, const Ifd& ifd) {
  const size_t at = tiff.size();
  const size_t n = ifd.size();
  tiff.resize(at + 2 + 12 * n + 4, '\0');  // next-IFD offset stays 0
  Put16(tiff, at, uint16_t(n));
  size_t e = at + 2;
  for (const auto& [tag, entry] : ifd) {
    const std::string& v = *entry.value;
    Put16(tiff, e, tag);
    Put16(tiff, e + 2, entry.type);
    // Every entry's type has a size (BuildExifApp1 refuses the others).
    const uint32_t unit = TypeSize(entry.type);
    Put32(tiff, e + 4, unit ? uint32_t(v.size() / unit) : 0);
    if (v.size() <= 4) {
      std::copy(v.begin(), v.end(), tiff.begin() + ptrdiff_t(e + 8));
    } else {
      if (tiff.size() % 2) tiff.push_back('\0');  // values start on a word boundary
      Put32(tiff, e + 8, uint32_t(tiff.size()));
      tiff += v;
    }
    e += 12;
  }
  return at;
}

}  // namespace

HRESULT BuildExifApp1(const std::vector<ExifProperty>& properties, std::string* out) {
  if (!out) return E_POINTER;
  Ifd ifd0, exif;
  for (const ExifProperty& p : properties) {
    const uint32_t unit = TypeSize(p.type);
    if (p.value.empty()) continue;  // nothing to say; a count of 0 only confuses readers
    if (p.tag > 0xFFFF || p.tag == kExifIfdPointerTag || unit == 0 || p.value.size() % unit != 0 ||
        p.value.size() > kMaxApp1Payload) {
      return E_INVALIDARG;
    }
    const auto tag = uint16_t(p.tag);
    (InExifIfd(tag) ? exif : ifd0).insert_or_assign(tag, Entry{p.type, &p.value});
  }
  // The sub-IFD pointer's value is patched in once the sub-IFD's place is known.
  static const std::string kPlaceholder(4, '\0');
  if (!exif.empty()) ifd0.insert_or_assign(kExifIfdPointerTag, Entry{kTypeLong, &kPlaceholder});

  std::string tiff("II\x2A\0\x08\0\0\0", 8);
  const size_t ifd0At = AppendIfd(tiff, ifd0);
  if (!exif.empty()) {
    if (tiff.size() % 2) tiff.push_back('\0');
    const size_t exifAt = AppendIfd(tiff, exif);
    size_t e = ifd0At + 2;
    for (const auto& [tag, entry] : ifd0) {
      if (tag == kExifIfdPointerTag) Put32(tiff, e + 8, uint32_t(exifAt));
      e += 12;
    }
  }
  std::string app1("Exif\0\0", 6);
  app1 += tiff;
  if (app1.size() > kMaxApp1Payload) return E_INVALIDARG;
  *out = std::move(app1);
  return S_OK;
}

}  // namespace plat::imaging
