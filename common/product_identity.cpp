/*
 * Builds the identity file's path from global parameters, lets the INI reader hand each key to a
 * callback that keeps the product name, then has the variants lookup turn that name into the
 * identifier. The caller's buffer is filled only when all steps succeed.
 */
#include "common/product_identity.h"

#include <string>

#include "common/global_parameters.h"
#include "common/ini_reader.h"
#include "common/variants.h"
#include "platform/text/text.h"

namespace {

int TakeProductName(const char16_t* section, const char16_t* key, const char16_t* value, void* out) {
  if (std::u16string_view(section) == u"Device" && std::u16string_view(key) == u"ProductName") {
    *static_cast<std::u16string*>(out) = value;
    return 1;
  }
  return 0;
}

}  // namespace

bool COMMON_GetFactoryProductId(char16_t* out, int32_t size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  plat::WString path(plat::FieldView(g_wstrDL_VOLUME_NAME));
  path += plat::FieldView(g_wstrDL_DEVICE_PATHNAME);
  path += u"\\DevConfig.ini";
  std::u16string productName;
  if (!COMMON_IniRead(path.c_str(), &TakeProductName, 256, &productName) || productName.empty()) return false;
  char16_t id[260];
  plat::CopyBounded(id, 260, productName);
  // The name goes in and the identifier comes out through the same buffer, which the lookup
  // permits.
  if (!COMMON_FindVariantByName(id, id, 260)) return false;
  if (plat::WStrLen(id) >= static_cast<size_t>(size)) return false;
  plat::CopyBounded(out, static_cast<size_t>(size), plat::FieldView(id));
  return true;
}
