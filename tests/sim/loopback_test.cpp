// The mixer on OpenAL Soft's loopback device, which slingward-sim captures its sound with:
// sound advances only as frames are rendered, a played tone lands exactly where and for as
// long as it was played, two mixers given the same calls render the same samples, and a
// mixer on a real device renders nothing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/audio/mixer_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr int kPlayAt = 735;       // frames rendered before the tone starts
constexpr int kToneFrames = 4410;  // 0.1 s
constexpr int kFrames = 735 * 10;  // frames rendered in all
constexpr int kSilence = 2;        // a sample this small is silence (dither)
constexpr double kAudibleRms = 1000;

class LoopbackTest : public MadeMixersTest {
 protected:
  void SetUp() override {
    MadeMixersTest::SetUp();
    tone_ = dir_.Write("tone.wav", PcmWav(1, kRate, 16, ToneBytes({441}, kRate, kToneFrames, 16)));
  }

  // The stereo mix of kFrames frames from a new loopback mixer, the tone started on channel 0
  // after kPlayAt of them.
  std::vector<int16_t> Capture() {
    gxtkAudio::UseLoopback(kRate);
    gxtkAudio* audio = MakeMixer();
    EXPECT_TRUE(audio->loopback);
    EXPECT_NE(audio->alContext, nullptr);
    std::vector<int16_t> mix(2 * kFrames);
    EXPECT_TRUE(audio->RenderFrames(mix.data(), kPlayAt));
    gxtkSample* sample = audio->LoadSample(String::FromUtf8(tone_.data(), tone_.size()));
    EXPECT_NE(sample, nullptr);
    EXPECT_EQ(audio->PlaySample(sample, 0, 0), 0);
    EXPECT_TRUE(audio->RenderFrames(mix.data() + 2 * kPlayAt, kFrames - kPlayAt));
    return mix;
  }

  // Root mean square of frames [from, to) of both channels.
  static double Rms(const std::vector<int16_t>& mix, int from, int to) {
    double sum = 0;
    for (int i = 2 * from; i < 2 * to; ++i) sum += double(mix[i]) * mix[i];
    return std::sqrt(sum / (2.0 * (to - from)));
  }
  static int Peak(const std::vector<int16_t>& mix, int from, int to) {
    int peak = 0;
    for (int i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(int(mix[i])));
    return peak;
  }

  KXGlfwGame host_;  // no window: it decodes the sound file
  TempDir dir_;
  std::string tone_;
};

TEST_F(LoopbackTest, TheMixHoldsTheToneWhereItWasPlayedAndIsTheSameEveryTime) {
  const std::vector<int16_t> mix = Capture();
  const struct {
    const char* name;
    int from, to;
    bool audible;
  } spans[] = {
      {"before the play", 0, kPlayAt, false},
      {"the tone's first half", kPlayAt, kPlayAt + kToneFrames / 2, true},
      {"the tone's second half", kPlayAt + kToneFrames / 2, kPlayAt + kToneFrames, true},
      {"after the tone", kPlayAt + kToneFrames + 64, kFrames, false},
  };
  for (const auto& s : spans) {
    SCOPED_TRACE(s.name);
    if (s.audible) {
      EXPECT_GT(Rms(mix, s.from, s.to), kAudibleRms);
    } else {
      EXPECT_LE(Peak(mix, s.from, s.to), kSilence);
    }
  }
  EXPECT_TRUE(Capture() == mix) << "a second mixer given the same calls mixed other samples";
}

TEST_F(LoopbackTest, AMixerOnARealDeviceRendersNothing) {
  gxtkAudio* audio = MakeMixer();  // OpenAL Soft's null backend
  ASSERT_NE(audio->alContext, nullptr);
  EXPECT_FALSE(audio->loopback);
  std::vector<int16_t> mix(2 * kPlayAt, 7);
  EXPECT_FALSE(audio->RenderFrames(mix.data(), kPlayAt));
  EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](int16_t v) { return v == 7; }));
}

}  // namespace
