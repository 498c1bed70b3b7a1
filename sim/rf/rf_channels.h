// The device channels of the FPGA and DDC models.
#pragma once

#include <memory>

#include "platform/devio/devio.h"
#include "sim/rf/ddc_model.h"
#include "sim/rf/fpga_model.h"

namespace sim::rf {

std::unique_ptr<plat::devio::Channel> MakeFpgaChannel(std::shared_ptr<FpgaModel> model);
std::unique_ptr<plat::devio::Channel> MakeDdcChannel(std::shared_ptr<DdcModel> model);

}  // namespace sim::rf
