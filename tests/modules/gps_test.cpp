// The GPS receiver of the scenario through the GPS module: fitted pin,
// power, chip text, a fixed and a moving position, silence when unpowered.
#include "modules/gps.h"

#include <cmath>

#include "modules_fixture.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"

namespace {

class GpsTest : public ModulesTest {
 protected:
  // The detect line goes low first, as it idles high without a receiver; then come power and
  // start. Position readings need both of these, and either one missing gives RC_DEVICE. Settings
  // made before this call are in place when the receiver comes up.
  void FitAndPower() {
    Set("Pins.GPS_DETECT", "0");
    ASSERT_EQ(GPS_PowerOn(true), RC_OK);
    ASSERT_EQ(GPS_Start(), RC_OK);
  }
};

TEST_F(GpsTest, PinsTellWhetherTheReceiverIsFittedAndPowered) {
  // Both start as true, so the first EXPECT_FALSE on each shows that the call really wrote its
  // result.
  bool present = true, on = true;
  ASSERT_EQ(GPS_DetectPin(&present), RC_OK);
  EXPECT_FALSE(present) << "the line idles high without a receiver";
  Set("Pins.GPS_DETECT", "0");
  ASSERT_EQ(GPS_DetectPin(&present), RC_OK);
  EXPECT_TRUE(present);
  ASSERT_EQ(GPS_IsPowerOn(&on), RC_OK);
  EXPECT_FALSE(on);
  Set("Gps.Powered", "1");  // left powered, as a scenario may start it
  ASSERT_EQ(GPS_IsPowerOn(&on), RC_OK);
  EXPECT_TRUE(on);
  ASSERT_EQ(GPS_PowerOn(false), RC_OK);
  ASSERT_EQ(GPS_IsPowerOn(&on), RC_OK);
  EXPECT_FALSE(on);
}

TEST_F(GpsTest, FixedPositionAndChipText) {
  Set("Gps.Fix", "1");
  Set("Gps.Latitude", "-33.8568");
  Set("Gps.Longitude", "151.2153");
  Set("Gps.Altitude", "42");
  Set("Gps.Satellites", "11");
  Set("Gps.Chip", "TestChip 3.1");
  FitAndPower();
  // The length passed with the buffer counts char16_t elements, not bytes; the 12 characters of
  // the name and their terminator fit easily.
  char16_t chip[40] = {};
  ASSERT_EQ(GPS_DetectChip(chip, 40), RC_OK);
  EXPECT_EQ(plat::WString(chip), u"TestChip 3.1");
  sDL_GPS g{};
  ASSERT_EQ(GPS_GetLocationData(&g, 0), RC_OK);
  EXPECT_EQ(g.ulStatus, kGPS_STATUS_FIX);
  EXPECT_EQ(g.ulSatellites, 11u);
  // At 111.32 km per degree, 1e-5 degrees of latitude is about 1.1 m.
  EXPECT_NEAR(g.rdLatitude, -33.8568, 1e-5);
  EXPECT_NEAR(g.rdLongitude, 151.2153, 1e-5);
  EXPECT_NEAR(g.rfAltitude, 42.0f, 0.05f);
  EXPECT_NEAR(g.rfSpeed, 0.0f, 0.01f);
}

// 10 m/s north for a simulated while: the latitude grows by 10 m per
// second (1 degree is 111.32 km), the course is north.
TEST_F(GpsTest, MovingPositionAdvancesWithTime) {
  Set("Gps.Fix", "1");
  Set("Gps.Latitude", "10");
  Set("Gps.Longitude", "20");
  Set("Gps.NorthSpeed", "10");
  FitAndPower();
  sDL_GPS first{}, later{};
  ASSERT_EQ(GPS_GetLocationData(&first, 0), RC_OK);
  const uint64_t t0 = sim::NowMicros();
  plat::Sleep(200);
  ASSERT_EQ(GPS_GetLocationData(&later, 0), RC_OK);
  // The elapsed time is measured because the sleep may last longer than asked. After exactly 0.2 s
  // the expected move is 2 m, about 0.000018 degrees; the 1 m tolerance allows for 0.1 s between a
  // reading and its time stamp.
  const double seconds = static_cast<double>(sim::NowMicros() - t0) / 1e6;
  EXPECT_GT(later.rdLatitude, first.rdLatitude);
  EXPECT_NEAR((later.rdLatitude - first.rdLatitude) * 111320.0, 10.0 * seconds, 1.0);
  EXPECT_NEAR(later.rdLongitude, 20.0, 1e-6);
  EXPECT_NEAR(later.rfSpeed, 10.0f, 0.05f);
  EXPECT_NEAR(later.rfCourse, 0.0f, 0.1f);
}

TEST_F(GpsTest, NoFixClearsTheStatusButKeepsTheLastPosition) {
  Set("Gps.Fix", "1");
  Set("Gps.Latitude", "1.5");
  FitAndPower();
  sDL_GPS g{};
  ASSERT_EQ(GPS_GetLocationData(&g, 0), RC_OK);
  Set("Gps.Fix", "0");
  // The same record is passed again: losing the fix is still RC_OK, so a caller must look at
  // ulStatus to know that the position is an old one.
  ASSERT_EQ(GPS_GetLocationData(&g, 0), RC_OK);
  EXPECT_EQ(g.ulStatus, kGPS_STATUS_NONE);
  EXPECT_NEAR(g.rdLatitude, 1.5, 1e-5);
}

// An unpowered or missing receiver, or one never started, leaves the
// caller's record as it was.
TEST_F(GpsTest, SilentReceiverLeavesTheRecordUnchanged) {
  sDL_GPS g{};
  // An arbitrary mark that shows any write to the record. The steps below then lack one condition
  // at a time: the start, the power, and the start again after GPS_Stop.
  g.ulStatus = 77;
  EXPECT_EQ(GPS_GetLocationData(&g, 0), RC_DEVICE) << "not started";
  Set("Pins.GPS_DETECT", "0");
  ASSERT_EQ(GPS_Start(), RC_OK);
  EXPECT_EQ(GPS_GetLocationData(&g, 0), RC_DEVICE) << "not powered";
  char16_t chip[40] = u"old";
  EXPECT_EQ(GPS_DetectChip(chip, 40), RC_DEVICE);
  EXPECT_EQ(plat::WString(chip), u"old");
  EXPECT_EQ(g.ulStatus, 77u);
  GPS_Stop();
  ASSERT_EQ(GPS_PowerOn(true), RC_OK);
  EXPECT_EQ(GPS_GetLocationData(&g, 0), RC_DEVICE) << "stopped";
}

TEST_F(GpsTest, LogFileIsUsedOnlyWhenItExists) {
  EXPECT_FALSE(GPS_LogGpsFileCheck(u"GNSS_LOG.txt"));
  ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\LogFiles"));
  // An empty file is enough, since only its existence switches the logging on.
  ASSERT_TRUE(plat::fs::WriteFileAtomic(u"\\NAND Flash\\LogFiles\\GNSS_LOG.txt", "", 0));
  ASSERT_TRUE(GPS_LogGpsFileCheck(u"GNSS_LOG.txt"));
  GPS_LogGpsStateSet(true);
  Set("Gps.Fix", "1");
  FitAndPower();
  sDL_GPS g{};
  ASSERT_EQ(GPS_GetLocationData(&g, 0), RC_OK);
  GPS_LogGpsDeinit();
  ASSERT_EQ(GPS_GetLocationData(&g, 0), RC_OK);
  std::string log;
  ASSERT_TRUE(plat::fs::ReadWholeFile(u"\\NAND Flash\\LogFiles\\GNSS_LOG.txt", log));
  // Equal first and last positions rule out a second GPGGA sentence, so the reading after
  // GPS_LogGpsDeinit added none.
  EXPECT_EQ(log.find("$GPGGA"), log.rfind("$GPGGA")) << "one second logged, none after the log ended";
  EXPECT_NE(log.find("$GPRMC"), std::string::npos);
}

}  // namespace
