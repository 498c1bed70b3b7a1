// store_cut_helper ROOT OPERATION: runs one store operation on the device
// root ROOT against the virtual instrument's EEPROM, then prints the number
// of write-type file operations it made. OPERATION is "write" (two single
// records, a compressed series of three, then the TOC save), "rebuild" or
// "purge". Under ULMIX_FS_CUT_AFTER_WRITES=k the file system ends the
// process before its k-th write, as a power cut would.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/stores.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "sim/instrument.h"
#include "tests/platform_fs/power_cut/power_cut.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  fstest::ArmPowerCutFromEnvironment();
  plat::SetDeviceRoot(argv[1]);
  plat::VirtualClock clock(5000);
  plat::ScopedClock scoped(clock);
  std::string error;
  auto instrument = sim::Instrument::Create(argv[1], &error);
  if (!instrument) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 3;
  }
  plat::devio::SetBackend(instrument);
  if (I2C_Init(2) != RC_OK) return 4;
  g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
  const char* op = argv[2];
  {
    CStoreData store(u"\\NAND Flash\\DataLogger\\", u"dat", DL_DataLoggerChecksumHooks());
    if (!std::strcmp(op, "write")) {
      for (int i = 0; i < 2; ++i) {
        sDL_RECORD_PLAN single;
        single.seed = 100 + static_cast<uint32_t>(i);
        single.typeFiles = {0};
        DL_WriteRecord(store, single);
      }
      sDL_RECORD_PLAN series;
      series.series = true;
      series.measurements = 3;
      series.compressed = true;
      DL_WriteRecord(store, series);
      store.SaveToc();
    } else if (!std::strcmp(op, "rebuild")) {
      store.Reorganize({});
    } else if (!std::strcmp(op, "purge")) {
      store.PurgeMarked({});
      store.SaveToc();
    } else {
      return 2;
    }
    store.Close();
  }
  std::printf("%llu\n", static_cast<unsigned long long>(plat::fs::WriteCount()));
  I2C_DeInit(2);
  plat::devio::SetBackend(nullptr);
  return 0;
}
