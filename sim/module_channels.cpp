// "MOD1:" (the module control input and the command journal) and "GPS1:"
// (the GPS receiver's sentences).
#include "sim/module_channels.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/devio/module_requests.h"
#include "sim/channels.h"
#include "sim/gpio_model.h"
#include "sim/instrument.h"
#include "sim/module_journal.h"
#include "sim/module_settings.h"
#include "sim/timebase.h"

namespace sim {
namespace {

// Serves two channels from the instrument's shared hardware state. The control channel copies
// inputs out, takes acknowledgements and appends journal lines, while the GPS channel composes its
// sentences anew at each read from the GPS inputs and the current time. Both apply due scenario
// changes before they look at any input, and they do so before taking the state lock, since
// ApplyDueEvents takes that lock itself.
static_assert(sizeof(modreq::ControlReply) == sizeof(ModuleControlInputs));
// Replies are copied out whole with memcpy, so the request structs and the state structs must
// share one layout. The offset checks catch reordered fields that leave the size unchanged.
static_assert(offsetof(modreq::ControlReply, errorBlinks) == offsetof(ModuleControlInputs, errorBlinks));
static_assert(offsetof(modreq::ControlReply, declinationDeg) ==
              offsetof(ModuleControlInputs, declinationDeg));
static_assert(sizeof(modreq::RecordsReply) == sizeof(ModuleRecordInputs));
static_assert(offsetof(modreq::RecordsReply, maxPerStart) == offsetof(ModuleRecordInputs, maxPerStart));
static_assert(modreq::kRecordKindMixed == kRecordKindMixed &&
              modreq::kRecordStoreDemodWave == kRecordStoreDemodWave);
static_assert(modreq::kFlagLimitsGiven == kModuleFlagLimitsGiven &&
              modreq::kFlagCountdownStop == kModuleFlagCountdownStop);

// Each request checks its buffer before touching the state. *returned stays 0 on failure and for
// requests that give nothing back.
class ModuleControlChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    *returned = 0;
    inst_->ApplyDueEvents();
    HardwareState& st = inst_->State();
    if (code == modreq::kIoctlReadControl) {
      if (!out || outSize < sizeof(modreq::ControlReply)) return Fail(plat::err::kInsufficientBuffer);
      HardwareState::Lock l(st);
      std::memcpy(out, &st.Data().modules.control, sizeof(modreq::ControlReply));
      *returned = sizeof(modreq::ControlReply);
      return true;
    }
    if (code == modreq::kIoctlNextTimedChange) {
      if (!out || outSize < sizeof(uint64_t)) return Fail(plat::err::kInsufficientBuffer);
      // Called without the state lock, which it takes itself.
      const uint64_t next = inst_->NextTimedChangeInMs();
      // Copied bytewise, so the caller's buffer needs no particular alignment.
      std::memcpy(out, &next, sizeof next);
      *returned = sizeof next;
      return true;
    }
    if (code == modreq::kIoctlReadRecords) {
      if (!out || outSize < sizeof(modreq::RecordsReply)) return Fail(plat::err::kInsufficientBuffer);
      HardwareState::Lock l(st);
      std::memcpy(out, &st.Data().modules.records, sizeof(modreq::RecordsReply));
      *returned = sizeof(modreq::RecordsReply);
      return true;
    }
    if (code == modreq::kIoctlAcknowledge) {
      uint32_t what = 0;
      if (!in || inSize < sizeof what) return Fail(plat::err::kInvalidParameter);
      std::memcpy(&what, in, sizeof what);
      HardwareState::Lock l(st);
      ModuleControlInputs& c = st.Data().modules.control;
      // Quit and restart are flags, so acknowledging them twice is harmless. The other two are
      // counters, and every repeat adds one.
      if (what == modreq::kAckQuit)
        c.quit = 0;
      else if (what == modreq::kAckRestart)
        c.restart = 0;
      else if (what == modreq::kAckRestartMade)
        ++c.restartsDone;
      else if (what == modreq::kAckStartBegun)
        ++c.startsBegun;
      else
        return Fail(plat::err::kInvalidParameter);
      return true;
    }
    if (code == modreq::kIoctlJournal) {
      // A null pointer is refused even at length 0, while an empty line with a valid pointer
      // writes a blank entry.
      if (!in || inSize > modreq::kJournalLineMax) return Fail(plat::err::kInvalidParameter);
      std::string line(static_cast<const char*>(in), inSize);
      // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where char
      // is signed and being blanked.
      for (char& ch : line)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';  // one line per entry, whatever was passed
      HardwareState::Lock l(st);  // keeps the lines of both programs whole and in order
      std::ofstream f(st.Directory() / "modules.log", std::ios::app | std::ios::binary);
      f << line << '\n';
      // Flushing here lets a failed write reach the caller as the request's result; left to the
      // destructor it would go unnoticed.
      return static_cast<bool>(f.flush()) || Fail(plat::err::kGenFailure);
    }
    return Fail(plat::err::kNotSupported);
  }
};

