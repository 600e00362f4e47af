// The game's data files as the host reads them: the PNG decoder's channel layouts and limits,
// hostile and damaged files (the known hostile fixtures and damaged copies of the game's own
// files) refused with one line naming the file and why, and files decoded ahead on the worker
// giving what a direct load gives.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/decode_ahead.h"
#include "host/headless_game.h"
#include "tests/audio/sound_files.h"

namespace fs = std::filesystem;

namespace {

// [SECTION] PNG files made to order

struct PngImage {
  // A picture of the file to write. EncodePng takes the row length as rows.size() divided by
  // height, so rows must hold exactly height rows of equal length. For example, a 2 x 2 grey image
  // at 1 bit has two rows of one byte each.
  int width, height;
  int color_type;  // PNG_COLOR_TYPE_*
  int bit_depth;
  std::string rows;                     // the packed rows, as the file stores them
  std::vector<png_color> palette = {};  // colour type 3
  std::string trns = "";                // palette alphas, or the big-endian colour key
  bool interlaced = false;
};

// libpng's write callback. The io pointer is the std::string given to png_set_write_fn, and each
// piece libpng emits is appended to it, so the whole file builds up in memory.
void WritePngBytes(png_structp png, png_bytep bytes, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(bytes), n);
}
// libpng takes a flush function, but an in-memory string has nothing to flush.
void FlushPng(png_structp) {}

