// The OS image of the virtual instrument: every program that links this
// object gets the simulated drivers of its device root, as the instrument's
// OS loads its drivers before it starts a program.
#include <cstdio>

#include "platform/devio/devio.h"
#include "platform/kernel/device_root.h"
#include "sim/instrument.h"

namespace {

const bool g_installed = [] {
  // A factory, not an instrument: the device root is only known once the
  // program has applied its --root or $ULMIX_ROOT.
  plat::devio::SetBackendFactory([]() -> std::shared_ptr<plat::devio::Backend> {
    std::string error;
    std::shared_ptr<sim::Instrument> inst = sim::Instrument::Create(plat::DeviceRoot(), &error);
    if (!error.empty()) std::fprintf(stderr, "virtual instrument: %s\n", error.c_str());
    return inst;
  });
  return true;
}();

}  // namespace
