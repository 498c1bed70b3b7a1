#include "datalogger/config_store.h"

#include "common/global_parameters.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

constexpr size_t kPathChars = 260;

// Needs out to hold a terminated string already. A null part adds neither text nor backslash,
// which is how optional path levels drop out.
void Append(char16_t* out, const char16_t* part, bool separator) {
  if (!part) return;
  plat::AppendBounded(out, kPathChars, part);
  if (separator) plat::AppendBounded(out, kPathChars, u"\\");
}

eReturnCode CreateDir(const char16_t* dir, const char16_t* subdir) {
  char16_t path[kPathChars];
  DL_BuildConfigDir(path, dir, subdir);
  // Every store opening asks for all of them, and they are there but on a
  // new flash: one look at the path then does.
  if (plat::fs::IsDirectory(path)) return RC_OK;
  if (plat::fs::CreateDirectory(path)) return RC_OK;
  return plat::GetLastError() == plat::err::kAlreadyExists && plat::fs::IsDirectory(path) ? RC_OK : RC_DEVICE;
}

eReturnCode CreateConfigSubdir(const char16_t* subdir) {
  return CreateDir(g_wstrDL_ROOT_PATHNAME, subdir);
}

eReturnCode DeleteConfigFile(const char16_t* path) {
  plat::fs::DeleteFile(path);
  return RC_OK;
}

}  // namespace

void DL_BuildConfigPath(char16_t* out, const char16_t* dir, const char16_t* subdir, const char16_t* name,
                        const char16_t* ext) {
  plat::CopyBounded(out, kPathChars, plat::FieldView(g_wstrDL_VOLUME_NAME));
  Append(out, dir, true);
  Append(out, subdir, true);
  Append(out, name, false);
  // Without a name the extension is left out too, so the result is a directory path ending in a
  // backslash.
  if (name) Append(out, ext, false);
}

void DL_BuildConfigDir(char16_t* out, const char16_t* dir, const char16_t* subdir) {
  plat::CopyBounded(out, kPathChars, plat::FieldView(g_wstrDL_VOLUME_NAME));
  plat::AppendBounded(out, kPathChars, dir ? dir : u"");
  plat::AppendBounded(out, kPathChars, u"\\");
  Append(out, subdir, true);
}

// Both directories are attempted before the results are judged, so a failure of the first does not
// keep the second from being created.
eReturnCode DL_CreateConfigDirs() {
  const eReturnCode root = CreateDir(g_wstrDL_ROOT_PATHNAME, nullptr);
  const eReturnCode device = CreateDir(g_wstrDL_DEVICE_PATHNAME, nullptr);
  return root == RC_OK && device == RC_OK ? RC_OK : RC_DEVICE;
}

eReturnCode DL_CreateRFboardDir() {
  return CreateDir(g_wstrDL_DEVICE_PATHNAME, u"RFboard");
}
eReturnCode DL_CreateAntennaDir() {
  return CreateConfigSubdir(u"antenna");
}
eReturnCode DL_CreateCableDir() {
  return CreateConfigSubdir(u"cable");
}
eReturnCode DL_CreateServiceDir() {
  return CreateConfigSubdir(u"service");
}
eReturnCode DL_CreateStandardDir() {
  return CreateConfigSubdir(u"standard");
}
eReturnCode DL_CreateMeasRoutineDir() {
  return CreateConfigSubdir(u"measroutine");
}
eReturnCode DL_CreateSetupDir() {
  return CreateConfigSubdir(u"setup");
}
eReturnCode DL_CreateDirAntennaDir() {
  return CreateConfigSubdir(u"dirantenna");
}
eReturnCode DL_CreateExtDeviceDir() {
  return CreateConfigSubdir(u"ExtDevice");
}
eReturnCode DL_CreateTransmitterDir() {
  return CreateConfigSubdir(u"transmitter");
}

eReturnCode DL_DeleteDeviceSetupIni() {
  char16_t path[kPathChars];
  DL_BuildConfigPath(path, g_wstrDL_ROOT_PATHNAME, nullptr, u"DeviceSetup", u".ini");
  return DeleteConfigFile(path);
}

eReturnCode DL_DeleteLastPowerDownIni() {
  char16_t path[kPathChars];
  DL_BuildConfigPath(path, g_wstrDL_ROOT_PATHNAME, nullptr, u"LastPowerDown", u".ini");
  return DeleteConfigFile(path);
}

eReturnCode DL_DeleteDeviceSetupDat() {
  // A fixed path, so changed volume or directory parameters do not affect it.
  return DeleteConfigFile(u"\\NAND Flash\\ConfigFiles\\DeviceSetup.dat");
}

eReturnCode DL_DeleteDevConfigIni() {
  char16_t path[kPathChars];
  // With the default parameters this gives "\NAND Flash\Device\DevConfig.ini", the file the
  // factory product lookup reads.
  DL_BuildConfigPath(path, g_wstrDL_DEVICE_PATHNAME, nullptr, u"DevConfig", u".ini");
  return DeleteConfigFile(path);
}
