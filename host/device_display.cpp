// The display the power switch makes at power-on (device_display.h).
#include "host/device_display.h"

#include "common/global_parameters.h"
#include "platform/gui/display/instrument_display.h"

namespace host {

DisplaySize DisplaySizeFromParameters() {
  COMMON_RestoreParameterDefaults();
  COMMON_ApplyParameterFile(u"\\Windows\\ParamCommon.ini");
  COMMON_ApplyParameterFile(u"\\Windows\\ParamOverride.ini");
  DisplaySize s{g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT};
  // The size was copied out above because this puts the global parameters back to their defaults.
  // They serve here only as the place the two files are read into, so no device value stays
  // behind.
  COMMON_RestoreParameterDefaults();
  return s;
}

bool MakeDeviceDisplay(const std::filesystem::path& deviceRoot, std::string* error) {
  const DisplaySize s = DisplaySizeFromParameters();
  return plat::CreateInstrumentDisplay(deviceRoot, s.width, s.height, error);
}

}  // namespace host
