// Ogg music streamed through the music channel's short queue of buffers, heard through OpenAL
// Soft's loopback device (the mix advances only as frames are rendered, so every run is the
// same to the sample): looped, it sounds exactly as the whole track decoded into one looping
// buffer does, through volume changes, the game's pause and a suspension; music that ran dry
// in a long stall goes on where it stopped; and the decoder gives the same samples a piece at
// a time as it does whole.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/audio/mixer_fixture.h"

namespace {

constexpr int kMixRate = 44100;
constexpr int kChunk = 735;  // frames rendered per update at 60 updates a second
constexpr int kMusic = gxtkAudio::kMusicChannel;
constexpr int kDither = 2;  // OpenAL Soft's dither noise: silence reads up to this

class StreamTest : public MadeMixersTest {
 protected:
  gxtkAudio* LoopbackMixer() {
    gxtkAudio::UseLoopback(kMixRate);
    gxtkAudio* audio = MakeMixer();
    EXPECT_TRUE(audio->loopback);
    return audio;
  }

  // The stereo mix of `chunks` updates: before chunk k, `at(k)` makes that update's calls;
  // after it the mixer tops the stream up, as the delegate does after every update, unless
  // the updates stall. (Runs compared sample by sample render in the same pieces: OpenAL
  // Soft's dither noise follows the pieces.)
  static std::vector<int16_t> Mix(gxtkAudio* audio, int chunks, const std::function<void(int)>& at,
                                  bool stalled = false) {
    std::vector<int16_t> mix(size_t{2} * kChunk * chunks);
    for (int k = 0; k < chunks; ++k) {
      at(k);
      EXPECT_TRUE(audio->RenderFrames(mix.data() + size_t{2} * kChunk * k, kChunk));
      if (!stalled) audio->StreamMusic();
    }
    return mix;
  }

  static double Rms(const std::vector<int16_t>& mix, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += double(mix[i]) * mix[i];
    return to > from ? std::sqrt(sum / (2.0 * double(to - from))) : 0;
  }

  static String Str(const std::string& s) { return String::FromUtf8(s.data(), s.size()); }

  KXGlfwGame host_;  // no window: it reads and decodes the files
  TempDir dir_;
};

TEST_F(StreamTest, LoopedMusicSoundsAsTheWholeTrackInOneLoopingBuffer) {
  // Tracks of a length that is no multiple of a buffer's, so every seam falls inside one.
  const struct {
    const char* name;
    int rate, frames;
  } cases[] = {
      {"at the mix's rate", kMixRate, 20011},
      {"at half the mix's rate: resampled across the seams", kMixRate / 2, 9001},
  };
  // The calls both mixers get, by update: a volume change, the game's pause and resumption,
  // and a suspension (the window losing the focus) and resumption.
  auto calls = [](gxtkAudio* audio) {
    return [audio](int k) {
      if (k == 40) audio->SetMusicVolume(0.5f);
      if (k == 60) audio->PauseMusic();
      if (k == 70) audio->ResumeMusic();
      if (k == 90) audio->Suspend();
      if (k == 97) audio->Resume();
      if (k == 130) audio->SetMusicVolume(1);
    };
  };
  constexpr int kChunks = 240;  // 4 s: many passes of the track, and of the queue
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string music = dir_.WriteOgg("loop.ogg", {441, 660}, c.rate, c.frames);
    ASSERT_FALSE(music.empty());

    gxtkAudio* whole = LoopbackMixer();
    gxtkSample* decoded = whole->LoadSample(Str(music));
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(whole->PlaySample(decoded, kMusic, 1), 0);
    const std::vector<int16_t> expected = Mix(whole, kChunks, calls(whole));
    whole->Close();

    gxtkAudio* streamed = LoopbackMixer();
    ASSERT_EQ(streamed->PlayMusic(Str(music), 1), 0);
    ASSERT_NE(streamed->music.stream, nullptr);
    const std::vector<int16_t> got = Mix(streamed, kChunks, calls(streamed));
    EXPECT_EQ(streamed->MusicState(), kChannelPlaying);

    EXPECT_GT(Rms(expected, 0, size_t{kChunk} * kChunks), 1000) << "the mix is silent";
    ASSERT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(differ.first == got.end())
        << "first difference at frame " << (differ.first - got.begin()) / 2;
    streamed->Close();
  }
}

