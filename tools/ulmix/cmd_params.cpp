// `ulmix params`: the device global parameters a product ends up with.
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/device_type.h"
#include "common/global_parameters.h"
#include "common/ini_number.h"
#include "common/parameter_table.h"
#include "common/product_identity.h"
#include "datalogger/dev_config.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/kernel/device_root.h"
#include "platform/text/text.h"
#include "sim/instrument.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/tool_clock.h"

namespace {

// Prints the parameter table after loading it for one product. RunParams settles the identifier
// from the option, else from the simulated EEPROM through DeviceProductId, else from the factory
// identity, and hands it to COMMON_ReadInDeviceGlobalParameters. That call comes before the
// printing loop, because the table's entries hold pointers to variables, which ValueText reads at
// print time. The device I/O backend is shared state that DeviceProductId sets and clears around
// its bus calls.
constexpr const char* kHelp =
    "usage: ulmix params [--root DIR] [--product ID]\n"
    "\n"
    "Applies the product's common and device parameter files (named by the\n"
    "variants file in the device's \\Windows\\) as the programs do at start and\n"
    "prints every parameter in table order as name=value (bools true/false,\n"
    "dates day.month.year), then g_eDeviceType=N.\n"
    "Without --product the product is the one the device uses: the product\n"
    "identifier of the identity record in its CPU-module EEPROM; a device\n"
    "without virtual hardware (or with an invalid record) uses the one its\n"
    "factory identity (\\NAND Flash\\Device\\DevConfig.ini) names; none found\n"
    "means the empty identifier, which falls back to the variant \"unknown\".\n";

// Casts the entry's untyped pointer by its type tag, so a tag that does not match the variable
// would read the wrong bytes. A new type needs a case here, or it prints as "?".
std::string ValueText(const sPARAMETER_ENTRY& e) {
  switch (e.type) {
    case PARAM_BOOL:
      return *static_cast<const bool*>(e.variable) ? "true" : "false";
    case PARAM_INT:
      return std::to_string(*static_cast<const int32_t*>(e.variable));
    case PARAM_FLOAT:
      return IniFloatText(*static_cast<const float*>(e.variable));
    case PARAM_DOUBLE:
      return IniDoubleText(*static_cast<const double*>(e.variable));
    case PARAM_TEXT:
      return plat::WideToUtf8(
          plat::FieldView(static_cast<const char16_t*>(e.variable), static_cast<size_t>(e.maxLength)));
    case PARAM_DATE: {
      const auto* d = static_cast<const sDATE*>(e.variable);
      // Day and month are not padded: 5 March 2012 prints as 5.3.2012.
      return std::to_string(d->day) + "." + std::to_string(d->month) + "." + std::to_string(d->year);
    }
    default:
      return "?";
  }
}

// The identifier the programs read at start (bus 2, EEPROM identity), when the
// device has its virtual hardware; nothing is laid out or written for it.
bool DeviceProductId(char16_t (&productId)[16]) {
  std::error_code ec;
  if (!std::filesystem::exists(plat::DeviceRoot() / "hw", ec)) return false;
  // The identity read's bus time passes in instrument time of the tool's own.
  plat::InstrumentClockSettings fast;
  fast.asFastAsPossible = true;
  const ulmix::ToolClock clock(fast);
  std::string error;
  auto instrument = sim::Instrument::Create(plat::DeviceRoot(), &error);
  if (!instrument) return false;
  instrument->LeaveBusTimeUncounted();
  plat::devio::SetBackend(instrument);
  const bool ok = I2C_Init(2) == RC_OK && I2C_SetFrequency(2, 100000) == RC_OK &&
                  DL_GetProductName(productId, 16) == RC_OK;
  plat::devio::SetBackend(nullptr);
  return ok;
}

int RunParams(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  const auto product = args.TakeOption("product");
  std::error_code ec;
  // A root that does not exist passes; only an existing path that is no directory is refused.
  if (std::filesystem::exists(root, ec) && !std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr,
                 "ulmix params: %s is not a device directory (lay one out with: ulmix image --root DIR)\n",
                 root.c_str());
    return ulmix::kExitFailure;
  }
  if (!args.Rest().empty()) return ulmix::UsageError("params", "unexpected argument " + args.Rest()[0]);

  char16_t productId[16] = {};
  if (product) {
    // The 16 units include the terminator, so 15 characters fit and a longer identifier is a usage
    // error instead of being cut short.
    if (!plat::CopyBounded(productId, 16, plat::Utf8ToWide(*product)))
      return ulmix::UsageError("params", "a product identifier has at most 15 characters");
  } else if (!DeviceProductId(productId)) {
    COMMON_GetFactoryProductId(productId, 16);
  }
  COMMON_ReadInDeviceGlobalParameters(productId);
  for (size_t i = 0; i < g_nParameterTableSize; ++i) {
    const sPARAMETER_ENTRY& e = g_asParameterTable[i];
    std::printf("%s=%s\n", plat::WideToUtf8(plat::FieldView(e.name)).c_str(), ValueText(e).c_str());
  }
  std::printf("g_eDeviceType=%d\n", static_cast<int>(g_eDeviceType));
  return ulmix::kExitOk;
}

ulmix::Registration reg{"params",
                        "show the device global parameters of a product",
                        kHelp,
                        RunParams,
                        {ulmix::kRootOption, ulmix::Value("product")}};

}  // namespace
