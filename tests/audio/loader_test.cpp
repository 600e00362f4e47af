// The sound loaders: the RIFF/WAVE reader's rules and its refusal of damaged files (over bytes
// and over a file, which must agree), Ogg decoding, and the host's choice of decoder by
// extension with its count of external bytes.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/audio_data.h"
#include "host/glfw_game.h"
#include "tests/audio/sound_files.h"

namespace {

// What a loader gave back; ok false for null.
struct Loaded {
  bool ok = false;
  // `length` counts frames, `format` is bytes per sample and `hertz` the sample rate. For example,
  // 8 bytes of 16-bit mono give length 4 and format 2.
  int length = 0, channels = 0, format = 0, hertz = 0;
  std::string data;  // length x channels x format bytes
};

// Copies length x channels x format bytes out of the loader's block, then releases the block with
// std::free. The size is computed in size_t, so the product cannot overflow int. A null block
// gives ok false with every count left at 0.
Loaded Take(unsigned char* block, int length, int channels, int format, int hertz) {
  Loaded out;
  if (!block) return out;
  out.ok = true;
  out.length = length;
  out.channels = channels;
  out.format = format;
  out.hertz = hertz;
  out.data.assign(reinterpret_cast<char*>(block), static_cast<size_t>(length) * channels * format);
  std::free(block);
  return out;
}

Loaded FromBytes(const std::string& bytes) {
  // The outputs start at -1, so they hold defined values even when the loader gives null and
  // writes none of them.
  int length = -1, channels = -1, format = -1, hertz = -1;
  unsigned char* block = LoadWAVBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), &length, &channels, &format, &hertz);
  return Take(block, length, channels, format, hertz);
}

using FileLoader = unsigned char* (*)(FILE*, int*, int*, int*, int*);

// The loader on the file from `offset` on; the file must still be open and usable afterwards.
Loaded FromFile(const std::string& path, FileLoader load, long offset = 0) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  // Seeking first lets a test place the reader mid-file. The loader must read from that position,
  // not from the start.
  std::fseek(file, offset, SEEK_SET);
  int length = -1, channels = -1, format = -1, hertz = -1;
  unsigned char* block = load(file, &length, &channels, &format, &hertz);
  Loaded out = Take(block, length, channels, format, hertz);
  EXPECT_EQ(std::fclose(file), 0) << "the loader closed the caller's file";
  return out;
}

// [SECTION] The WAV reader

const std::string kFmtMono16 = Chunk("fmt ", FmtBody(1, 1, 22050, 16));
// Eight sample bytes make 4 frames of 16-bit mono, 4 of 8-bit stereo or 2 of 16-bit stereo.
const std::string kEightBytes = "\x01\x02\x03\x04\x05\x06\x07\x08";

// Refused cases set only name, bytes and ok. Their counts default to 0 and are never checked.
struct WavCase {
  const char* name;
  std::string bytes;
  bool ok;
  int length = 0, channels = 0, format = 0, hertz = 0;
  std::string data = "";  // the samples expected when ok
};

