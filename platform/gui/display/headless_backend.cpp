// The headless backend: the frame stays in memory and is written to PNG on
// request (WriteFramePng), for tests, CI and machines without a display.
#include "platform/gui/display/backends.h"

namespace plat {
namespace {

class HeadlessBackend final : public DisplayBackend {
 public:
  const char* Name() const override { return "headless"; }
  void FrameChanged() override {}
};

}  // namespace

std::unique_ptr<DisplayBackend> CreateHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace plat
