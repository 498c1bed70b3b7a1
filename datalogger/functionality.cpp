/*
 * Picks the INI file belonging to the device's product, decides between the application's template
 * and the device's copy, and turns the entries into global flags. DL_LoadFunctionalities does all
 * this under one mutex and keeps the chosen document, which DL_FunctionalityGroupName then reads
 * until DL_ReleaseFunctionalities drops it. The flags live outside the document and survive its
 * release.
 */
#include "datalogger/functionality.h"

#include <memory>
#include <mutex>
#include <string>

#include "common/global_parameters.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/variants.h"
#include "datalogger/dev_config.h"
#include "diagnostics/log.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

bool g_abFctnalityAvailable[kFctnalityCount] = {};

// Entry j names the key that sets flag j, so the order must match eFctnality.
const char16_t* const g_awstrFctnalityNames[kFctnalityCount] = {
    u"bModeSpectrum",   u"bModeSafety",
    u"bModeUmts",       u"bModeScope",
    u"bModeLevel",      u"bModeDirectional",
    u"bModeSlideShow",  u"bDataLoggerActivated",
    u"bIsotropic",      u"bManualIsotropic",
    u"bSafetyStandard", u"bInphaseQuadrature",
    u"bMaps",           u"bDataLoggerExternalLocation",
    u"bModeLTE",        u"bModeLTETDD"};

namespace {

constexpr int kGroupCount = 64;

// Process-wide state of the functionality file.
struct FunctionalityState {
  std::mutex mutex;
  std::unique_ptr<CIniFile> document;
  // Set when the template asks to be used directly, without a device copy.
  bool temporary = false;
  std::u16string deviceCopyPath;
};

// A local static is built on first use, so callers do not depend on the order in which globals are
// initialised.
FunctionalityState& State() {
  static FunctionalityState state;
  return state;
}

std::unique_ptr<CIniFile> Load(const std::u16string& path) {
  return std::unique_ptr<CIniFile>(CIniFile::Load(path.c_str(), 256));
}

void MakeWritable(const std::u16string& path) {
  const uint32_t attrs = plat::fs::GetAttributes(path);
  if (attrs != plat::fs::kInvalidAttributes && (attrs & plat::fs::kAttrReadOnly) != 0)
    plat::fs::SetAttributes(path, attrs & ~plat::fs::kAttrReadOnly);
}

}  // namespace

// Flags are only ever raised: a key that is false in "info" but true in section "5" ends up true,
// and a later false does not take it back. The function must not lock the state's mutex, because
// DL_LoadFunctionalities calls it while holding that lock.
void DL_ComputeFunctionalityFlags(const CIniFile& doc) {
  if (doc.HasSection(u"info"))
    for (int j = 0; j < kFctnalityCount; ++j)
      if (!g_abFctnalityAvailable[j])
        g_abFctnalityAvailable[j] = doc.GetBool(u"info", g_awstrFctnalityNames[j], false);
  for (int i = 0; i < kGroupCount; ++i) {
    const std::u16string group = plat::Utf8ToWide(std::to_string(i));
    if (!doc.HasSection(group)) continue;
    for (int j = 0; j < kFctnalityCount; ++j)
      if (!g_abFctnalityAvailable[j])
        g_abFctnalityAvailable[j] = doc.GetBool(group, g_awstrFctnalityNames[j], false);
  }
}

