// `ulmix battery`: the capacity model on a battery capacity file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hwdriver/battery.h"
#include "platform/fs/fs.h"
#include "platform/fs/host_file.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/number_option.h"

namespace {

// Runs the battery driver's capacity calculation on a host file, with no running instrument.
// RunBattery checks the options first, then reads the file into memory and copies it into a
// scratch device root named after the process id, because GetBattIniFile takes a device path.
// GetBatteryState is asked after that load, and the scratch folder is removed before the result is
// printed. The exit status follows the return code that is printed.
const char kHelp[] =
    "usage: ulmix battery FILE.bci --voltage V --temp T [--samples N]\n"
    "\n"
    "Loads the capacity file (GetBattIniFile), feeds N samples (default 1) of\n"
    "voltage V (0 to 100) and temperature T (-100 to 200 degrees C) to\n"
    "GetBatteryState and prints result= and capacity=. FILE is at most 1 MiB.\n";

// A capacity file is a short table of levels: far less than this.
constexpr uint64_t kMaxCapacityFileBytes = 1u << 20;

int RunBattery(ulmix::Args& args) {
  const auto voltage = args.TakeOption("voltage");
  const auto temp = args.TakeOption("temp");
  const auto samples = args.TakeOption("samples");
  if (args.Rest().size() != 1 || !voltage || !temp)
    return ulmix::UsageError("battery", "expected FILE.bci --voltage V --temp T");
  const std::optional<double> v = ulmix::ParseDecimal(*voltage, 0, 100);
  if (!v) return ulmix::UsageError("battery", ulmix::BadNumber("--voltage", *voltage, "0 to 100 V"));
  const std::optional<double> t = ulmix::ParseDecimal(*temp, -100, 200);
  if (!t) return ulmix::UsageError("battery", ulmix::BadNumber("--temp", *temp, "-100 to 200 degrees C"));
  // Without --samples the count is 1. A value that does not parse or is out of range leaves n
  // empty and ends the command below, so *n in the loop is 1 to 1000000.
  const std::optional<int64_t> n = samples ? ulmix::ParseWhole(*samples, 1, 1000000) : 1;
  if (!n)
    return ulmix::UsageError("battery", ulmix::BadNumber("--samples", *samples, "a count 1 to 1000000"));
  std::string text, error;
  if (!plat::fs::ReadHostFile(args.Rest()[0], {kMaxCapacityFileBytes, "capacity file"}, &text, &error)) {
    std::fprintf(stderr, "ulmix battery: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  // The reader works on instrument paths: give the file a scratch instrument.
  std::error_code ec;
  const auto root =
      std::filesystem::temp_directory_path(ec) / ("ulmix-battery-" + std::to_string(::getpid()));
  // create_directories returns false for a folder that already exists, so the comma expression
  // tests ec instead. If the temporary folder was not found, nothing is created.
  if (ec || (std::filesystem::create_directories(root / "fs", ec), ec)) {
    std::fprintf(stderr, "ulmix battery: %s: cannot be created: %s\n", (root / "fs").string().c_str(),
                 ec.message().c_str());
    return ulmix::kExitFailure;
  }
  plat::fs::SetDeviceRoot(root);
  if (!plat::fs::WriteFileAtomic(u"\\battery.bci", text.data(), text.size())) {
    std::filesystem::remove_all(root, ec);
    std::fprintf(stderr, "ulmix battery: %s: the copy cannot be written\n", (root / "fs").string().c_str());
    return ulmix::kExitFailure;
  }
  eReturnCode rc = GetBattIniFile(u"\\battery.bci");
  uint16_t capacity = BATT_INVALID_CAPACITY;
  // Each pass feeds the same V and T, and rc keeps the code of the last one. After a failed load
  // the state is asked once and its code dropped, so result= still shows the load error.
  if (rc == RC_OK)
    for (int64_t i = 0; i < *n; ++i)
      rc = GetBatteryState(static_cast<float>(*v), static_cast<float>(*t), &capacity);
  else
    GetBatteryState(static_cast<float>(*v), static_cast<float>(*t), &capacity);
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
