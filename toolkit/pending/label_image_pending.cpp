// Build seam used only while toolkit/imaging (the image bridge) is not in
// the tree: labels then show no image. Replaced by ../label_image.cpp as
// soon as toolkit/imaging/image.h exists (see ../CMakeLists.txt).
#include "toolkit/label_image.h"

namespace label_image {
int32_t Width(CImage*) { return 0; }
int32_t Height(CImage*) { return 0; }
void DrawAt(CImage*, plat::HDC, int32_t, int32_t) {}
void DrawStretched(CImage*, plat::HDC, int32_t, int32_t, int32_t, int32_t) {}
void Destroy(CImage*) {}
}  // namespace label_image