// The image written as a PNG file; empty when libpng refuses it.
std::string EncodePng(const PngImage& image) {
  std::string out;
  // With no error handlers given, libpng's defaults report an error by jumping to png_jmpbuf,
  // which the setjmp below catches.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any libpng error raised by the calls below lands here. The structs are released and the empty
  // string tells the caller that the image was refused, which every test asserts against.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, WritePngBytes, FlushPng);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette is set only when one is given.
  if (!image.palette.empty())
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  if (!image.trns.empty()) {
    const auto* t = reinterpret_cast<const unsigned char*>(image.trns.data());
    if (image.color_type == PNG_COLOR_TYPE_PALETTE) {
      // One alpha per palette entry, starting at entry 0. Entries past the given count stay opaque
      // under PNG's rules.
      png_set_tRNS(png, info, t, static_cast<int>(image.trns.size()), nullptr);
    } else {
      // The key is built from big-endian pairs: the first two bytes give the grey value, and six
      // bytes give red, green and blue. For example, Bytes({0, 1, 0, 2, 0, 3}) keys the colour (1,
      // 2, 3). Red reuses the grey bytes, and libpng writes only the fields that match the colour
      // type.
      png_color_16 key = {};
      key.gray = static_cast<png_uint_16>(t[0] << 8 | t[1]);
      if (image.trns.size() >= 6) {
        key.red = static_cast<png_uint_16>(t[0] << 8 | t[1]);
        key.green = static_cast<png_uint_16>(t[2] << 8 | t[3]);
        key.blue = static_cast<png_uint_16>(t[4] << 8 | t[5]);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_write_info(png, info);
  // Worked example: the 1-bit grey case has rows "\x80\x40" and a height of 2, so the stride is 2
  // / 2 = 1 byte.
  const size_t stride = image.rows.size() / image.height;
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(image.rows.data())) + stride * y;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The result of one KXDecodePng call. Going by the cases below, depth is bytes per pixel at 8 bits
// per channel, and pixels holds width * height * depth bytes. On failure, ok stays false and
// problem carries the reason.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0, depth = 0;
  std::string pixels;
  std::string problem;
};

Decoded DecodePng(const std::string& bytes) {
  Decoded d;
  // KXDecodePng hands back a buffer for std::free, or null with the reason in problem. The bytes
  // are copied into the string and the buffer is freed at once.
  unsigned char* px = KXDecodePng(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size(), &d.width, &d.height, &d.depth, &d.problem);
  if (!px) return d;
  d.ok = true;
  d.pixels.assign(reinterpret_cast<char*>(px), size_t(d.width) * d.height * d.depth);
  std::free(px);
  return d;
}

// Each value is truncated to a char, so 0 to 255 give those bytes, zeros included, with no literal
// escapes.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s += static_cast<char>(v);
  return s;
}

TEST(PngDecoder, EveryLayoutGivesItsOwnChannelsAtEightBits) {
  // Worked example for the 2-bit palette case: 0x10 packs indices 0 and 1, and 0x80 packs indices
  // 2 and 0. The alphas {255, 128} cover entries 0 and 1 only, so index 2 comes out opaque, giving
  // 200,0,0,255 then 0,150,0,128 then 0,0,100,255 then 200,0,0,255.
  const std::vector<png_color> palette = {{200, 0, 0}, {0, 150, 0}, {0, 0, 100}};
  const struct {
    const char* name;
    PngImage image;
    int depth;
    std::string pixels;  // 2 x 2, rows top first
  } cases[] = {
      {"grey", {2, 2, PNG_COLOR_TYPE_GRAY, 8, Bytes({10, 20, 30, 40})}, 1, Bytes({10, 20, 30, 40})},
      // One bit per pixel: rows of one byte, the pixels in its high bits; 1 is white.
      {"grey, 1 bit",
       {2, 2, PNG_COLOR_TYPE_GRAY, 1, Bytes({0x80, 0x40})},
       1,
       Bytes({255, 0, 0, 255})},
      {"grey, 16 bits keep the high byte",
       {2, 2, PNG_COLOR_TYPE_GRAY, 16, Bytes({0x12, 0x34, 0xff, 0x01, 0, 0xff, 0x80, 0})},
       1,
       Bytes({0x12, 0xff, 0, 0x80})},
      {"grey with a transparent shade adds alpha",
       {2, 2, PNG_COLOR_TYPE_GRAY, 8, Bytes({10, 20, 30, 20}), {}, Bytes({0, 20})},
       2,
       Bytes({10, 255, 20, 0, 30, 255, 20, 0})},
      {"grey and alpha",
       {2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
       2,
       Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {"RGB",
       {2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
       3,
       Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"RGB with a transparent colour adds alpha",
       {2,
        2,
        PNG_COLOR_TYPE_RGB,
        8,
        Bytes({1, 2, 3, 4, 5, 6, 1, 2, 3, 9, 9, 9}),
        {},
        Bytes({0, 1, 0, 2, 0, 3})},
       4,
       Bytes({1, 2, 3, 0, 4, 5, 6, 255, 1, 2, 3, 0, 9, 9, 9, 255})},
      {"RGBA, 16 bits",
       {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
        Bytes({1, 0, 2, 0, 3, 0, 4, 0, 0xa0, 1, 0xb0, 1, 0xc0, 1, 0xd0, 1})},
       4,
       Bytes({1, 2, 3, 4, 0xa0, 0xb0, 0xc0, 0xd0})},
      {"palette",
       {2, 2, PNG_COLOR_TYPE_PALETTE, 8, Bytes({0, 1, 2, 0}), palette},
       3,
       Bytes({200, 0, 0, 0, 150, 0, 0, 0, 100, 200, 0, 0})},
      {"palette, 2 bits, with alphas",
       {2, 2, PNG_COLOR_TYPE_PALETTE, 2, Bytes({0x10, 0x80}), palette, Bytes({255, 128})},
       4,
       Bytes({200, 0, 0, 255, 0, 150, 0, 128, 0, 0, 100, 255, 200, 0, 0, 255})},
  };
  // Each case goes through libpng's encoder and then the host decoder. The 16-bit grey case checks
  // that 0x1234 reads as 0x12: only the high byte of each sample is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = EncodePng(c.image);
    ASSERT_FALSE(file.empty());
    const Decoded d = DecodePng(file);
    ASSERT_TRUE(d.ok) << d.problem;
    EXPECT_EQ(d.width, c.image.width);
    EXPECT_EQ(d.height, c.image.height);
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.pixels, c.pixels);
  }
}

TEST(PngDecoder, AnInterlacedFileGivesTheSamePixels) {
  std::string rows;
  // Since 37 is odd, i * 37 mod 256 differs for each of the 252 bytes, so any pixel the interlaced
  // path puts in the wrong place changes the result. 9 x 7 is not a multiple of the 8 x 8
  // interlace block, so the passes also cover partial blocks.
  for (int i = 0; i < 9 * 7 * 4; ++i) rows += static_cast<char>(i * 37 % 256);
  PngImage image{9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows};
  const Decoded plain = DecodePng(EncodePng(image));
  image.interlaced = true;
  const Decoded interlaced = DecodePng(EncodePng(image));
  ASSERT_TRUE(plain.ok && interlaced.ok);
  EXPECT_EQ(plain.pixels, rows);
  EXPECT_EQ(interlaced.pixels, rows);
}

// A file with a valid signature and header chunk (its CRC is not checked before the sizes)
// claiming the given size, and nothing after.
std::string HeaderOnly(uint32_t width, uint32_t height) {
  // The 8-byte signature, then the chunk length 13 and "IHDR". The length is explicit because the
  // literal holds zero bytes.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Width then height, each as four big-endian bytes.
  for (const uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xff);
  // Bit depth 8, colour type 6, then compression, filter and interlace set to 0, then four zero
  // bytes where the CRC goes.
  return s + Bytes({8, 6, 0, 0, 0, 0, 0, 0, 0});
}

TEST(PngDecoder, FilesOutsideTheLimitsOrDamagedAreRefusedWithTheReason) {
  std::string rows(64 * 64 * 4, '\x7f');
  const std::string good = EncodePng({64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows});
  ASSERT_FALSE(good.empty());
  std::string bad_crc = good;
  // Offset 29 is the first CRC byte of the header chunk: 8 signature bytes plus 4 length bytes, 4
  // type bytes and 13 data bytes.
  bad_crc[29] ^= 1;  // the header chunk's CRC
  // In the cases, 33 bytes is the signature plus the whole header chunk with nothing after it. The
  // 16384-square file gives 268435456 pixels, over the 33554432 allowed.
  const struct {
    const char* name;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"a JPEG", Bytes({0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0}), "not a PNG file"},
      {"a signature cut short", good.substr(0, 5), "not a PNG file"},
      {"no header chunk first", good.substr(0, 8) + std::string("\0\0\0\0IEND", 8) + good.substr(8),
       "does not start with its header"},
      {"zero wide", HeaderOnly(0, 10), "an image of 0 x 10 pixels"},
      {"wider than a texture", HeaderOnly(16385, 2), "wider or taller than the largest texture"},
      {"more pixels than allowed", HeaderOnly(16384, 16384),
       "16384 x 16384 pixels, more than the 33554432 pixels"},
      {"sizes beyond 31 bits", HeaderOnly(0x80000000u, 1), "wider or taller"},
      {"cut in half", good.substr(0, good.size() / 2), "damaged PNG file"},
      {"cut before its data", good.substr(0, 33), "damaged PNG file"},
      {"a damaged header CRC", bad_crc, "damaged PNG file"},
  };
  // The reason only has to appear somewhere in problem, not match it exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodePng(c.bytes);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.problem.find(c.problem), std::string::npos) << d.problem;
  }
  // The renderer may lower the limit to its own largest texture.
  KXSetImageSideLimit(32);
  // The 64-pixel sides exceed the lowered limit of 32, so the same file that decoded before is now
  // refused.
  const Decoded limited = DecodePng(good);
  // The limit is put back before anything else decodes. The final check shows that the file
  // decodes again.
  KXSetImageSideLimit(16384);
  EXPECT_FALSE(limited.ok);
  EXPECT_NE(limited.problem.find("(32 pixels)"), std::string::npos) << limited.problem;
  EXPECT_TRUE(DecodePng(good).ok);
}

