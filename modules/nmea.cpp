/*
 * Turns receiver text into an NmeaState, one line at a time. ParseNmeaText cuts a block into
 * lines; ParseNmeaSentence checks the frame and checksum, splits the body at its commas and hands
 * the fields to the handler for the sentence type. The handlers validate the fields they use
 * before they write to a copy of the state, which replaces the caller's state only on success. A
 * failure changes nothing but the rejected count.
 */
#include "modules/nmea.h"

#include <charconv>
#include <vector>

namespace modules {
namespace {

constexpr size_t kMaxSentence = 82;  // the standard's limit, "$" to line end
constexpr size_t kChipChars = 39;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The views point into body, so they must not outlive the caller's line. Empty fields are kept,
// since the handlers address fields by position: "A,,B" gives "A", "" and "B". An empty body still
// gives one empty field, so f[0] exists.
std::vector<std::string_view> Fields(std::string_view body) {
  std::vector<std::string_view> f;
  size_t from = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i == body.size() || body[i] == ',') {
      f.push_back(body.substr(from, i - from));
      from = i + 1;
    }
  }
  return f;
}

bool Number(std::string_view s, double* out) {
  if (s.empty() || s.size() > 20) return false;
  // This filter keeps out exponents, "inf" and "nan", which from_chars would accept. The test for
  // p == end below refuses leftovers such as the second dot in "1.2.3".
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, *out);
  return ec == std::errc() && p == end;
}

bool Unsigned(std::string_view s, uint32_t max, uint32_t* out) {
  // Nine digits reach at most 999999999, so v cannot overflow 32 bits.
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// "ddmm.mmmm" / "dddmm.mmmm" with its hemisphere.
bool Angle(std::string_view value, std::string_view hemisphere, bool latitude, double* out) {
  const size_t degreeDigits = latitude ? 2 : 3;
  const size_t dot = value.find('.');
  // The dot's place fixes the number of degree digits: index 4 for latitude, 5 for longitude. A
  // missing dot gives npos and fails here too.
  if (dot != degreeDigits + 2 || hemisphere.size() != 1) return false;
  uint32_t degrees = 0;
  double minutes = 0;
  if (!Unsigned(value.substr(0, degreeDigits), latitude ? 90 : 180, &degrees) ||
      !Number(value.substr(degreeDigits), &minutes) || minutes < 0 || minutes >= 60)
    return false;
  // "4807.038" splits into 48 degrees and 07.038 minutes, giving 48 + 0.1173 = 48.1173.
  double v = degrees + minutes / 60.0;
  // 90 degrees passes the check on whole degrees, but "9000.500" is beyond the pole and stops
  // here.
  if (v > (latitude ? 90.0 : 180.0)) return false;
  const char h = hemisphere[0];
  if (latitude ? (h != 'N' && h != 'S') : (h != 'E' && h != 'W')) return false;
  if (h == 'S' || h == 'W') v = -v;
  *out = v;
  return true;
}

bool Gga(const std::vector<std::string_view>& f, NmeaState* s) {
  if (f.size() < 10) return false;
  uint32_t quality = 0, satellites = 0;
  if (!Unsigned(f[6], 8, &quality)) return false;
  if (!f[7].empty() && !Unsigned(f[7], 99, &satellites)) return false;
  // Without a fix the position fields are not examined, as they may be empty. The last known
  // position and havePosition stay.
  if (quality == 0) {
    s->fix = false;
    s->satellites = satellites;
    return true;
  }
  double lat = 0, lon = 0, alt = 0;
  if (!Angle(f[2], f[3], true, &lat) || !Angle(f[4], f[5], false, &lon)) return false;
  // An empty altitude is accepted and stored as 0.
  if (!f[9].empty() && (!Number(f[9], &alt) || alt < -10000 || alt > 100000)) return false;
  s->fix = true;
  s->havePosition = true;
  s->satellites = satellites;
  s->latitudeDeg = lat;
  s->longitudeDeg = lon;
  s->altitudeM = static_cast<float>(alt);
  return true;
}

// Leaves satellites and altitude as the last GGA set them. Status "V" clears the fix but keeps the
// old position, speed and course.
bool Rmc(const std::vector<std::string_view>& f, NmeaState* s) {
  if (f.size() < 10 || f[2].size() != 1) return false;
  if (f[2] == "V") {
    s->fix = false;
    return true;
  }
  if (f[2] != "A") return false;
  double lat = 0, lon = 0, knots = 0, course = 0;
  if (!Angle(f[3], f[4], true, &lat) || !Angle(f[5], f[6], false, &lon)) return false;
  if (!f[7].empty() && (!Number(f[7], &knots) || knots < 0 || knots > 100000)) return false;
  if (!f[8].empty() && (!Number(f[8], &course) || course < 0 || course >= 360)) return false;
  s->fix = true;
  s->havePosition = true;
  s->latitudeDeg = lat;
  s->longitudeDeg = lon;
  // One metre per second is 1.943844 knots, so 10 knots become about 5.14 m/s.
  s->speedMps = static_cast<float>(knots / 1.943844);
  s->courseDeg = static_cast<float>(course);
  return true;
}

bool Chip(const std::vector<std::string_view>& f, NmeaState* s) {
  // Exactly three fields are needed, so a comma inside the chip text rejects the sentence.
  if (f.size() != 3 || f[1] != "CHIP" || f[2].size() > kChipChars) return false;
  for (char c : f[2])
    if (c < 0x20 || c > 0x7E) return false;
  s->chip.assign(f[2]);
  s->haveChip = true;
  return true;
}

}  // namespace

