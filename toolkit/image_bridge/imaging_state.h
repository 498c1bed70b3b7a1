// The bridge's process-wide state: whether the component is started and
// the encoders found for the three MIME types.
#pragma once

#include "platform/image_codecs/imaging.h"

struct ImagingState {
  bool started = false;
  plat::imaging::Guid jpegEncoder;
  plat::imaging::Guid pngEncoder;  // looked up, not used by any operation here
  plat::imaging::Guid bmpEncoder;
};

// The one instance (window thread only, as every bridge operation).
ImagingState& Imaging();