const std::vector<WavCase>& WavCases() {
  // Built once, on the first call, and kept for the rest of the run.
  static const std::vector<WavCase> cases = [] {
    // 40000 bytes of 16-bit stereo are 40000 / (2 x 2) = 10000 frames.
    const std::string stereo40000(40000, '\x11');
    const std::string mono8("\x80\xff\x00\x7f\x80", 5);
    // Accepted rows come first, refused rows after. Where data is not whole frames, the length
    // rounds down and the spare bytes are dropped. For example, 7 bytes of 16-bit stereo (4 bytes
    // a frame) give 1 frame and the data "1234", and 7 bytes of 24-bit mono give 2 samples,
    // "abcdef".
    std::vector<WavCase> c = {
        {"16-bit mono", Riff(kFmtMono16 + Chunk("data", kEightBytes)), true, 4, 1, 2, 22050,
         kEightBytes},
        {"16-bit stereo, 40000 data bytes", PcmWav(2, 44100, 16, stereo40000), true, 10000, 2, 2,
         44100, stereo40000},
        {"8-bit mono", PcmWav(1, 8000, 8, mono8), true, 5, 1, 1, 8000, mono8},
        {"8-bit stereo", PcmWav(2, 11025, 8, kEightBytes), true, 4, 2, 1, 11025, kEightBytes},
        {"24-bit mono is read as 3 bytes a sample", PcmWav(1, 48000, 24, "abcdefg"), true, 2, 1, 3,
         48000, "abcdef"},
        {"18-byte fmt chunk: 2 extra bytes skipped",
         Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16) + Le16(0)) + Chunk("data", kEightBytes)), true,
         4, 1, 2, 22050, kEightBytes},
        {"LIST chunk before data is skipped",
         Riff(kFmtMono16 + Chunk("LIST", "INFOISFT\x04\0\0\0test") + Chunk("data", kEightBytes)),
         true, 4, 1, 2, 22050, kEightBytes},
        {"odd-sized chunk: no pad byte skipped",
         Riff(kFmtMono16 + Chunk("junk", "abc") + Chunk("data", kEightBytes)), true, 4, 1, 2, 22050,
         kEightBytes},
        {"chunks after data are not read",
         Riff(kFmtMono16 + Chunk("data", kEightBytes) + "trailing garbage"), true, 4, 1, 2, 22050,
         kEightBytes},
        {"data not a whole number of frames: length rounds down", PcmWav(2, 44100, 16, "1234567"),
         true, 1, 2, 2, 44100, "1234"},
        {"empty data chunk", PcmWav(1, 44100, 16, ""), true, 0, 1, 2, 44100, ""},
        {"RIFF size is ignored",
         "RIFF" + Le32(0xffffffff) + "WAVE" + kFmtMono16 + Chunk("data", kEightBytes), true, 4, 1,
         2, 22050, kEightBytes},

        {"format tag 3 (float) refused",
         Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32)) + Chunk("data", kEightBytes)), false},
        {"extensible format tag refused",
         Riff(Chunk("fmt ", FmtBody(0xfffe, 2, 44100, 16)) + Chunk("data", kEightBytes)), false},
        {"not RIFF", "RIFX" + PcmWav(1, 44100, 16, kEightBytes).substr(4), false},
        {"not WAVE", PcmWav(1, 44100, 16, kEightBytes).replace(8, 4, "AVI "), false},
        {"fmt chunk not first",
         Riff(Chunk("LIST", "INFO") + kFmtMono16 + Chunk("data", kEightBytes)), false},
        {"fmt chunk shorter than its fields",
         Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16).substr(0, 14)) + Chunk("data", kEightBytes)),
         false},
        {"zero channels", PcmWav(0, 44100, 16, kEightBytes), false},
        {"zero bits per sample", PcmWav(1, 44100, 0, kEightBytes), false},
        {"4 bits per sample: no whole byte", PcmWav(1, 44100, 4, kEightBytes), false},
        {"12 bits per sample: not whole bytes", PcmWav(1, 44100, 12, kEightBytes), false},
        {"data claims more bytes than the file holds",
         Riff(kFmtMono16 + "data" + Le32(9) + kEightBytes), false},
        {"data claims 4 GiB", Riff(kFmtMono16 + "data" + Le32(0xffffffff) + kEightBytes), false},
        {"file ends mid-chunk before data", Riff(kFmtMono16 + "LIST" + Le32(100) + "INFO"), false},
        {"chunk claims 4 GiB before data",
         Riff(kFmtMono16 + "LIST" + Le32(0xfffffff0) + Chunk("data", kEightBytes)), false},
        {"no data chunk", Riff(kFmtMono16 + Chunk("LIST", "INFO")), false},
        {"only the header", Riff(""), false},
        {"empty file", "", false},
    };
    return c;
  }();
  return cases;
}

// Every case goes through both the byte reader and the file reader. Refused cases only check that
// both refuse. Accepted cases also check the fields, and that the file reader's length and data
// equal the byte reader's.
TEST(WavReader, ReadsPcmByTheChunkRulesAndRefusesEverythingElse) {
  TempDir dir;
  for (const WavCase& c : WavCases()) {
    SCOPED_TRACE(c.name);
    const Loaded got = FromBytes(c.bytes);
    // A mismatch ends the test, since the field checks below would otherwise compare against a
    // null result.
    ASSERT_EQ(got.ok, c.ok);
    // The file reader applies the same rules.
    const Loaded from_file = FromFile(dir.Write("case.wav", c.bytes), LoadWAV);
    EXPECT_EQ(from_file.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.channels, c.channels);
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.hertz, c.hertz);
    EXPECT_EQ(got.data, c.data);
    EXPECT_EQ(from_file.length, got.length);
    EXPECT_EQ(from_file.data, got.data);
  }
}