bool ParseNmeaSentence(std::string_view line, NmeaState* state) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  auto reject = [&] {
    ++state->rejected;
    return false;
  };
  if (line.size() < 4 || line.size() > kMaxSentence || line[0] != '$') return reject();
  const size_t star = line.rfind('*');
  // Exactly two characters must follow the star.
  if (star == std::string_view::npos || star + 3 != line.size()) return reject();
  const std::string_view body = line.substr(1, star - 1);
  uint8_t sum = 0;
  for (char c : body) {
    // A second "$" means two sentences have run together.
    if (c < 0x20 || c > 0x7E || c == '$' || c == '*') return reject();
    // The checksum is the XOR of the characters between "$" and "*": "A,B" gives 0x41 ^ 0x2C ^
    // 0x42 = 0x2F, sent as "*2F".
    sum ^= static_cast<uint8_t>(c);
  }
  const int hi = HexDigit(line[star + 1]), lo = HexDigit(line[star + 2]);
  if (hi < 0 || lo < 0 || sum != ((hi << 4) | lo)) return reject();
  const std::vector<std::string_view> f = Fields(body);
  const std::string_view type = f[0];
  // Work on a copy, so a sentence rejected half-way changes nothing.
  NmeaState next = *state;
  bool ok = false;
  // The first two characters name the talker and are ignored, so GPGGA and GNGGA are handled
  // alike.
  if (type.size() == 5 && type.substr(2) == "GGA")
    ok = Gga(f, &next);
  else if (type.size() == 5 && type.substr(2) == "RMC")
    ok = Rmc(f, &next);
  else if (type == "PULMX")
    ok = Chip(f, &next);
  // A sentence of another type counts as rejected even when its checksum is right.
  if (!ok) return reject();
  ++next.sentences;
  *state = std::move(next);
  return true;
}

void ParseNmeaText(std::string_view text, NmeaState* state) {
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    // Blank lines are passed over without counting as rejected. Nothing is carried over between
    // calls, so a sentence split across two blocks is not joined.
    if (!line.empty() && line != "\r") ParseNmeaSentence(line, state);
    from = end + 1;
  }
}

}  // namespace modules
