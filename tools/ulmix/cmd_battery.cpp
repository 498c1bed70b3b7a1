// `ulmix battery`: the capacity model on a battery capacity file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hwdriver/battery.h"
#include "platform/fs/fs.h"
#include "tools/ulmix/command.h"

namespace {

// Runs one capacity calculation from the command line and prints its outcome. RunBattery checks
// the options with Number, copies the host file into a scratch device root named after the process
// id, and loads it from there. It then samples the model with the same voltage and temperature as
// often as asked. The load has to come before the samples, because these pass no table of their
// own.
const char kHelp[] =
    "usage: ulmix battery FILE.bci --voltage V --temp T [--samples N]\n"
    "\n"
    "Loads the capacity file (GetBattIniFile), feeds N samples (default 1) of\n"
    "voltage V and temperature T to GetBatteryState and prints result= and capacity=.\n";

// strtod stops at the first character it cannot use, so its end must be the string's end: "3.7"
// passes, "3.7V" does not. The empty string needs its own test, since there both ends coincide.
bool Number(const std::string& s, double* out) {
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}

int RunBattery(ulmix::Args& args) {
  const auto voltage = args.TakeOption("voltage");
  const auto temp = args.TakeOption("temp");
  const auto samples = args.TakeOption("samples");
  if (args.Rest().size() != 1 || !voltage || !temp)
    return ulmix::UsageError("battery", "expected FILE.bci --voltage V --temp T");
  double v = 0, t = 0, n = 1;
  if (!Number(*voltage, &v) || !Number(*temp, &t))
    return ulmix::UsageError("battery", "voltage and temperature are numbers");
  // n is a double, so a fraction shows up against its integer part: 2.5 differs from 2 and is
  // refused, while "1e3" passes as 1000.
  if (samples && (!Number(*samples, &n) || n < 1 || n > 1e6 || n != static_cast<long>(n)))
    return ulmix::UsageError("battery", "--samples takes a count 1-1000000");
  std::ifstream in(args.Rest()[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ulmix battery: %s: cannot be read\n", args.Rest()[0].c_str());
    return ulmix::kExitFailure;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The reader works on instrument paths: give the file a scratch instrument.
  const auto root = std::filesystem::temp_directory_path() / ("ulmix-battery-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "fs");
  plat::fs::SetDeviceRoot(root);
  const std::string text = bytes.str();
  plat::fs::WriteFileAtomic(u"\\battery.bci", text.data(), text.size());
  eReturnCode rc = GetBattIniFile(u"\\battery.bci");
  // Stays in the output if GetBatteryState writes no capacity.
  uint16_t capacity = BATT_INVALID_CAPACITY;
  // In the loop the code of the last sample is the one reported. After a failed load the model is
  // still asked once for a capacity, but its code is dropped so that result= shows the load error.
  if (rc == RC_OK)
    for (long i = 0; i < static_cast<long>(n); ++i)
      rc = GetBatteryState(static_cast<float>(v), static_cast<float>(t), &capacity);
  else
    GetBatteryState(static_cast<float>(v), static_cast<float>(t), &capacity);
  std::error_code ec;
  // The error_code form does not throw, so a failed clean-up changes neither the output nor the
  // exit code.
  std::filesystem::remove_all(root, ec);
  std::printf("result=%d\ncapacity=%u\n", static_cast<int>(rc), capacity);
  return rc == RC_OK ? ulmix::kExitOk : ulmix::kExitFailure;
}

ulmix::Registration g_reg{"battery",
                          "capacity of a battery capacity file",
                          kHelp,
                          RunBattery,
                          {ulmix::Value("voltage"), ulmix::Value("temp"), ulmix::Value("samples")}};

}  // namespace
