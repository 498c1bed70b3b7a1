// The board table against the drivers' device table: every device the
// drivers address has a row at its bus and address, so that the virtual
// instrument answers wherever the system looks.
#include "sim/board.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "hwdriver/i2c.h"
#include "platform/text/text.h"

namespace {

TEST(Board, EveryDeviceOfTheDriversTableHasARow) {
  std::set<std::pair<int, int>> rows;
  for (const sim::BoardDevice& d : sim::Board()) rows.insert({d.bus, d.address});
  for (const sI2C_DEVICES_DEF& def : g_asI2C_DEVICES)
    EXPECT_TRUE(rows.count({def.device.bus, def.device.address}))
        << plat::WideToUtf8(def.name) << " at " << int(def.device.bus) << ":" << int(def.device.address);
}

TEST(Board, EachAccessoryIdentitySitsInFrontOfItsSlotsEeprom) {
  int identities = 0;
  for (const sim::BoardDevice& id : sim::Board()) {
    if (id.model != sim::BoardModel::AccessoryIdentity) continue;
    ++identities;
    bool found = false;
    for (const sim::BoardDevice& e : sim::Board())
      if (e.model == sim::BoardModel::Eeprom && e.eeprom == id.eeprom)
        found = e.bus == id.bus && e.address == id.address && e.accessory == id.accessory;
    EXPECT_TRUE(found) << id.bus << ":" << int(id.address);
  }
  EXPECT_EQ(identities, 4);
}

}  // namespace
