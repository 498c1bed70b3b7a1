// The one way the toolkit turns encoded bytes into a CImage, whether they
// come from a resource or from a device context.
#pragma once

#include "platform/image_codecs/imaging.h"
#include "toolkit/image_bridge/image.h"

// Decodes the stream (released here; nullptr allowed) through the imaging
// factory. Always a CImage, empty when there is nothing to decode.
CImage* ImageFromStream(plat::imaging::IStream* stream);
