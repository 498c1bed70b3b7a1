// "\Windows\explorer.exe" of the virtual instrument: the OS's desktop, which
// the shell starts in some connection modes. It notes that it ran (one line
// per start in DIR/hw/explorer.log) and ends.
#include <fstream>

#include "platform/kernel/device_root.h"

int main() {
  std::ofstream(plat::DeviceRoot() / "hw" / "explorer.log", std::ios::app) << "started\n";
  return 0;
}