// [SECTION] Hostile and damaged data files through the host

class HostileDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<KXHeadlessGame>(640, 480);
    host->SetDataFolder(dir.Path(""));
  }

  // What the host makes of the file at data path `name` (an image when it ends in ".png", else
  // a sound): whether it gave data, and what it printed.
  struct Outcome {
    bool loaded;
    std::string err;
  };
  // The kind is picked by extension alone, so any name not ending in ".png" goes to the sound
  // loader. Standard error is captured around just this one call, so err holds only this load's
  // output. The outputs in a to d are not examined, and the data is freed at once, since only
  // whether data was given matters.
  Outcome Load(const std::string& name) {
    const String path = String("tandem://data/") + String::FromUtf8(name.data(), name.size());
    const bool sound = !name.ends_with(".png");
    testing::internal::CaptureStderr();
    unsigned char* data = nullptr;
    int a = 0, b = 0, c = 0, d = 0;
    data =
        sound ? host->LoadAudioData(path, &a, &b, &c, &d) : host->LoadImageData(path, &a, &b, &c);
    Outcome out{data != nullptr, testing::internal::GetCapturedStderr()};
    std::free(data);
    return out;
  }

  TempDir dir;
  std::unique_ptr<KXHeadlessGame> host;
};

std::string GameFile(const std::string& name) { return ReadFileBytes(KX_DATA_DIR "/" + name); }
std::string Fixture(const std::string& name) { return ReadFileBytes(KX_HOSTILE_DIR "/" + name); }