TEST(WavReader, EveryTruncationOfAGoodFileIsRefused) {
  // Whatever byte a file ends at before its data is complete - inside the header, the format
  // chunk, a chunk header or the data - the reader gives null and reads nothing beyond it.
  const std::string good =
      Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16) + Le16(0)) + Chunk("LIST", "INFOabcd") +
           Chunk("data", ToneBytes({440, 660}, 44100, 16, 16)));
  ASSERT_TRUE(FromBytes(good).ok);
  TempDir dir;
  // Every prefix, from 0 bytes up to one byte short of the whole file.
  for (size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE("first " + std::to_string(size) + " bytes");
    // A block of exactly this size, so that a read past it is caught by the sanitizers.
    std::string cut = good.substr(0, size);
    // malloc(0) may return null, so an empty cut still gets a one-byte block. The memcpy of 0
    // bytes then copies nothing.
    auto* exact = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    std::memcpy(exact, cut.data(), size);
    int length, channels, format, hertz;
    EXPECT_EQ(LoadWAVBytes(exact, size, &length, &channels, &format, &hertz), nullptr);
    std::free(exact);
    EXPECT_FALSE(FromFile(dir.Write("cut.wav", cut), LoadWAV).ok);
  }
}

// Six bytes of "prefix" stand ahead of the WAV. Read from offset 0, the reader meets "pref" where
// RIFF should be and refuses. From offset 6, it finds the file.
TEST(WavReader, FileReaderStartsAtTheFilesPosition) {
  TempDir dir;
  const std::string wav = PcmWav(1, 22050, 16, kEightBytes);
  const std::string path = dir.Write("inside.bin", "prefix" + wav);
  EXPECT_FALSE(FromFile(path, LoadWAV, 0).ok);
  const Loaded got = FromFile(path, LoadWAV, 6);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.data, kEightBytes);
}

// [SECTION] The Ogg decoder

TEST(OggDecoder, GeneratedStreamsDecodeToTheirFrameCountAndTone) {
  TempDir dir;
  const struct {
    const char* name;
    std::vector<double> hertz;  // per channel
    int rate, frames;
  } cases[] = {
      {"stereo, 10000 frames", {441, 882}, 44100, 10000},
      {"mono at 22050 Hz", {441}, 22050, 7000},
      {"shorter than one decode", {1000}, 44100, 300},
      {"long enough to grow the buffer many times", {300, 600}, 44100, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty path means WriteOgg made no file, and the ASSERT stops that case there.
    const std::string path = dir.WriteOgg("tone.ogg", c.hertz, c.rate, c.frames);
    ASSERT_FALSE(path.empty());
    const Loaded got = FromFile(path, LoadOGG);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.length, c.frames);
    EXPECT_EQ(got.channels, static_cast<int>(c.hertz.size()));
    // Samples are expected as 2 bytes each for every case, whatever the channel count or rate.
    EXPECT_EQ(got.format, 2);
    EXPECT_EQ(got.hertz, c.rate);
    // Each channel is its own tone: count its rising zero crossings.
    const auto* pcm = reinterpret_cast<const int16_t*>(got.data.data());
    for (int ch = 0; ch < got.channels; ++ch) {
      int rising = 0;
      for (int i = 1; i < got.length; ++i)
        rising += pcm[(i - 1) * got.channels + ch] < 0 && pcm[i * got.channels + ch] >= 0;
      // A tone of f Hz crosses zero upward about f times a second. For example, 441 Hz over 10000
      // frames at 44100 Hz expects 100 crossings. The 2% plus 2 tolerance covers the partial
      // cycles at the ends.
      const double expected = c.hertz[ch] * got.length / c.rate;
      EXPECT_NEAR(rising, expected, 0.02 * expected + 2) << "channel " << ch;
    }
  }
}

