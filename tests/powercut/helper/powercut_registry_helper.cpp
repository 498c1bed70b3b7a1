// powercut_registry_helper ROOT OPERATION: one change of the registry of
// the device root ROOT, run to its end (exit 0) unless the process is
// killed on the way. Operations:
//   selftest  the self-test records of a new boot written over the old ones
//   import    a .reg text that adds, changes and deletes keys and values
#include <string>

#include "platform/kernel/device_root.h"
#include "platform/registry/registry.h"
#include "shell/selftest_records.h"
#include "tests/powercut/helper/registry_cut_data.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  plat::SetDeviceRoot(argv[1]);
  const std::string op = argv[2];
  if (op == "selftest") {
    const sSELFTEST_TABLE table = powercut::SelfTestTable(true);
    return SELFTEST_WriteRecords(&table) == RC_OK ? 0 : 5;
  }
  if (op == "import") {
    std::string error;
    return plat::reg::ImportRegText(powercut::kRegistryImport, &error) ? 0 : 6;
  }
  return 2;
}