void DL_LoadFunctionalities(bool mayWrite) {
  FunctionalityState& st = State();
  std::lock_guard guard(st.mutex);
  // Needed because the computation below skips flags that are already true; those of an earlier
  // product would otherwise remain.
  for (bool& f : g_abFctnalityAvailable) f = false;
  st.temporary = false;
  st.document.reset();

  char16_t product[16] = {};
  DL_GetProductName(product, 16);
  char16_t fileName[260] = {};
  // A product without a variant entry or without a file name falls back to the file of the variant
  // "unknown". If that gives no name either, the load ends with all flags false and no document.
  if (!COMMON_GetVariantOptionIni(product, fileName, 260) || fileName[0] == 0) {
    fileName[0] = 0;
    if (!COMMON_GetVariantOptionIni(u"unknown", fileName, 260)) fileName[0] = 0;
  }
  if (fileName[0] == 0) return;
  const std::u16string name(plat::FieldView(fileName));

  char16_t appPath[260] = {};
  COMMON_GetApplicationPath(appPath, 260);
  const std::u16string templatePath = std::u16string(plat::FieldView(appPath)) + name;
  std::unique_ptr<CIniFile> templ = Load(templatePath);
  // -1 stands for no version, and the comparisons below replace an existing device copy only when
  // both sides have one. Template 5 over device 3 upgrades; equal versions keep the device copy.
  int32_t templateVersion = -1;
  if (templ) {
    templateVersion = templ->GetInt(u"info", u"VersionIndex", -1);
    st.temporary = templ->GetBool(u"info", u"temporary", false);
  }

  if (st.temporary) {
    st.document = std::move(templ);
  } else {
    st.deviceCopyPath = std::u16string(plat::FieldView(g_wstrDL_VOLUME_NAME)) +
                        std::u16string(plat::FieldView(g_wstrDL_DEVICE_PATHNAME)) + u"\\" + name;
    std::unique_ptr<CIniFile> device = Load(st.deviceCopyPath);
    int32_t deviceVersion = -1;
    if (device) deviceVersion = device->GetInt(u"info", u"VersionIndex", -1);
    // The copy of a read-only template is made writable after copying; a
    // power cut in between must not leave it read-only for good, which would
    // refuse every later upgrade.
    if (device && mayWrite) MakeWritable(st.deviceCopyPath);
    if (!mayWrite && templ &&
        (!device || (templateVersion != -1 && deviceVersion != -1 && templateVersion > deviceVersion))) {
      // Inspection only: the flags the copy or upgrade would give, without them.
      device = std::move(templ);
    } else if (!device && templ) {
      // First start of this variant: the device gets its own copy.
      plat::fs::CopyFile(templatePath, st.deviceCopyPath, false);
      MakeWritable(st.deviceCopyPath);
      // Read back from the device, so a copy that cannot be loaded leaves no document and all
      // flags false.
      device = Load(st.deviceCopyPath);
      templ.reset();
    } else if (device && templ && templateVersion != -1 && deviceVersion != -1 &&
               templateVersion > deviceVersion) {
      // A refused save keeps the device copy and its older flags; the trace
      // log says so instead of leaving the upgrade silently undone.
      std::string reason;
      if (!templ->Save(st.deviceCopyPath.c_str(), &reason) && pGlobalTraceLog)
        pGlobalTraceLog->WriteLine(u"Functionality file %s not upgraded to version %d: %s",
                                   st.deviceCopyPath.c_str(), templateVersion,
                                   plat::Utf8ToWide(reason).c_str());
      // Loaded again whether or not the save worked, so the flags follow what the device now
      // holds.
      device = Load(st.deviceCopyPath);
    }
    st.document = std::move(device);
  }
  if (st.document) DL_ComputeFunctionalityFlags(*st.document);
}

// Returns false once the document has been released. A group without a "name" key still counts as
// present and gives an empty string.
bool DL_FunctionalityGroupName(int index, char16_t* nameBuffer, int nameSize) {
  FunctionalityState& st = State();
  std::lock_guard guard(st.mutex);
  if (!st.document || index < 0) return false;
  const std::u16string group = plat::Utf8ToWide(std::to_string(index));
  if (!st.document->HasSection(group)) return false;
  if (nameBuffer && nameSize > 0) {
    std::u16string name;
    st.document->GetString(group, u"name", name, u"");
    plat::CopyBounded(nameBuffer, static_cast<size_t>(nameSize), name);
  }
  return true;
}

void DL_ReleaseFunctionalities() {
  FunctionalityState& st = State();
  std::lock_guard guard(st.mutex);
  st.document.reset();
}

bool DL_FunctionalityIsTemporary() {
  FunctionalityState& st = State();
  std::lock_guard guard(st.mutex);
  return st.temporary;
}