TEST(OggDecoder, DamagedStreamsGiveNullOrWhatDecodesWithoutCrashing) {
  TempDir dir;
  constexpr int kFrames = 200000;  // long enough that the audio far outweighs the headers
  const std::string path = dir.WriteOgg("good.ogg", {441, 882}, 44100, kFrames);
  ASSERT_FALSE(path.empty());
  const std::string good = ReadFileBytes(path);
  // Splits the good file by bytes into four parts. The damaged cases cut or overwrite at these
  // quarter boundaries.
  const size_t quarter = good.size() / 4;
  // ok: whether a stream opens; then it gives at least min and at most max frames.
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
    int min_frames, max_frames;
  } cases[] = {
      {"empty file", "", false, 0, 0},
      {"not Ogg at all", PcmWav(1, 44100, 16, kEightBytes), false, 0, 0},
      {"only the first page", good.substr(0, 58), false, 0, 0},
      {"headers cut short", good.substr(0, 2000), false, 0, 0},
      {"audio cut after three quarters", good.substr(0, 3 * quarter), true, kFrames / 2,
       kFrames * 4 / 5},
      // Decoding ends at the damage; what came before it is kept.
      {"a quarter of the audio overwritten",
       good.substr(0, 2 * quarter) + std::string(quarter, '\x5a') + good.substr(3 * quarter), true,
       kFrames / 3, kFrames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded got = FromFile(dir.Write("damaged.ogg", c.bytes), LoadOGG);
    ASSERT_EQ(got.ok, c.ok);
    // For refused cases min and max are both 0, which holds because Take leaves the length at 0 on
    // null.
    EXPECT_GE(got.length, c.min_frames);
    EXPECT_LE(got.length, c.max_frames);
  }
}

// The Ogg stream with every page's serial number set to `serial` (and its CRC made again):
// the links of a chained stream must have serial numbers of their own.
std::string WithSerial(std::string ogg, uint32_t serial) {
  // Walks the string page by page. A page header is 27 bytes plus one lacing byte per segment,
  // with the segment count at byte 26. The body's size is the sum of those lacing bytes. The walk
  // stops when fewer than 27 bytes remain.
  for (size_t at = 0; at + 27 <= ogg.size();) {
    auto* page = reinterpret_cast<unsigned char*>(ogg.data() + at);
    const size_t segments = page[26];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    const size_t header = 27 + segments;
    // Writes the serial little-endian into bytes 14 to 17 of the page header.
    for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
    ogg_page og{page, static_cast<long>(header), page + header, static_cast<long>(body)};
    // The CRC is computed over the header and body as they now stand, so it must come after the
    // serial is changed.
    ogg_page_checksum_set(&og);
    at += header + body;
  }
  return ogg;
}

TEST(OggDecoder, TheLengthCapAndAChangeOfLayoutInAChainedStreamEndDecoding) {
  TempDir dir;
  const std::string stereo = ReadFileBytes(dir.WriteOgg("a.ogg", {441, 882}, 44100, 10000));
  const std::string mono_file = ReadFileBytes(dir.WriteOgg("b.ogg", {441}, 22050, 3000));
  ASSERT_FALSE(stereo.empty() || mono_file.empty());
  // Two copies of the mono file with serials 1 and 2, so that chaining them gives links with
  // distinct serial numbers.
  const std::string mono = WithSerial(mono_file, 1), mono2 = WithSerial(mono_file, 2);
  // The cap counts decoded bytes. 10000 stereo 16-bit frames are 40000 bytes, so 40000 + 16384
  // leaves room and 20000 does not. Two like mono links of 3000 frames decode to 6000 frames.
  const struct {
    const char* name;
    std::string bytes;
    int64_t max_bytes;
    int length, channels, hertz;  // length -1: refused
  } cases[] = {
      {"within the cap", stereo, 10000 * 4 + 4096 * 4, 10000, 2, 44100},
      {"past the cap", stereo, 20000, -1, 0, 0},
      // The second link has other channels and another rate: only the first is kept.
      {"mono, then stereo", mono + stereo, kMaxSoundBytes, 3000, 1, 22050},
      {"stereo, then mono", stereo + mono, kMaxSoundBytes, 10000, 2, 44100},
      {"two links alike", mono + mono2, kMaxSoundBytes, 6000, 1, 22050},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int length = -1, channels = -1, format = -1, hertz = -1;
    std::string problem;
    unsigned char* pcm =
        LoadOGGBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                     &length, &channels, &format, &hertz, &problem, c.max_bytes);
    // Only the past-the-cap row is refused. Its problem text names the 20000-byte cap it was
    // given.
    if (c.length < 0) {
      EXPECT_EQ(pcm, nullptr);
      EXPECT_EQ(problem, "decodes to more than 20000 bytes of sound");
      continue;
    }
    ASSERT_NE(pcm, nullptr) << problem;
    std::free(pcm);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(hertz, c.hertz);
  }
}

