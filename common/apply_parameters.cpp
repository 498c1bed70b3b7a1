// Applying the product's parameter files to the parameter table.
#include <memory>

#include "common/device_type.h"
#include "common/global_parameters.h"
#include "common/ini_file.h"
#include "common/parameter_table.h"
#include "common/paths.h"
#include "common/variants.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

void ApplyEntry(const CIniFile& doc, const sPARAMETER_ENTRY& entry) {
  const std::u16string name(entry.name);
  const std::u16string section;  // parameters stand in the unnamed section
  if (!doc.HasKey(section, name)) return;
  switch (entry.type) {
    case PARAM_BOOL:
      *static_cast<bool*>(entry.variable) = doc.GetBool(section, name, false);
      break;
    case PARAM_INT:
      *static_cast<int32_t*>(entry.variable) = doc.GetInt(section, name, 0);
      break;
    case PARAM_FLOAT:
      *static_cast<float*>(entry.variable) = doc.GetFloat(section, name, 0.0f);
      break;
    case PARAM_DOUBLE:
      *static_cast<double*>(entry.variable) = doc.GetDouble(section, name, 0.0);
      break;
    case PARAM_TEXT: {
      std::u16string value;
      doc.GetString(section, name, value, u"");
      // A text that does not fit keeps the previous value rather than a cut
      // one: a shortened path or file name would name something else.
      if (value.size() < static_cast<size_t>(entry.maxLength))
        plat::CopyBounded(static_cast<char16_t*>(entry.variable), static_cast<size_t>(entry.maxLength),
                          value);
      break;
    }
    case PARAM_DATE: {
      std::u16string value;
      doc.GetString(section, name, value, u"");
      auto* date = static_cast<sDATE*>(entry.variable);
      uint16_t day = date->day, month = date->month, year = date->year;
      const int n = plat::Scan(value, u"%2hu.%2hu.%2hu", &day, &month, &year);
      // Numbers the text does not supply keep their previous values.
      if (n >= 1) date->day = day;
      if (n >= 2) date->month = month;
      if (n >= 3) date->year = year;
      break;
    }
    default:
      break;
  }
}

// Looks up a parameter file name (with the fallback to "unknown") and
// applies application directory + name.
void ApplyVariantFile(const char16_t* productId, bool (*lookup)(const char16_t*, char16_t*, int32_t)) {
  char16_t name[260] = {};
  if (!lookup(productId, name, 260) && !lookup(u"unknown", name, 260)) return;
  if (name[0] == 0) return;
  char16_t path[260] = {};
  COMMON_GetApplicationPath(path, 260);
  if (!plat::AppendBounded(path, 260, name)) return;
  COMMON_ApplyParameterFile(path);
}

}  // namespace

void COMMON_ApplyParameterFile(const char16_t* path) {
  std::unique_ptr<CIniFile> doc(CIniFile::Load(path, 256));
  if (!doc) return;
  for (size_t i = 0; i < g_nParameterTableSize; ++i) ApplyEntry(*doc, g_asParameterTable[i]);
}

void COMMON_ReadInDeviceGlobalParameters(const char16_t* productId) {
  ApplyVariantFile(productId, &COMMON_GetVariantCommonIni);
  ApplyVariantFile(productId, &COMMON_GetVariantDeviceIni);
  char16_t prefix[15] = {};
  COMMON_GetVariantPrefix(productId, prefix, 15);
  g_eDeviceType = COMMON_DeviceTypeFromPrefix(prefix);
}
