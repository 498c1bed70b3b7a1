// `ulmix screen`: a PNG of the running instrument's display.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/display/display.h"
#include "platform/gui/display/instrument_display.h"
#include "tools/ulmix/command.h"

namespace {

// Opens the display kept under the device root, copies one frame out of it and writes that frame
// as a PNG. The handler checks the complete command line before it touches the display, so a usage
// error leaves no file behind. A missing display and an output that cannot be written end with the
// same failure status but different messages.
const char kScreenHelp[] =
    "usage: ulmix screen [--root DIR] --out FILE.png\n"
    "\n"
    "Writes what the instrument's display shows now (DIR/hw/display.bin, made\n"
    "by `ulmix run` at power-on) as a 24-bit PNG file. After power-off it is the\n"
    "last picture the display showed. Changes nothing in DIR.\n"
    "\n"
    "Exit status: 0 written, 1 no display in DIR or FILE cannot be written,\n"
    "2 bad usage.\n";

int RunScreen(ulmix::Args& args) {
  const std::filesystem::path root = std::filesystem::absolute(ulmix::ApplyRoot(args));
  const std::optional<std::string> out = args.TakeOption("out");
  if (auto u = args.UnknownOption()) return ulmix::UsageError("screen", "unknown option " + *u);
  if (!args.Rest().empty()) return ulmix::UsageError("screen", "unexpected argument " + args.Rest().front());
  // An empty file name is treated like a missing option, which also makes the later uses of out
  // valid.
  if (!out || out->empty()) return ulmix::UsageError("screen", "--out FILE.png is needed");
  std::unique_ptr<plat::InstrumentDisplayView> view = plat::InstrumentDisplayView::Open(root);
  if (!view) {
    std::fprintf(stderr, "ulmix screen: %s: no instrument display (switch it on with ulmix run)\n",
                 (root / "hw" / "display.bin").string().c_str());
    return ulmix::kExitFailure;
  }
  // Handed to CopyFrame for the pixels and kept in this scope, so it lives until the PNG is
  // written and the size printed.
  std::vector<uint8_t> storage;
  const plat::PixelBuffer frame = view->CopyFrame(storage);
  if (!plat::WritePixelsPng(frame, *out)) {
    std::fprintf(stderr, "ulmix screen: %s: cannot be written\n", out->c_str());
    return ulmix::kExitFailure;
  }
  std::printf("%s: %d x %d\n", out->c_str(), frame.width, frame.height);
  return ulmix::kExitOk;
}

ulmix::Registration reg{"screen",
                        "write the running instrument's display as a PNG",
                        kScreenHelp,
                        RunScreen,
                        {ulmix::kRootOption, ulmix::Value("out")}};

}  // namespace
