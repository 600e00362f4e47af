// What really comes out: audio_probe plays a generated tone through the sound module while
// OpenAL Soft's wave-file backend writes the mix to a file, and the file is measured - the
// tone's frequency and length follow the rate, gain scales the level (0 is silence), pan
// moves the sound between the stereo channels, and stereo music keeps its channels apart.
// Without any device the program says so and every operation still returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/audio_data.h"
#include "tests/audio/sound_files.h"
#include "tests/support/process.h"

namespace {

constexpr int kRate = 44100;
constexpr double kHalfPi = 1.5707963267948966;

// The stereo mix the backend wrote, from its first audible frame to its last.
struct Capture {
  bool ok = false;
  int rate = 0;
  std::vector<int> left, right;

  double Seconds() const { return static_cast<double>(left.size()) / rate; }
  static double Rms(const std::vector<int>& s) {
    double sum = 0;
    for (int v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
  }
  // Rising zero crossings per second.
  double Hertz(const std::vector<int>& s) const {
    int rising = 0;
    for (size_t i = 1; i < s.size(); ++i) rising += s[i - 1] < 0 && s[i] >= 0;
    return rising / Seconds();
  }
};

// The backend writes the extensible form of 16-bit PCM, whose first 16 format fields are
// those of plain PCM: with the tag set to 1 the program's own reader takes the file.
Capture ReadCapture(const std::string& path) {
  Capture c;
  std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 22) return c;
  bytes[20] = 1;
  bytes[21] = 0;
  int frames = 0, channels = 0, format = 0, rate = 0;
  unsigned char* pcm = LoadWAVBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), &frames, &channels, &format, &rate);
  if (!pcm) return c;
  if (channels == 2 && format == 2) {
    const auto* s = reinterpret_cast<const int16_t*>(pcm);
    constexpr int kAudible = 64;  // above the resampler's and the mixer's rounding
    int first = -1, last = -1;
    for (int i = 0; i < frames * 2; ++i) {
      if (std::abs(s[i]) > kAudible) {
        if (first < 0) first = i / 2;
        last = i / 2;
      }
    }
    for (int i = first; first >= 0 && i <= last; ++i) {
      c.left.push_back(s[2 * i]);
      c.right.push_back(s[2 * i + 1]);
    }
    c.rate = rate;
    c.ok = true;
  }
  std::free(pcm);
  return c;
}

class CaptureTest : public ::testing::Test {
 protected:
  // Runs the probe with the wave-file backend writing to a new file, and reads that file.
  Capture Run(const std::vector<std::string>& args) {
    const std::string out = dir.Path("mix-" + std::to_string(runs++) + ".wav");
    // Exact 16-bit output: no dithering.
    const std::string conf = dir.Write("alsoft.conf",
                                       "[general]\n"
                                       "drivers = wave\n"
                                       "sample-type = int16\n"
                                       "dither = false\n"
                                       "[wave]\n"
                                       "file = " +
                                           out + "\n");
    std::vector<std::string> argv = {AUDIO_PROBE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess probe(argv, {"ALSOFT_DRIVERS=", "ALSOFT_CONF=" + conf});
    const ProcessResult result = probe.Wait(30);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return ReadCapture(out);
  }

  TempDir dir;
  int runs = 0;
};

TEST_F(CaptureTest, RateGainAndPanShapeTheToneThatComesOut) {
  const std::string tone16 =
      dir.Write("tone16.wav", PcmWav(1, kRate, 16, ToneBytes({441}, kRate, kRate * 3 / 10, 16)));
  const std::string tone8 =
      dir.Write("tone8.wav", PcmWav(1, kRate, 8, ToneBytes({441}, kRate, kRate * 3 / 10, 8)));
  const struct {
    const char* name;
    const std::string* file;
    double rate, gain, pan;
    double hertz, seconds;  // of the audible tone; 0 for silence
    double level;           // its loudest channel's level relative to the first row's
    double right_to_left;   // level of the right channel over the left's
  } cases[] = {
      {"rate 1, centre", &tone16, 1, 1, 0, 441, 0.3, 1, 1},
      {"rate 2: twice the frequency in half the time", &tone16, 2, 1, 0, 882, 0.15, 1, 1},
      {"rate 0.5: half the frequency in twice the time", &tone16, 0.5, 1, 0, 220.5, 0.6, 1, 1},
      {"gain 0.5", &tone16, 1, 0.5, 0, 441, 0.3, 0.5, 1},
      {"gain 0 is silent", &tone16, 1, 0, 0, 0, 0, 0, 0},
      {"pan -pi/2: left only", &tone16, 1, 1, -kHalfPi, 441, 0.3, -1, 0},
      {"pan pi/2: right only", &tone16, 1, 1, kHalfPi, 441, 0.3, -1, 1e9},
      {"8-bit file", &tone8, 1, 1, 0, 441, 0.3, 1, 1},
  };
  double reference = 0;  // the first row's level
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Capture got = Run(
        {"sound", *c.file, std::to_string(c.rate), std::to_string(c.gain), std::to_string(c.pan)});
    ASSERT_TRUE(got.ok) << "no 16-bit stereo mix was written";
    EXPECT_EQ(got.rate, kRate);
    if (c.hertz == 0) {
      EXPECT_TRUE(got.left.empty()) << got.left.size() << " audible frames";
      continue;
    }
    const double left = Capture::Rms(got.left), right = Capture::Rms(got.right);
    const double loudest = std::max(left, right);
    if (reference == 0) reference = loudest;
    EXPECT_NEAR(got.Seconds(), c.seconds, 0.1 * c.seconds);
    EXPECT_NEAR(got.Hertz(left >= right ? got.left : got.right), c.hertz, 0.02 * c.hertz);
    if (c.level > 0) {
      EXPECT_NEAR(loudest / reference, c.level, 0.1 * c.level);
    }
    if (c.right_to_left == 0) {
      EXPECT_LT(right, 0.01 * left);
    } else if (c.right_to_left > 1e6) {
      EXPECT_LT(left, 0.01 * right);
    } else {
      EXPECT_NEAR(right / left, c.right_to_left, 0.05);
    }
  }
}

TEST_F(CaptureTest, StereoOggMusicKeepsItsChannelsApart) {
  const std::string music = dir.WriteOgg("music.ogg", {441, 882}, kRate, kRate / 2);
  ASSERT_FALSE(music.empty());
  const Capture got = Run({"music", music});
  ASSERT_TRUE(got.ok);
  EXPECT_NEAR(got.Seconds(), 0.5, 0.05);
  EXPECT_NEAR(got.Hertz(got.left), 441, 0.02 * 441);
  EXPECT_NEAR(got.Hertz(got.right), 882, 0.02 * 882);
}

TEST(NoAudioDevice, TheFailureIsPrintedAndEveryOperationStillReturns) {
  TempDir dir;
  const std::string tone =
      dir.Write("tone.wav", PcmWav(1, kRate, 16, ToneBytes({441}, kRate, 4410, 16)));
  ChildProcess probe({AUDIO_PROBE_PATH, "silent", tone}, {"ALSOFT_DRIVERS=no-such-backend"});
  const ProcessResult result = probe.Wait(30);
  EXPECT_EQ(result.status, 0) << result.err;
  // Files still load (into no buffer); nothing gets a source, so nothing plays.
  EXPECT_EQ(result.out,
            "OpenAl error: alcOpenDevice failed\n"
            "sound loaded\n"
            "play -1\n"
            "state 0\n"
            "music 0\n"
            "music state 0\n"
            "sources 0\n");
}

}  // namespace
