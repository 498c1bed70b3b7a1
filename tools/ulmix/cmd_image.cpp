// `ulmix image`: lays out the factory image into a device root.
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/factory_device.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/tool_clock.h"

namespace {

constexpr const char* kHelp =
    "usage: ulmix image [--root DIR] [--force] [--speed N|max]\n"
    "\n"
    "Lays out the factory image into DIR (default $ULMIX_ROOT, else ./ulmix-device):\n"
    "the instrument's files into DIR/fs, the volumes \\NAND Flash\\ (512 MiB) and\n"
    "\\SD Memory\\ (2 GiB), the registry seed, the virtual hardware's factory state\n"
    "(EEPROM contents) and the three data stores with empty, trusted tables of\n"
    "contents. What is already there is kept unless --force is given.\n"
    "Ends with the instrument time the EEPROM's writes took:\n" ULMIX_SPEED_HELP;

int RunImage(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  const bool force = args.TakeFlag("force");
  const auto speed = ulmix::TakeSpeed(args, "image");
  if (!speed) return ulmix::kExitUsage;
  if (!args.Rest().empty()) return ulmix::UsageError("image", "unexpected argument " + args.Rest()[0]);
  if (force && ulmix::RefuseWhenRootInUse("image", root)) return ulmix::kExitFailure;
  const ulmix::ToolClock clock(*speed);
  std::string error;
  if (!host::LayOutFactoryDevice(std::filesystem::absolute(root), force, &error)) {
    std::fprintf(stderr, "ulmix image: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  clock.Report();
  return ulmix::kExitOk;
}

ulmix::Registration reg{"image",
                        "lay out the factory image of a virtual instrument",
                        kHelp,
                        RunImage,
                        {ulmix::kRootOption, ulmix::Flag("force"), ulmix::kSpeedOption}};

}  // namespace
