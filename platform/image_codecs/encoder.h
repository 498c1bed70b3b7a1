// The encoders behind the factory: one class for all three formats, which
// differ only in the codec called at the end of a push and in the
// parameters and properties they take.
#pragma once

#include "platform/image_codecs/imaging.h"

namespace plat::imaging {

enum class EncoderKind { Bmp, Jpeg, Png };

// The kind of an installed encoder's class identifier; false when unknown.
bool EncoderKindOf(const Guid& clsid, EncoderKind* kind);

// Output to a stream (one reference taken) or to an instrument path.
HRESULT CreateEncoderToStream(EncoderKind kind, IStream* stream, IImageEncoder** out);
HRESULT CreateEncoderToFile(EncoderKind kind, WStringView path, IImageEncoder** out);

// Quality a JPEG encoder uses unless told otherwise.
constexpr int kDefaultJpegQuality = 75;

}  // namespace plat::imaging
