// The GPS receiver's sentences (NMEA 0183 text from outside the firmware):
// GGA (fix, satellites, position, altitude), RMC (validity, position, speed,
// course) and the receiver's own "$PULMX,CHIP,<text>". Each sentence needs
// its checksum; anything malformed is skipped without touching the state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace modules {

struct NmeaState {
  bool haveChip = false;
  std::string chip;  // at most 39 characters
  bool havePosition = false;
  bool fix = false;  // the last GGA or RMC said the position is valid
  uint32_t satellites = 0;
  double latitudeDeg = 0;
  double longitudeDeg = 0;
  float altitudeM = 0;
  float speedMps = 0;
  float courseDeg = 0;
  uint32_t sentences = 0;  // accepted
  uint32_t rejected = 0;
};

// One sentence, with or without its line end; false when not accepted.
bool ParseNmeaSentence(std::string_view sentence, NmeaState* state);
// A block of sentences separated by line ends.
void ParseNmeaText(std::string_view text, NmeaState* state);

}  // namespace modules
