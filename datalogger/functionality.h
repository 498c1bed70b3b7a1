// The functionality flags of the product variant: which measurement
// functions the instrument offers. They come from the variant's
// functionality file, an INI document with a template in the application
// directory and a device copy in the device directory; a template with a
// higher "VersionIndex" replaces the device copy.
#pragma once

#include <cstdint>

constexpr int kFctnalityCount = 16;
enum eFctnality : int {
  kFctModeSpectrum = 0,
  kFctModeSafety = 1,
  kFctModeUmts = 2,
  kFctModeScope = 3,
  kFctModeLevel = 4,
  kFctModeDirectional = 5,
  kFctModeSlideShow = 6,
  kFctDataLoggerActivated = 7,
  kFctIsotropic = 8,
  kFctManualIsotropic = 9,
  kFctSafetyStandard = 10,
  kFctInphaseQuadrature = 11,
  kFctMaps = 12,
  kFctDataLoggerExternalLocation = 13,
  kFctModeLTE = 14,
  kFctModeLTETDD = 15,
};

extern bool g_abFctnalityAvailable[kFctnalityCount];
// The functionality names, which are also their INI keys ("bModeSpectrum" ...).
extern const char16_t* const g_awstrFctnalityNames[kFctnalityCount];

// Loads the functionality document for the device's product and computes
// the flags; every failure leaves all flags false. mayWrite false (tools that
// only look) computes the flags the device copy would have without creating
// or upgrading it.
void DL_LoadFunctionalities(bool mayWrite = true);
// True when the document has the group `index` (section "0".."63"); copies
// its "name" into nameBuffer (nameSize characters) when one is given.
bool DL_FunctionalityGroupName(int index, char16_t* nameBuffer, int nameSize);
// Releases the document (the flags keep their values).
void DL_ReleaseFunctionalities();
// Sets each flag not yet set from the document's "info" section, then from
// its groups "0".."63" (DL_LoadFunctionalities clears the flags first).
class CIniFile;
void DL_ComputeFunctionalityFlags(const CIniFile& doc);
// The "temporary" flag of the loaded template.
bool DL_FunctionalityIsTemporary();
