// CreateScaledFont: points to pixels at 133 dpi, in single precision as the
// instrument computes it, so that the heights match its screens exactly.
#include "toolkit/scaled_font.h"

#include <cmath>

using namespace plat;

int32_t ScaledFontHeight(float pointSize) {
  const float v = pointSize * 133.0f * (-0.013888889f) - 0.5f;
  return int32_t(std::ceil(v));
}

HFONT CreateScaledFont(const WChar* faceName, float pointSize, int32_t weight) {
  LOGFONT lf;
  lf.lfHeight = ScaledFontHeight(pointSize);
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  CopyBounded(lf.lfFaceName, LF_FACESIZE, faceName ? WStringView(faceName) : WStringView());
  return CreateFontIndirect(&lf);
}