// [SECTION] The host's loader

class HostAudioData : public ::testing::Test {
 protected:
  // Decodes through the host; ok false for null.
  Loaded Load(const std::string& path) {
    int length = -1, channels = -1, format = -1, hertz = -1;
    // The path reaches the host as UTF-8.
    unsigned char* block = host.LoadAudioData(String::FromUtf8(path.data(), path.size()), &length,
                                              &channels, &format, &hertz);
    return Take(block, length, channels, format, hertz);
  }

  KXGlfwGame host;  // no window: only its files are used
  TempDir dir;
};

// Twelve names cover case variants, content that does not match the extension, other extensions
// and no extension. Only .wav or .ogg, in any letter case, decode, and only when the content suits
// that extension: the extension alone picks the decoder. Missing files and folders with those
// extensions give null.
TEST_F(HostAudioData, TheExtensionInAnyCaseChoosesTheDecoder) {
  const std::string wav = PcmWav(1, 22050, 16, kEightBytes);
  const std::string ogg_path = dir.WriteOgg("tone.ogg", {441, 882}, 44100, 5000);
  ASSERT_FALSE(ogg_path.empty());
  const std::string ogg = ReadFileBytes(ogg_path);
  const struct {
    const char* name;
    const std::string* bytes;
    int length;  // -1: null
  } cases[] = {
      {"a.wav", &wav, 4},       {"a.WAV", &wav, 4},       {"a.Wav", &wav, 4},
      {"b.ogg", &ogg, 5000},    {"b.OGG", &ogg, 5000},    {"b.oGg", &ogg, 5000},
      {"wav-in.ogg", &wav, -1}, {"ogg-in.wav", &ogg, -1}, {"a.mp3", &wav, -1},
      {"a.wav.txt", &wav, -1},  {"wav", &wav, -1},        {"a.wave", &wav, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its bytes under its own name in the same folder.
    const Loaded got = Load(dir.Write(c.name, *c.bytes));
    EXPECT_EQ(got.ok ? got.length : -1, c.length);
  }
  EXPECT_FALSE(Load(dir.Path("missing.wav")).ok);
  EXPECT_FALSE(Load(dir.Path("missing.ogg")).ok);
  for (const char* folder : {"folder.wav", "folder.ogg"}) {
    SCOPED_TRACE(folder);
    // create_directory returns true only when it made the folder, so a folder left over from an
    // earlier run fails here.
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path(folder)));
    EXPECT_FALSE(Load(dir.Path(folder)).ok);
  }
}

// The growth of gc_ext_new_bytes across one load must equal the decoded sample bytes. For example,
// 40003 bytes of 16-bit stereo count as 40000, whole frames only, and a refused file adds nothing.
TEST_F(HostAudioData, DecodedBytesAreCountedAsExternalMemory) {
  const struct {
    const char* name;
    std::string bytes;
    int64_t counted;
  } cases[] = {
      {"stereo16.wav", PcmWav(2, 44100, 16, std::string(40000, '\1')), 40000},
      {"odd.wav", PcmWav(2, 44100, 16, std::string(40003, '\1')), 40000},  // whole frames only
      {"mono8.wav", PcmWav(1, 8000, 8, std::string(777, '\1')), 777},
      {"bad.wav", PcmWav(0, 8000, 8, std::string(777, '\1')), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = gc_ext_new_bytes.load();
    // The Loaded result is dropped; only the counter's change is checked.
    Load(dir.Write(c.name, c.bytes));
    EXPECT_EQ(gc_ext_new_bytes.load() - before, c.counted);
  }
}

}  // namespace
