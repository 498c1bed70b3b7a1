/*
 * Moves a damaged registry database aside and later reports that in the trace log. The caller
 * carries the kept name and the reason from the first call to the second.
 */
#include "host/registry_recovery.h"

#include "common/global_parameters.h"
#include "common/paths.h"
#include "diagnostics/log.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace host {

bool KeepDamagedRegistryAside(const std::filesystem::path& deviceRoot, std::filesystem::path* kept,
                              std::string* why, std::string* error) {
  kept->clear();
  // The registry call below takes no root, so the device root of the whole process is set first;
  // it stays set after the return.
  if (plat::DeviceRoot() != deviceRoot) plat::SetDeviceRoot(deviceRoot);
  std::string failed;
  // False alone does not mean failure: only a text in the local string does, which also works when
  // the caller passed no error pointer.
  if (plat::reg::KeepDamagedDatabaseAside(kept, why, &failed)) return true;
  if (failed.empty()) return true;  // nothing damaged
  if (error) *error = failed;
  return false;
}

void TraceRegistryRecovery(const std::filesystem::path& kept, const std::string& why) {
  // The trace log where the programs keep it with the factory parameters
  // (the power switch reads no product parameters).
  char16_t path[260] = {};
  // The buffer is extended in place: the folder must be created while the path still ends at it,
  // before the file name is appended.
  COMMON_GetRootPath(path, 260);
  plat::AppendBounded(path, 260, plat::FieldView(g_wstrDL_LogFiles_DIRNAME));
  plat::fs::CreateDirectories(path);
  plat::AppendBounded(path, 260, u"\\Trace.log");
  CLog trace(path, u"Global_Trace", LOG_FLAG_STAMP);
  const plat::WString keptName = plat::Utf8ToWide(kept.filename().string());
  const plat::WString reason = plat::Utf8ToWide(why);
  trace.WriteLine(u"Registry damaged (%s): kept as %s, started from the factory registry",
                  static_cast<const char16_t*>(reason.c_str()),
                  static_cast<const char16_t*>(keptName.c_str()));
}

}  // namespace host