TEST_F(StreamTest, MusicThatRanDryGoesOnWhereItStopped) {
  // Played once, 2 s long: the queue holds less than a second.
  const std::string music = dir_.WriteOgg("long.ogg", {441, 660}, kMixRate, 2 * kMixRate);
  ASSERT_FALSE(music.empty());
  gxtkAudio* whole = LoopbackMixer();
  gxtkSample* decoded = whole->LoadSample(Str(music));
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(whole->PlaySample(decoded, kMusic, 0), 0);
  const std::vector<int16_t> expected = Mix(whole, 180, [](int) {});
  whole->Close();

  gxtkAudio* streamed = LoopbackMixer();
  ASSERT_EQ(streamed->PlayMusic(Str(music), 0), 0);
  // A stall of 1.5 s: nothing tops the queue up, and it runs dry after its last frame.
  constexpr int kStallChunks = 90;
  constexpr int kStall = kStallChunks * kChunk;
  constexpr int kQueued = gxtkMusicStream::kBuffers * gxtkMusicStream::kFrames;
  const std::vector<int16_t> got = Mix(
      streamed, kStallChunks, [](int) {}, true);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2 * kQueued, expected.begin()));
  EXPECT_LT(Rms(got, kQueued + 64, kStall), kDither) << "sound where the queue had run dry";
  // It is still playing, and goes on from the frame after the last one heard.
  EXPECT_EQ(streamed->MusicState(), kChannelPlaying);
  // (OpenAL Soft starts a source again with a millisecond of silence, 44 frames here. Its
  // pieces fall elsewhere in the track than the whole run's did, so the dither noise differs
  // by a step or two; a frame too early or too late would differ by hundreds.)
  constexpr size_t kRestart = 64;
  const std::vector<int16_t> rest = Mix(streamed, 60, [](int) {});
  int most = 0;
  for (size_t i = 2 * kRestart; i < rest.size(); ++i) {
    most = std::max(most, std::abs(int(rest[i]) - int(expected[2 * kQueued + i])));
  }
  EXPECT_LE(most, 2 * kDither);
  EXPECT_GT(Rms(rest, 0, rest.size() / 2), 1000);

  // Past its end it is over: silent, and the channel reads stopped.
  const std::vector<int16_t> after = Mix(streamed, 30, [](int) {});
  EXPECT_LT(Rms(after, size_t{kChunk} * 20, size_t{kChunk} * 30), kDither);
  EXPECT_EQ(streamed->MusicState(), kChannelStopped);
}

TEST(OggStream, GivesTheWholeDecodesSamplesPieceByPieceAndAgainAfterARewind) {
  TempDir dir;
  const struct {
    const char* name;
    std::vector<double> hertz;
    int frames;
  } cases[] = {{"stereo", {441, 660}, 30011}, {"mono", {300}, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteOgg("t.ogg", c.hertz, 44100, c.frames);
    auto bytes = std::make_shared<const std::string>(ReadFileBytes(path));
    int length = 0, channels = 0, format = 0, hertz = 0;
    unsigned char* pcm = LoadOGGBytes(reinterpret_cast<const unsigned char*>(bytes->data()),
                                      bytes->size(), &length, &channels, &format, &hertz);
    ASSERT_NE(pcm, nullptr);
    const auto* whole = reinterpret_cast<const int16_t*>(pcm);
    std::unique_ptr<KXOggStream> stream = KXOggStream::Open(bytes, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Channels(), channels);
    EXPECT_EQ(stream->Hertz(), hertz);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first pass" : "after a rewind");
      std::vector<int16_t> got;
      std::vector<int16_t> piece(size_t{1000} * channels);
      // Pieces of odd sizes, none of them a decoder block's.
      for (int size = 1;; size = size % 997 + 7) {
        const int n = stream->Read(piece.data(), size);
        got.insert(got.end(), piece.begin(), piece.begin() + n * channels);
        if (n < size) break;
      }
      EXPECT_EQ(stream->Read(piece.data(), 10), 0);
      ASSERT_EQ(got.size(), size_t(length) * channels);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), whole));
      ASSERT_TRUE(stream->Rewind());
    }
    std::free(pcm);
  }
  // Files that are no whole stream do not open, and say why.
  const struct {
    const char* name;
    std::string bytes;
    const char* problem;
  } bad[] = {
      {"empty", "", "empty file"},
      {"not Ogg", "RIFF....WAVEfmt ", "not an Ogg Vorbis file"},
      {"cut in its headers", ReadFileBytes(dir.WriteOgg("h.ogg", {441}, 44100, 4410)).substr(0, 60),
       "damaged Ogg Vorbis file"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    std::string problem;
    EXPECT_EQ(KXOggStream::Open(std::make_shared<const std::string>(b.bytes), &problem), nullptr);
    EXPECT_NE(problem.find(b.problem), std::string::npos) << problem;
  }
}

}  // namespace
