#include "host/factory_device.h"

#include <memory>
#include <optional>

#include "common/global_parameters.h"
#include "common/paths.h"
#include "datalogger/dev_config.h"
#include "datalogger/stores.h"
#include "factory_image/layout.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/instrument_clock.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"

namespace host {

bool LayOutFactoryStores(const std::filesystem::path& deviceRoot, std::string* error) {
  plat::SetDeviceRoot(deviceRoot);
  // Laid out on the host's clock (by the power switch before its first
  // power-on): the EEPROM's bus time and write cycles pass on an instrument
  // clock of their own, at once, as a host tool's do; on the clock of a tool
  // that has one, at its pace.
  std::unique_ptr<plat::InstrumentClock> own;
  std::optional<plat::ScopedClock> useOwn;
  if (!plat::CurrentClock().KeepsAccount()) {
    plat::InstrumentClockSettings fast;
    fast.asFastAsPossible = true;
    const auto device = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer);
    own = plat::InstrumentClock::OwnClock(fast, device ? device->NowMicros() : 0);
    if (own) useOwn.emplace(*own);
  }
  auto instrument = sim::Instrument::Create(deviceRoot, error);
  if (!instrument) return false;
  // The stores keep their checksums in the CPU-module EEPROM on bus 2, so
  // they are set up through the same drivers the instrument uses.
  auto previous = plat::devio::CurrentBackend();
  plat::devio::SetBackend(instrument);
  bool ok = I2C_Init(2) == RC_OK && I2C_SetFrequency(2, 100000) == RC_OK;
  if (!ok && error) *error = "factory stores: I2C bus 2 cannot be opened";
  if (ok) {
    DL_UpdateDevConfIniFilesToEEprom(false);
    char16_t product[16] = {};
    DL_GetProductName(product, 16);
    COMMON_ReadInDeviceGlobalParameters(product);
    ok = DL_OpenStores() == RC_OK;
    if (!ok && error) *error = "factory stores: the stores cannot be opened";
    for (CStoreData* store : {pcScreenShots, pcDataLogger, pcDemodWave}) {
      if (!ok || !store || !store->CheckToc()) continue;
      if (store->Reorganize(nullptr) != RC_OK) {
        ok = false;
        if (error) *error = "factory stores: a store cannot be set up";
      }
    }
    if (DL_CloseStores() != RC_OK && ok) {
      ok = false;
      if (error) *error = "factory stores: the stores cannot be closed";
    }
  }
  plat::devio::SetBackend(previous);
  return ok;
}

bool LayOutFactoryDevice(const std::filesystem::path& deviceRoot, bool force, std::string* error) {
  // The order matters: the stores step works on the folders and the EEPROM contents, and a failed
  // step stops the ones after it.
  return LayOutFactoryImage(deviceRoot, force, error) &&
         sim::LayOutFactoryHardware(deviceRoot, force, error) && LayOutFactoryStores(deviceRoot, error);
}

}  // namespace host