// The checksum is the XOR of the characters between "$" and "*": the body "AB" gives 0x41 ^ 0x42 =
// 0x03 and so "$AB*03" with CR LF.
std::string WithChecksum(const std::string& body) {
  uint8_t sum = 0;
  for (char ch : body) sum ^= static_cast<uint8_t>(ch);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Writes degrees and minutes run together, then the hemisphere: 48.5 as a latitude becomes
// "4830.0000,N", and -11.25 as a longitude "01115.0000,W". Zero counts as N or E.
std::string Angle(double deg, bool latitude) {
  const double a = std::fabs(deg);
  int whole = static_cast<int>(a);
  double minutes = (a - whole) * 60.0;
  // From 59.99995 on, four decimals would print as 60.0000, so the value carries into the next
  // whole degree.
  if (minutes >= 59.99995) minutes = 0, ++whole;
  char buf[32];
  std::snprintf(buf, sizeof buf, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", whole, minutes,
                latitude ? (deg < 0 ? 'S' : 'N') : (deg < 0 ? 'W' : 'E'));
  return buf;
}

// The receiver talks while it is fitted (GPS_DETECT low) and powered (GPS_PWR).
class GpsChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;
  bool IoControl(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) override {
    *returned = 0;
    return Fail(plat::err::kNotSupported);
  }
  // A silent receiver is a successful read of 0 bytes; only a pin absent from the wiring table is
  // an error. Each read begins a new set of sentences, and text beyond size is cut off and not
  // kept for the next read.
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) override {
    *bytesRead = 0;
    inst_->ApplyDueEvents();
    const PinWiring* detect = FindPin("GPS_DETECT");
    const PinWiring* power = FindPin("GPS_PWR");
    if (!detect || !power) return Fail(plat::err::kNotSupported);
    if (inst_->Gpio().Get(detect->bank, detect->pin) != 0 || inst_->Gpio().Get(power->bank, power->pin) == 0)
      return true;  // silent
    // The inputs are copied under the lock and formatted after it, so building the text does not
    // hold up other users of the state.
    GpsInputs g;
    const uint64_t now = NowMicros();
    {
      HardwareState::Lock l(inst_->State());
      g = inst_->State().Data().modules.gps;
    }
    const std::string text = Sentences(g, now);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, text.size()));
    std::memcpy(buffer, text.data(), n);
    *bytesRead = n;
    return true;
  }

  // Depends on its arguments alone, so GpsSentences gets the same text as a channel read for the
  // same inputs and time.
  static std::string Sentences(const GpsInputs& g, uint64_t now) {
    // Time of day from whole seconds, wrapping every 24 hours: 3725 s gives "010205.00".
    const uint64_t s = now / 1000000;
    char time[16];
    std::snprintf(time, sizeof time, "%02u%02u%02u.00", static_cast<unsigned>(s / 3600 % 24),
                  static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
    double lat = 0, lon = 0;
    GpsPositionAt(g, now, &lat, &lon);
    const double speedKnots = std::hypot(g.northMps, g.eastMps) * 1.943844;
    // With east as the first argument the angle runs clockwise from north: due east is 90, and due
    // west comes out as -90 and becomes 270.
    double course = std::atan2(g.eastMps, g.northMps) * 180.0 / 3.14159265358979323846;
    if (course < 0) course += 360.0;
    // The extra zero byte ends the string even when the name fills the whole chip array.
    char chip[sizeof g.chip + 1] = {};
    std::memcpy(chip, g.chip, sizeof g.chip);
    std::string out = WithChecksum(std::string("PULMX,CHIP,") + chip);
    char buf[160];
    if (g.fix) {
      std::snprintf(buf, sizeof buf, "GPGGA,%s,%s,%s,1,%02u,0.9,%.1f,M,0.0,M,,", time,
                    Angle(lat, true).c_str(), Angle(lon, false).c_str(), g.satellites, g.altitudeM);
      out += WithChecksum(buf);
      std::snprintf(buf, sizeof buf, "GPRMC,%s,A,%s,%s,%.2f,%.1f,010126,,,A", time, Angle(lat, true).c_str(),
                    Angle(lon, false).c_str(), speedKnots, course);
      out += WithChecksum(buf);
    } else {
      // Without a fix the position fields are empty but their commas stay, so later fields keep
      // their places. The satellite count is still reported.
      std::snprintf(buf, sizeof buf, "GPGGA,%s,,,,,0,%02u,,,M,,M,,", time, g.satellites);
      out += WithChecksum(buf);
      std::snprintf(buf, sizeof buf, "GPRMC,%s,V,,,,,,,010126,,,N", time);
      out += WithChecksum(buf);
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<plat::devio::Channel> MakeModuleControlChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<ModuleControlChannel>(std::move(instrument));
}

std::unique_ptr<plat::devio::Channel> MakeGpsChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<GpsChannel>(std::move(instrument));
}

// Gives code outside this file access to the sentences, since GpsChannel is local to it.
std::string GpsSentences(const GpsInputs& g, uint64_t nowMicros) {
  return GpsChannel::Sentences(g, nowMicros);
}

}  // namespace sim
