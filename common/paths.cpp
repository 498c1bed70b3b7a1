/*
 * Each getter empties the caller's buffer before filling it: the program directory comes from the
 * module's file name, the storage roots from global parameters read at each call.
 */
#include "common/paths.h"

#include "common/global_parameters.h"
#include "platform/process/process.h"
#include "platform/text/text.h"

void COMMON_GetApplicationPath(char16_t* buf, int32_t size) {
  if (!buf || size <= 0) return;
  buf[0] = 0;
  const plat::WString module = plat::GetModuleFileName();
  // For "\Windows\shell.exe" the last backslash is at index 8, so nine characters are kept,
  // "\Windows\".
  const size_t slash = module.rfind(u'\\');
  if (slash == plat::WString::npos) return;
  // A directory that does not fit stays empty rather than cut to another one.
  if (!plat::CopyBounded(buf, static_cast<size_t>(size), plat::WStringView(module).substr(0, slash + 1)))
    buf[0] = 0;
}

void COMMON_GetRootPath(char16_t* buf, int32_t size) {
  if (!buf || size <= 0) return;
  buf[0] = 0;
  plat::AppendBounded(buf, static_cast<size_t>(size), plat::FieldView(g_wstrDL_VOLUME_NAME));
}

void COMMON_GetInternalRootPath(char16_t* buf, int32_t size) {
  if (!buf || size <= 0) return;
  buf[0] = 0;
  plat::AppendBounded(buf, static_cast<size_t>(size), plat::FieldView(g_wstrDL_INTERNAL_ROOT_PATH));
}
