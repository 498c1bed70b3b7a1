// The instrument's display at power-on: made in the device root at the size
// the device parameters give (g_nDISPLAY_WIDTH x g_nDISPLAY_HEIGHT from
// \Windows\ParamCommon.ini and the run's \Windows\ParamOverride.ini).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

struct DisplaySize {
  int32_t width = 800;
  int32_t height = 480;
};

// The platform's file system must be rooted at deviceRoot.
DisplaySize DisplaySizeFromParameters();
bool MakeDeviceDisplay(const std::filesystem::path& deviceRoot, std::string* error);

}  // namespace host
