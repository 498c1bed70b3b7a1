// Lookups in the variants file. Each call loads the file anew, so a variants
// file replaced at run time is seen at once.
#include "common/variants.h"

#include <memory>

#include "common/ini_file.h"
#include "common/paths.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

// Null when no variants file is found or it cannot be loaded; the caller owns the result.
std::unique_ptr<CIniFile> LoadVariants() {
  char16_t path[260];
  if (!COMMON_GetVariantsFile(path, 260)) return nullptr;
  return std::unique_ptr<CIniFile>(CIniFile::Load(path, 256));
}

// Copies value into out; a value that does not fit leaves out empty.
bool CopyValue(const std::u16string& value, char16_t* out, int32_t size) {
  // Equality is already too long, as the terminator needs a place: a size of 10 takes at most nine
  // characters.
  if (value.size() >= static_cast<size_t>(size)) {
    out[0] = 0;
    return false;
  }
  plat::CopyBounded(out, static_cast<size_t>(size), value);
  return true;
}

// Shared by the five getters below, which differ only in the key and in whether the section
// "unknown" may answer.
bool Lookup(const char16_t* productId, const char16_t* key, bool fallbackToUnknown, char16_t* out,
            int32_t size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  auto doc = LoadVariants();
  if (!doc) return false;
  // A null identifier becomes an empty section name, so a lookup with fallback can still be
  // answered by "unknown".
  const std::u16string product = productId ? productId : u"";
  std::u16string value;
  // The presence of the key decides, not its value: an empty or oversized value in the product's
  // own section does not lead on to "unknown".
  if (doc->HasKey(product, key)) {
    doc->GetString(product, key, value, u"");
    return CopyValue(value, out, size);
  }
  if (fallbackToUnknown && doc->HasKey(u"unknown", key)) {
    doc->GetString(u"unknown", key, value, u"");
    return CopyValue(value, out, size);
  }
  return false;
}

}  // namespace

bool COMMON_GetVariantsFile(char16_t* out, int32_t size) {
  if (!out || size <= 0) return false;
  static const char16_t* const kNames[] = {u"Variants.ini", u"VariantsRelease.ini", u"VariantsDemo.ini"};
  char16_t dir[260];
  COMMON_GetApplicationPath(dir, 260);
  // The order sets the priority; the first file that exists wins.
  for (const char16_t* name : kNames) {
    char16_t path[260];
    plat::CopyBounded(path, 260, plat::FieldView(dir));
    if (!plat::AppendBounded(path, 260, name)) continue;
    if (plat::fs::GetAttributes(path) == plat::fs::kInvalidAttributes) continue;
    // A found file whose path exceeds the caller's buffer ends the search, so a lower-ranking file
    // is never reported in its place.
    if (plat::WStrLen(path) >= static_cast<size_t>(size)) return false;
    plat::CopyBounded(out, static_cast<size_t>(size), plat::FieldView(path));
    return true;
  }
  return false;
}

bool COMMON_GetVariantName(const char16_t* productId, char16_t* out, int32_t size) {
  return Lookup(productId, u"name", true, out, size);
}
bool COMMON_GetVariantPrefix(const char16_t* productId, char16_t* out, int32_t size) {
  return Lookup(productId, u"prefix", true, out, size);
}
bool COMMON_GetVariantOptionIni(const char16_t* productId, char16_t* out, int32_t size) {
  return Lookup(productId, u"optionINI", false, out, size);
}
bool COMMON_GetVariantCommonIni(const char16_t* productId, char16_t* out, int32_t size) {
  return Lookup(productId, u"commonINI", false, out, size);
}
bool COMMON_GetVariantDeviceIni(const char16_t* productId, char16_t* out, int32_t size) {
  return Lookup(productId, u"deviceINI", false, out, size);
}

// Writes outProductId only on a match that fits; otherwise it keeps its content, which may be the
// name itself.
bool COMMON_FindVariantByName(char16_t* outProductId, const char16_t* name, int32_t size) {
  char16_t path[260];
  if (!COMMON_GetVariantsFile(path, 260) || !name || !outProductId || size <= 0) return false;
  std::unique_ptr<CIniFile> doc(CIniFile::Load(path, 256));
  if (!doc) return false;
  // name may be outProductId itself: compare against a copy.
  const std::u16string wanted(name);
  for (const auto& [section, keys] : doc->Sections()) {
    auto it = keys.find(u"name");
    // Sections without a "name" key are passed over.
    if (it == keys.end() || it->second.value != wanted) continue;
    // A matching section that is too long fails the call instead of moving on to a later match.
    if (section.size() >= static_cast<size_t>(size)) return false;
    plat::CopyBounded(outProductId, static_cast<size_t>(size), section);
    return true;
  }
  return false;
}
