// The texts the modules take from outside (the firmware's command line, the
// GPS receiver's sentences) and the gradient window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "modules/firmware_command_line.h"
#include "modules/hwd_module.h"
#include "modules/nmea.h"

namespace {

// Checks the text parsers by what they return and by what they leave in the caller's object, and
// the gradient window by feeding it samples one at a time. Bad input must be refused without
// changing the parsed values; for the receiver only the rejected counter moves. Most receiver
// input goes through Sentence, which appends a correct checksum, so a malformed case is refused
// for its field and not for its sum. The gradient window lives between calls, so its tests call
// ResetAvgGradient before they feed samples.
TEST(FirmwareCommandLineTest, Table) {
  struct Case {
    const char16_t* text;
    bool ok;
    uint32_t hwnd;
    const char16_t* selfTest;
    const char16_t* records;
  };
  // The accepted rows show that the leading space is optional and the last text may be empty.
  // 4294967295 is the largest number that fits; one more must be refused, not wrapped to 0.
  const Case cases[] = {
      {u" 1048577,passed,passed", true, 1048577, u"passed", u"passed"},
      {u"12,failed,", true, 12, u"failed", u""},
      {u" 4294967295,a,b", true, 4294967295u, u"a", u"b"},
      {u" 4294967296,a,b", false, 0, nullptr, nullptr},
      {u"", false, 0, nullptr, nullptr},
      {u" ,passed,passed", false, 0, nullptr, nullptr},
      {u" 12 passed passed", false, 0, nullptr, nullptr},
      {u" 12,passed", false, 0, nullptr, nullptr},
      {u" 12,a,b,c", false, 0, nullptr, nullptr},
      {u" 12,a\nb,c", false, 0, nullptr, nullptr},
      {u" 12,abcdefghijklmnopqrstuvwxyz0123,c", false, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    modules::FirmwareCommandLine out;
    // No row uses 99, so a failing parse that still writes the number shows up below.
    out.shellWindow = 99;
    const bool ok = modules::ParseFirmwareCommandLine(c.text, &out);
    EXPECT_EQ(ok, c.ok) << plat::WideToUtf8(c.text);
    // Rows that fail carry null texts, so the texts are compared only when both sides report
    // success.
    if (ok && c.ok) {
      EXPECT_EQ(out.shellWindow, c.hwnd);
      EXPECT_EQ(out.selfTestVerdict, c.selfTest);
      EXPECT_EQ(out.recordVerdict, c.records);
    } else {
      EXPECT_EQ(out.shellWindow, 99u) << "untouched on failure";
    }
  }
}

// The checksum is the XOR of the characters between '$' and '*', in two upper-case hex digits. For
// "AB" that is 0x41 ^ 0x42 = 0x03, giving "$AB*03" and the line end.
std::string Sentence(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[6];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail + "\r\n";
}

TEST(NmeaTest, GoodSentences) {
  modules::NmeaState s;
  EXPECT_TRUE(modules::ParseNmeaSentence(
      Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), &s));
  EXPECT_TRUE(s.fix);
  // The field is degrees followed by minutes: 4807.038 is 48 + 7.038 / 60 = 48.1173, and 01131.000
  // is 11 + 31 / 60 = 11.5167.
  EXPECT_NEAR(s.latitudeDeg, 48.1173, 1e-4);
  EXPECT_NEAR(s.longitudeDeg, 11.5167, 1e-4);
  EXPECT_NEAR(s.altitudeM, 545.4f, 0.01f);
  EXPECT_EQ(s.satellites, 8u);
  EXPECT_TRUE(
      modules::ParseNmeaSentence(Sentence("GPRMC,123519,A,3351.408,S,15112.918,W,19.4,84.4,230394,,,A"), &s));
  // South and west turn the sign: 33 + 51.408 / 60 = 33.8568 becomes negative, as does the
  // longitude.
  EXPECT_NEAR(s.latitudeDeg, -33.8568, 1e-4);
  EXPECT_NEAR(s.longitudeDeg, -151.2153, 1e-4);
  // The sentence gives knots and the state holds metres per second; 1.943844 knots are 1 m/s, so
  // 19.4 becomes about 9.98.
  EXPECT_NEAR(s.speedMps, 19.4f / 1.943844f, 0.01f);
  EXPECT_NEAR(s.courseDeg, 84.4f, 0.01f);
  EXPECT_TRUE(modules::ParseNmeaSentence(Sentence("PULMX,CHIP,Receiver 1.2"), &s));
  EXPECT_EQ(s.chip, "Receiver 1.2");
  // Status V with empty fields is a well-formed sentence: it clears the fix but still counts as
  // accepted, which makes four below.
  EXPECT_TRUE(modules::ParseNmeaSentence(Sentence("GPRMC,123520,V,,,,,,,230394,,,N"), &s));
  EXPECT_FALSE(s.fix);
  EXPECT_NEAR(s.latitudeDeg, -33.8568, 1e-4) << "the last position stays";
  EXPECT_EQ(s.sentences, 4u);
}

// Each of these is dropped without a trace in the state.
TEST(NmeaTest, MalformedSentencesChangeNothing) {
  const std::string good = Sentence("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,");
  std::string badSum = good;
  // The sentence ends in two hex digits, CR and LF, so size - 3 is the last checksum digit.
  // Choosing between '0' and '1' makes sure that it really changes.
  badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
  const std::string cases[] = {
      badSum,
      good.substr(1),                                                     // no '$'
      good.substr(0, good.size() - 5),                                    // no checksum
      Sentence("GPGGA,1,4807.038,N,01131.000,E,1"),                       // fields missing
      Sentence("GPGGA,1,4807.038,X,01131.000,E,1,08,0.9,545.4,M,,M,,"),   // hemisphere
      Sentence("GPGGA,1,4861.000,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),   // 61 minutes
      Sentence("GPGGA,1,9107.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),   // latitude 91
      Sentence("GPGGA,1,4807.038,N,1131.000,E,1,08,0.9,545.4,M,,M,,"),    // short longitude
      Sentence("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,5e4,M,,M,,"),     // exponent
      Sentence("GPRMC,1,A,4807.038,N,01131.000,E,1.0,360.0,230394,,,A"),  // course 360
      Sentence("GPRMC,1,X,4807.038,N,01131.000,E,1.0,1.0,230394,,,A"),    // status
      Sentence("PULMX,CHIP,a,b"),
      Sentence("PULMX,CHIP," + std::string(40, 'x')),
      Sentence("GPXYZ,1,2"),
      "$" + std::string(90, 'A') + "*00",
      std::string("$GPGGA,\x01*01"),
  };
  for (const std::string& c : cases) {
    // A new state for each case keeps the rejected count at exactly 1, and the latitude of 1.0
    // differs from any value a case could store.
    modules::NmeaState s;
    s.latitudeDeg = 1.0;
    EXPECT_FALSE(modules::ParseNmeaSentence(c, &s)) << c;
    EXPECT_EQ(s.latitudeDeg, 1.0) << c;
    EXPECT_FALSE(s.fix) << c;
    EXPECT_EQ(s.rejected, 1u) << c;
  }
}

TEST(NmeaTest, TextOfSeveralSentences) {
  modules::NmeaState s;
  // The middle line has no '$'. It costs one rejection, and the sentence after it must still be
  // read.
  modules::ParseNmeaText(Sentence("PULMX,CHIP,X") + "garbage\r\n" +
                             Sentence("GPGGA,1,0100.000,N,00200.000,E,1,05,0.9,1.0,M,,M,,"),
                         &s);
  EXPECT_EQ(s.sentences, 2u);
  EXPECT_EQ(s.rejected, 1u);
  EXPECT_EQ(s.chip, "X");
  EXPECT_NEAR(s.latitudeDeg, 1.0 + 0.0 / 60, 1e-9);
}

// A voltage falling 10 mV per sample: the slope is exactly that, valid once
// the window is full; the span is the fall across the window.
TEST(AvgGradientTest, SlopeOfALinearFall) {
  ResetAvgGradient(4);
  float mean = 0, gradient = 0, span = 0;
  uint32_t count = 0;
  const bool valid[] = {false, false, false, true, true, true};
  for (int i = 0; i < 6; ++i) {
    // With a window of 4 the result turns valid at the fourth sample, i = 3; from then on the
    // count stays at 4 while old samples drop out.
    EXPECT_EQ(CalcAvgGradient(8.0f - 0.01f * i, &mean, &gradient, &span, &count), valid[i]) << i;
    EXPECT_EQ(count, uint32_t(i < 4 ? i + 1 : 4));
    // Two samples already define a slope, so the gradient is right before the call reports it as
    // valid.
    if (i >= 1) EXPECT_NEAR(gradient, -0.01f, 1e-5f) << i;
  }
  // The window now holds samples 2 to 5, whose middle is 3.5: 8.0 - 0.035 = 7.965. Four samples
  // have three steps between them, hence a span of -0.03.
  EXPECT_NEAR(mean, 8.0f - 0.01f * 3.5f, 1e-5f);
  EXPECT_NEAR(span, -0.03f, 1e-5f);
  // The caller clearing its copies does not restart the window; a reset does.
  EXPECT_TRUE(CalcAvgGradient(7.94f, &mean, &gradient, &span, &count));
  ResetAvgGradient(4);
  // After the reset this is a lone sample, which has no slope, so the gradient reads 0.
  EXPECT_FALSE(CalcAvgGradient(7.94f, &mean, &gradient, &span, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(gradient, 0.0f);
}

TEST(AvgGradientTest, WindowLengthIsClamped) {
  uint32_t count = 0;
  // Asking for 0 gives the default of 8, 1 is raised to 2, and 1000 is cut to 64.
  for (const auto& [asked, used] : {std::pair<uint32_t, uint32_t>{0, 8}, {1, 2}, {64, 64}, {1000, 64}}) {
    ResetAvgGradient(asked);
    // The limit of 100 lies above the longest window, so it ends the loop only if the window never
    // fills.
    int calls = 0;
    while (!CalcAvgGradient(7.0f, nullptr, nullptr, nullptr, &count) && calls < 100) ++calls;
    EXPECT_EQ(count, used) << asked;
  }
}

}  // namespace