// `size` bytes from a fixed seed.
std::string RandomBytes(size_t size) {
  // The seed is fixed, so every call of the same size gives the same bytes on every run. Each
  // 32-bit draw keeps only its low byte.
  std::mt19937 random(522);
  std::string s(size, '\0');
  for (char& ch : s) ch = static_cast<char>(random());
  return s;
}

TEST_F(HostileDataTest, EachFileLoadsAsMissingWithOneLineNamingItAndWhy) {
  const std::string menu = GameFile("522/menu.png"), gfx = GameFile("522/gfx.png");
  const std::string tune = GameFile("522/sfx/Retaliation.ogg"), blip = GameFile("522/sfx/001.wav");
  // Every damaged case is built from these four game files, so the test stops if any of them
  // failed to read.
  ASSERT_FALSE(menu.empty() || gfx.empty() || tune.empty() || blip.empty());
  const struct {
    const char* name;  // in the data folder
    std::string bytes;
    const char* problem;
  } cases[] = {
      // The fixtures that broke the earlier decoders.
      {"jpeg-named-png-huffman.png", Fixture("jpeg-named-png-huffman.png"), "not a PNG file"},
      {"png-empty-idat.png", Fixture("png-empty-idat.png"), "damaged PNG file"},
      {"music-decoder-leak.ogg", Fixture("music-decoder-leak.ogg"), "damaged Ogg Vorbis file"},
      // The game's own files, damaged.
      {"menu-cut-in-half.png", menu.substr(0, menu.size() / 2), "damaged PNG file"},
      {"gfx-random.png", RandomBytes(gfx.size()), "not a PNG file"},
      {"gfx-body-random.png", gfx.substr(0, 41) + RandomBytes(gfx.size() - 41), "damaged PNG file"},
      {"blip-as.png", blip, "not a PNG file"},
      {"tune-cut-in-its-headers.ogg", tune.substr(0, 2000), "damaged Ogg Vorbis file"},
      {"tune-cut-after-its-headers.ogg", tune.substr(0, 7700), "no sound in it"},
      {"tune-random.ogg", RandomBytes(tune.size()), "not an Ogg Vorbis file"},
      {"gfx-as.ogg", gfx, "not an Ogg Vorbis file"},
      {"blip-cut-in-half.wav", blip.substr(0, blip.size() / 2), "data chunk runs past its end"},
      {"tune-as.wav", tune, "not a WAV file"},
      {"empty.png", "", "empty file"},
      {"empty.ogg", "", "empty file"},
  };
  // gfx-body-random keeps 41 bytes of the real file before the noise: the 33 bytes of signature
  // and header chunk, plus 8 more. That is why it fails as damaged rather than as not a PNG file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    const Outcome o = Load(c.name);
    EXPECT_FALSE(o.loaded);
    // rfind from position 0 tests for a prefix. The line must begin with the data path of the
    // file.
    EXPECT_EQ(o.err.rfind(std::string("slingward: data/") + c.name + ": ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.problem), std::string::npos) << o.err;
    // Exactly one newline: a refusal is reported once and on one line.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

TEST_F(HostileDataTest, OnlyRegularFilesWithinTheSizeLimitAreRead) {
  const std::string gfx = GameFile("522/gfx.png");
  // Opening a FIFO that has no writer for reading would block, so these must be refused before any
  // open.
  ASSERT_EQ(mkfifo(dir.Path("fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo.ogg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.png").c_str()), 0);
  ASSERT_TRUE(fs::create_directory(dir.Path("folder.wav")));
  dir.Write("linked-target.png", gfx);
  // A link to a regular file is followed and loads, unlike the link to /dev/zero above.
  ASSERT_EQ(symlink(dir.Path("linked-target.png").c_str(), dir.Path("linked.png").c_str()), 0);
  // Larger than the limit without using the disk: a file with a hole.
  dir.Write("huge.ogg", "");
  // One byte past kMaxDataFileBytes.
  ASSERT_EQ(truncate(dir.Path("huge.ogg").c_str(), kMaxDataFileBytes + 1), 0);
  const struct {
    const char* name;
    bool loaded;
    const char* problem;  // "" when loaded
  } cases[] = {
      {"fifo.png", false, "not a regular file"},
      {"fifo.ogg", false, "not a regular file"},
      {"zero.png", false, "not a regular file"},
      {"folder.wav", false, "a folder, not a file"},
      {"absent.png", false, "missing"},
      {"huge.ogg", false, "larger than 64 MiB"},
      {"linked.png", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Load(c.name);
    EXPECT_EQ(o.loaded, c.loaded);
    if (c.loaded) {
      // A load that succeeds prints nothing at all.
      EXPECT_EQ(o.err, "");
    } else {
      // Here the reason must follow right after the name.
      EXPECT_EQ(o.err.rfind(std::string("slingward: data/") + c.name + ": " + c.problem, 0), 0u)
          << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
  }
}

TEST_F(HostileDataTest, SoundThatCannotPlayIsNamedAndOtherNamesAreNotSound) {
  dir.Write("mono24.wav", PcmWav(1, 44100, 24, std::string(300, '\1')));
  dir.Write("six.wav", PcmWav(6, 44100, 16, std::string(120, '\1')));
  dir.Write("rate0.wav", PcmWav(1, 0, 16, std::string(8, '\1')));
  dir.Write("silent.wav", PcmWav(1, 44100, 16, ""));
  // A WAV body under a name ending in ".mp3" goes to the sound loader, which refuses it by its
  // name.
  dir.Write("tone.mp3", PcmWav(1, 8000, 8, "abc"));
  const struct {
    const char* name;
    bool loaded;  // a layout OpenAL has no format for still loads, and plays nothing
    const char* problem;
  } cases[] = {
      {"mono24.wav", true, "24-bit samples: only 8- and 16-bit sound plays"},
      {"six.wav", true, "6 channels: only mono and stereo sound plays"},
      {"rate0.wav", false, "a rate of 0 Hz"},
      {"silent.wav", false, "no sound in it"},
      {"tone.mp3", false, "not a sound file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Layouts that load but cannot play still print their reason, so a line is expected in both
    // outcomes.
    const Outcome o = Load(c.name);
    EXPECT_EQ(o.loaded, c.loaded);
    EXPECT_EQ(o.err.rfind(std::string("slingward: data/") + c.name + ": ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.problem), std::string::npos) << o.err;
  }
}

// [SECTION] Decoding ahead

TEST_F(HostileDataTest, APreloadedFileGivesWhatADirectLoadGivesAndSaysWhyOnce) {
  const char* names[] = {"522/menu.png",    "common/Buttons.png", "522/sfx/Retaliation.ogg",
                         "522/sfx/001.wav", "common/096.wav",     "broken.png",
                         "absent.ogg"};
  for (const char* name : names) {
    // Only names with a folder are copied from the game's files. broken.png is written just below,
    // and absent.ogg is never written.
    if (std::string(name).find('/') != std::string::npos) {
      fs::create_directories(fs::path(dir.Path(name)).parent_path());
      dir.Write(name, GameFile(name));
    }
  }
  dir.Write("broken.png", "not an image");
  auto load_all = [&](bool preload) {
    std::vector<std::string> got;
    // All queued first, then taken in reverse order: the later ones wait least.
    if (preload) {
      for (const char* name : names) {
        const String path = String("tandem://data/") + String(name);
        const std::string n(name);
        (n.ends_with(".png") ? host->PreloadImageData(path) : host->PreloadAudioData(path));
      }
    }
    // With seven names, this takes absent.ogg first and broken.png second, which is why ahead[0]
    // and ahead[1] are checked below.
    for (int i = std::size(names) - 1; i >= 0; --i) {
      const Outcome o = Load(names[i]);
      got.push_back(std::to_string(o.loaded) + " " + o.err);
    }
    return got;
  };
  // The direct pass runs first, with nothing queued, so its loads cannot be served by the worker.
  const std::vector<std::string> direct = load_all(false), ahead = load_all(true);
  // Each preloaded load matches a direct load in what it returns and in the output captured around
  // it.
  EXPECT_EQ(direct, ahead);
  EXPECT_EQ(ahead[0], "0 slingward: data/absent.ogg: missing\n");
  EXPECT_EQ(ahead[1], "0 slingward: data/broken.png: not a PNG file\n");
  // Taken once: the next load decodes the file again.
  EXPECT_TRUE(Load("522/menu.png").loaded);
}

TEST(DecodeAhead, ResultsMatchADirectDecodeAndEachIsTakenOnce) {
  TempDir dir;
  const std::string tune = dir.Write("tune.ogg", GameFile("522/sfx/Retaliation.ogg"));
  const std::string menu = dir.Write("menu.png", GameFile("522/menu.png"));
  const std::string icons = dir.Write("icons.png", GameFile("common/icons.png"));
  // A direct decode serves as the reference for what the worker gives.
  const KXDecodedFile want = KXDecodeDataFile(icons, KXDataKind::kImage);
  ASSERT_NE(want.data, nullptr);
  {
    KXDecodeAhead ahead;
    ahead.Queue(menu, KXDataKind::kImage);
    ahead.Queue(icons, KXDataKind::kImage);
    ahead.Queue(icons, KXDataKind::kImage);  // already queued: not again
    ahead.Queue(tune, KXDataKind::kOgg);
    // The duplicate queue call added nothing: three distinct files are pending.
    EXPECT_EQ(ahead.Pending(), 3);
    KXDecodedFile got;
    // A path that was never queued is not taken.
    EXPECT_FALSE(ahead.Take(dir.Path("other.png"), KXDataKind::kImage, &got));
    // A match needs both path and kind.
    EXPECT_FALSE(ahead.Take(icons, KXDataKind::kWav, &got));  // queued as another kind
    // Either the worker has begun it (and this waits for its result) or the file leaves the
    // queue so that the caller decodes it at once.
    if (ahead.Take(icons, KXDataKind::kImage, &got)) {
      ASSERT_NE(got.data, nullptr);
      // width * height * depth bytes, the full pixel buffer.
      EXPECT_EQ(std::memcmp(got.data, want.data, size_t(want.width) * want.height * want.depth), 0);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.depth, want.depth);
      std::free(got.data);
    }
    // Whichever branch ran above, icons has left the queue.
    EXPECT_EQ(ahead.Pending(), 2);
    EXPECT_FALSE(ahead.Take(icons, KXDataKind::kImage, &got));  // gone
    // The rest are left to the destructor, which waits for the worker and frees them.
  }
  std::free(want.data);
}

}  // namespace
