// The generated data folder: every file the game loads is there with the sheet geometry the
// loader cuts it by, the frames the game draws have ink, the font fits the text layout's
// advance table, the sounds decode and are not silent, the music loops for over a minute
// without a click, and the generator writes the same bytes every time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kova/font_kern.h"
#include "tests/content/decode.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

std::string DataPath(const std::string& name) { return std::string(KX_DATA_DIR) + "/" + name; }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Cuts a sheet as the image loader does: row by row, left to right, wrapping at the right
// edge. Empty when a frame would fall outside the surface.
std::vector<Rect> CutSheet(int width, int height, int cell_w, int cell_h, int frames) {
  std::vector<Rect> out;
  int cx = 0, cy = 0;
  for (int i = 0; i < frames; ++i) {
    if (cx + cell_w > width) {
      if (cell_w > width) return {};
      cx = 0;
      cy += cell_h;
    }
    if (cy + cell_h > height) return {};
    out.push_back({cx, cy, cell_w, cell_h});
    cx += cell_w;
  }
  return out;
}

constexpr int kInkAlpha = 128;  // a pixel at least half opaque counts as ink

int InkPixels(const DecodedImage& img, const Rect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += img.At(x, y)[3] >= kInkAlpha;
  return n;
}

// Smallest box holding every ink pixel of a frame, in frame coordinates; w = 0 when empty.
Rect InkBox(const DecodedImage& img, const Rect& r) {
  int x0 = r.w, y0 = r.h, x1 = -1, y1 = -1;
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      if (img.At(r.x + x, r.y + y)[3] >= kInkAlpha) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

std::vector<int> Join(std::vector<std::vector<int>> parts) {
  std::vector<int> v;
  for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// ---- Sheets ------------------------------------------------------------------------------

struct SheetCase {
  const char* file;
  int cell_w, cell_h, frames;
  std::vector<int> drawn;  // frames the game draws, each of which must have ink
};

const std::vector<SheetCase>& Sheets() {
  static const std::vector<SheetCase> cases = {
      {"522/gfx.png", 36, 36, 49, Join({{0, 1, 4}, Range(7, 12), Range(14, 19), Range(42, 48)})},
      {"522/menu.png", 1024, 1024, 4, {0, 2}},
      {"522/logo.png", 1024, 512, 1, {0}},
      {"common/KOVALogo.png", 1024, 1024, 1, {0}},
      {"common/KOVALogo.png", 32, 32, 1024, {}},  // also cut into falling tiles
      {"common/part-shapefull.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_shape.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_smoke.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_cluster.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_stars.png", 32, 32, 16, Range(0, 15)},
      {"common/Buttons.png", 64, 64, 16, {}},
      {"common/icons.png", 128, 128, 16, {0, 1, 3, 6, 8, 9, 10, 11, 12, 13, 14}},
      {"common/circle.png", 256, 256, 4, {0, 1, 2, 3}},
      {"common/options.png", 68, 68, 49, {0, 1, 2, 3, 4, 5, 47, 48}},
      {"common/scoreboard.png", 256, 256, 1, {0}},
      {"common/bandwidth.png", 64, 64, 128, Join({Range(1, 94), Range(96, 110), Range(112, 126)})},
  };
  return cases;
}

TEST(ContentSheets, GeometryHoldsTheFramesAndDrawnFramesHaveInk) {
  for (const SheetCase& c : Sheets()) {
    SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(c.cell_w) + "x" +
                 std::to_string(c.cell_h));
    DecodedImage img = DecodeImage(DataPath(c.file));
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width % c.cell_w, 0) << "width " << img.width;
    EXPECT_EQ(img.height % c.cell_h, 0) << "height " << img.height;
    std::vector<Rect> frames = CutSheet(img.width, img.height, c.cell_w, c.cell_h, c.frames);
    ASSERT_EQ(static_cast<int>(frames.size()), c.frames) << "sheet too small for its frames";
    for (int f : c.drawn) {
      // A drawn frame needs real ink: at least 1% of its cell (small glyphs need less).
      int min_ink = std::max(6, c.cell_w * c.cell_h / 100);
      if (std::string(c.file) == "common/bandwidth.png") min_ink = 6;
      EXPECT_GE(InkPixels(img, frames[f]), min_ink) << "frame " << f << " is empty";
    }
  }
}

TEST(ContentSheets, SingleFrameImagesAreExactlyOneCell) {
  // A one-frame image as large as its file is drawn whole; these must not carry spare pixels.
  const struct {
    const char* file;
    int w, h;
  } cases[] = {{"522/logo.png", 1024, 512},
               {"common/KOVALogo.png", 1024, 1024},
               {"common/scoreboard.png", 256, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DecodedImage img = DecodeImage(DataPath(c.file));
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
  }
}

TEST(ContentSheets, TintedSheetsAreWhiteOrGrey) {
  // The game colours these through the vertex colour, so their own colour must be neutral.
  for (const char* file :
       {"common/part-shapefull.png", "common/parts_shape.png", "common/parts_smoke.png",
        "common/parts_cluster.png", "common/parts_stars.png", "common/circle.png"}) {
    SCOPED_TRACE(file);
    DecodedImage img = DecodeImage(DataPath(file));
    ASSERT_TRUE(img.ok());
    int coloured = 0, ink = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = img.At(x, y);
        if (p[3] < 32) continue;
        ++ink;
        int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        coloured += hi - lo > 24;
      }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(coloured, 0);
  }
}

// A fixture holding one decoded sheet and its frames as the loader cuts them.
class DecodedSheet : public ::testing::Test {
 protected:
  void Load(const char* file, int cell, int frames) {
    img_ = DecodeImage(DataPath(file));
    ASSERT_TRUE(img_.ok());
    frames_ = CutSheet(img_.width, img_.height, cell, cell, frames);
    ASSERT_EQ(static_cast<int>(frames_.size()), frames);
  }
  DecodedImage img_;
  std::vector<Rect> frames_;
};

// ---- Game pieces -------------------------------------------------------------------------

class GfxSheet : public DecodedSheet {
 protected:
  void SetUp() override { Load("522/gfx.png", 36, 49); }
  const uint8_t* Px(int frame, int x, int y) const {
    return img_.At(frames_[frame].x + x, frames_[frame].y + y);
  }
  // Alpha-weighted mean row of the frame's ink.
  double InkCentreY(int frame, int min_alpha) const {
    double sum = 0, weight = 0;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x)
        if (Px(frame, x, y)[3] >= min_alpha) {
          sum += y + 0.5;
          weight += 1;
        }
    return weight > 0 ? sum / weight : -1;
  }
};

TEST_F(GfxSheet, RimTilesShareOneGroundBandAndJoin) {
  // Each tile is drawn at every degree round the planet, so the ground must be solid across the
  // whole tile below its crust line, and every tile must have the same edges.
  for (int t = 42; t <= 48; ++t) {
    SCOPED_TRACE("tile frame " + std::to_string(t));
    for (int y = 7; y < 36; ++y)
      for (int x = 0; x < 36; ++x) ASSERT_EQ(Px(t, x, y)[3], 255) << "hole at " << x << "," << y;
    for (int y = 0; y < 36; ++y)
      for (int edge : {0, 35})
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(Px(t, edge, y)[ch], Px(42, edge, y)[ch])
              << "edge column " << edge << " row " << y << " differs from tile 42";
    for (int y = 0; y < 36; ++y)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_EQ(Px(t, 0, y)[ch], Px(t, 35, y)[ch]) << "left and right edges differ, row " << y;
  }
}

TEST_F(GfxSheet, BarrelAndShellPointUp) {
  // The barrel is turned and stretched about the frame centre and must reach up from it; the
  // shell's bright head leads (is above the centre) with its glow trailing below.
  EXPECT_LT(InkCentreY(1, 128), 16.0);
  EXPECT_LT(InkCentreY(4, 250), 17.0);
  EXPECT_GT(InkCentreY(0, 128), 18.0) << "the cannon base stands below its pivot";
}

TEST_F(GfxSheet, CreaturesStandOnTheFrameBottomAndExcitedFramesStandOut) {
  auto redness = [&](int frame) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x) {
        const uint8_t* p = Px(frame, x, y);
        if (p[3] < 200) continue;
        sum += p[0] - p[2];
        ++n;
      }
    return n ? sum / n : 0.0;
  };
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE("crawl step " + std::to_string(f));
    for (int frame : {7 + f, 14 + f}) {
      Rect box = InkBox(img_, frames_[frame]);
      EXPECT_GE(box.y + box.h, 33) << "frame " << frame << " does not reach the ground";
    }
    EXPECT_GT(redness(14 + f), redness(7 + f) + 60) << "excited frame looks like the calm one";
  }
  // The crawl animates: consecutive steps differ.
  for (int f = 7; f < 12; ++f) {
    int diff = 0;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x) diff += Px(f, x, y)[3] != Px(f + 1, x, y)[3];
    EXPECT_GT(diff, 10) << "frames " << f << " and " << f + 1 << " are the same";
  }
}

class MenuSheet : public DecodedSheet {
 protected:
  void SetUp() override { Load("522/menu.png", 1024, 4); }
};

TEST_F(MenuSheet, PlanetDiscFillsRadius512AroundTheFrameCentre) {
  const DecodedImage& img = img_;
  const Rect& disc = frames_[2];
  const struct {
    double radius;
    bool opaque;
  } probes[] = {{0, true}, {300, true}, {505, true}, {518, false}};
  for (const auto& p : probes)
    for (int k = 0; k < 16; ++k) {
      double a = k * 3.14159265358979 / 8;
      int fx = 512 + static_cast<int>(std::floor(p.radius * std::sin(a)));
      int fy = 512 - static_cast<int>(std::floor(p.radius * std::cos(a)));
      if (fx < 0 || fy < 0 || fx >= 1024 || fy >= 1024) continue;  // beyond the cell
      int x = disc.x + fx, y = disc.y + fy;
      SCOPED_TRACE("radius " + std::to_string(p.radius) + " direction " + std::to_string(k));
      EXPECT_EQ(img.At(x, y)[3], p.opaque ? 255 : 0);
    }
  for (int corner = 0; corner < 4; ++corner)
    EXPECT_EQ(img.At(disc.x + (corner % 2) * 1023, disc.y + (corner / 2) * 1023)[3], 0);
  // The title picture is a full backdrop: opaque everywhere.
  int holes = 0;
  for (int y = 0; y < 1024; y += 7)
    for (int x = 0; x < 1024; x += 7) holes += img.At(frames_[0].x + x, frames_[0].y + y)[3] != 255;
  EXPECT_EQ(holes, 0);
}

class OptionsSheet : public DecodedSheet {
 protected:
  void SetUp() override { Load("common/options.png", 68, 49); }
};

TEST_F(OptionsSheet, BackgroundTileRepeatsEvery64WithoutDoubledEdges) {
  // The tile is drawn on a 64-unit grid from a 68-unit cell: the 2-pixel overlaps at each side
  // must be clear, or they would show as brighter seams.
  const DecodedImage& img = img_;
  const Rect& t = frames_[48];
  for (int y = 0; y < 68; ++y)
    for (int x = 0; x < 68; ++x) {
      bool overlap = x < 4 || x >= 64 || y < 4 || y >= 64;
      if (overlap) {
        ASSERT_EQ(img.At(t.x + x, t.y + y)[3], 0) << x << "," << y;
      }
    }
  EXPECT_GT(InkPixels(img, t), 100);
}

// ---- Fonts -------------------------------------------------------------------------------

class BitmapFont : public DecodedSheet {
 protected:
  void SetUp() override { Load("common/bandwidth.png", 64, 128); }
};

TEST_F(BitmapFont, EveryPrintableCharacterButSpaceHasInk) {
  EXPECT_EQ(InkPixels(img_, frames_[0]), 0) << "the space must be blank";
  for (int c = 33; c <= 126; ++c) {
    SCOPED_TRACE(std::string("character ") + static_cast<char>(c));
    EXPECT_GE(InkPixels(img_, frames_[c - 32]), 6);
  }
}

TEST_F(BitmapFont, GlyphsFitTheirAdvanceAndSitOnTheCellMiddle) {
  // The layout centres each glyph cell on the pen and then moves the pen by the advance, so a
  // glyph (with its outline) must stay inside the advance-wide box from 11 units left of the
  // cell centre, or neighbouring letters collide.
  int top = 64, bottom = 0;
  for (int c = 33; c <= 126; ++c) {
    SCOPED_TRACE(std::string("character ") + static_cast<char>(c));
    Rect box = InkBox(img_, frames_[c - 32]);
    ASSERT_GT(box.w, 0);
    EXPECT_GE(box.x, 32 - 11 - 3);
    EXPECT_LE(box.x + box.w, 32 - 11 + KovaFontAdvance(c) + 3);
    top = std::min(top, box.y);
    bottom = std::max(bottom, box.y + box.h);
  }
  // About 40 units from the highest accent to the lowest descender, centred on the cell.
  EXPECT_GE(bottom - top, 34);
  EXPECT_LE(bottom - top, 48);
  Rect h = InkBox(img_, frames_['H' - 32]);
  EXPECT_NEAR(h.y + h.h / 2.0, 32, 6) << "capitals are not centred in the cell";
  EXPECT_GE(h.h, 26) << "capitals too small to read";
}

TEST_F(BitmapFont, LettersHaveADarkOutline) {
  // Text must read over any background: every glyph shows both light fill and dark edge.
  for (int c : {'A', 'g', '5', '?'}) {
    SCOPED_TRACE(std::string("character ") + static_cast<char>(c));
    int light = 0, dark = 0;
    const Rect& r = frames_[c - 32];
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        const uint8_t* p = img_.At(x, y);
        if (p[3] < 250) continue;
        int lum = (p[0] + p[1] + p[2]) / 3;
        light += lum > 200;
        dark += lum < 50;
      }
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 20);
  }
}

TEST_F(BitmapFont, ButtonIconsOfTheEscapeExist) {
  // 96..108 and 112..124 the two forms of the 13 buttons, 109, 110, 125, 126 blink frames.
  for (int f : Join({Range(96, 110), Range(112, 126)})) {
    SCOPED_TRACE("icon frame " + std::to_string(f));
    EXPECT_GE(InkPixels(img_, frames_[f]), 200);
  }
  // The two forms of a button differ.
  for (int f = 96; f <= 108; ++f) {
    int diff = 0;
    const Rect &a = frames_[f], &b = frames_[f + 16];
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        diff += img_.At(a.x + x, a.y + y)[3] != img_.At(b.x + x, b.y + y)[3];
    EXPECT_GT(diff, 50) << "frames " << f << " and " << f + 16;
  }
}

TEST(DefaultFont, NinetySixPaddedGlyphsSideBySide) {
  DecodedImage img = DecodeImage(DataPath("kiwi_font.png"));
  ASSERT_TRUE(img.ok());
  ASSERT_EQ(img.width % 96, 0);
  int cell = img.width / 96;
  ASSERT_GE(cell, 3);
  for (int f = 0; f < 96; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    // The loader strips one column at each side of every frame: they must be empty.
    for (int y = 0; y < img.height; ++y) {
      ASSERT_EQ(img.At(f * cell, y)[3], 0);
      ASSERT_EQ(img.At(f * cell + cell - 1, y)[3], 0);
    }
    int c = f + 32;
    Rect inner{f * cell + 1, 0, cell - 2, img.height};
    if (c > 32 && c < 127) {
      EXPECT_GT(InkPixels(img, inner), 0);
    } else {
      EXPECT_EQ(InkPixels(img, inner), 0);
    }
  }
}

// ---- Sounds ------------------------------------------------------------------------------

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / (to - from)) : 0;
}

TEST(ContentSounds, EffectsDecodeWithPlausibleLengthAndAreAudible) {
  const struct {
    const char* file;
    double min_s, max_s;
  } cases[] = {{"522/sfx/001.wav", 0.1, 1.0}, {"522/sfx/002.wav", 0.2, 1.5},
               {"522/sfx/003.wav", 0.1, 1.0}, {"common/096.wav", 0.5, 3.0},
               {"common/098.wav", 0.02, 0.3}, {"common/099.wav", 0.1, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DecodedSound s = DecodeWav(DataPath(c.file));
    ASSERT_TRUE(s.ok()) << "not a PCM WAV file";
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.bits, 16);
    EXPECT_TRUE(s.channels == 1 || s.channels == 2);
    EXPECT_GE(s.seconds(), c.min_s);
    EXPECT_LE(s.seconds(), c.max_s);
    EXPECT_GT(Rms(s.samples, 0, s.samples.size()), 0.03 * 32767) << "too quiet";
    int peak = 0, pinned = 0;
    for (int16_t v : s.samples) {
      peak = std::max(peak, std::abs(static_cast<int>(v)));
      pinned += std::abs(static_cast<int>(v)) >= 32767;
    }
    EXPECT_GT(peak, 0.5 * 32767) << "effects should be mixed near full level";
    EXPECT_EQ(pinned, 0) << "clipped samples";
    // It fades out: the last sample is near zero, so the end does not click.
    EXPECT_LT(std::abs(static_cast<int>(s.samples.back())), 0.01 * 32767);
  }
}

TEST(ContentMusic, LoopsForOverAMinuteWithoutAClick) {
  DecodedSound m = DecodeOgg(DataPath("522/sfx/Retaliation.ogg"));
  ASSERT_TRUE(m.ok()) << "the music does not decode";
  EXPECT_EQ(m.rate, 44100);
  ASSERT_GE(m.channels, 1);
  EXPECT_GE(m.seconds(), 60.0);
  size_t n = m.frames(), ch = static_cast<size_t>(m.channels);
  EXPECT_GT(Rms(m.samples, 0, m.samples.size()), 0.05 * 32767) << "the music is nearly silent";
  // Start and end levels match: the last two seconds flow into the first two.
  size_t span = static_cast<size_t>(2 * m.rate) * ch;
  double head = Rms(m.samples, 0, span),
         tail = Rms(m.samples, m.samples.size() - span, m.samples.size());
  EXPECT_GT(head, 0.7 * tail);
  EXPECT_LT(head, 1.4 * tail);
  // No click at the wrap: the step from the last frame to the first is no bigger than the
  // steps the music itself takes (the 99.9th percentile of its sample-to-sample changes).
  for (size_t c = 0; c < ch; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    std::vector<int> steps;
    for (size_t i = 1; i < n; ++i)
      steps.push_back(std::abs(m.samples[i * ch + c] - m.samples[(i - 1) * ch + c]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
    int typical = steps[steps.size() * 999 / 1000];
    int wrap = std::abs(m.samples[c] - m.samples[(n - 1) * ch + c]);
    EXPECT_LE(wrap, typical);
  }
}

// ---- The generator -------------------------------------------------------------------------

class GeneratorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "contentgen-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

std::map<std::string, std::string> ReadTree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

TEST_F(GeneratorRun, SameSourceGivesTheSameBytes) {
  ProcessResult r = RunProcess(
      {CONTENTGEN_PATH, "--font", CONTENT_FONT_PATH, "--out", (dir_ / "data").string(), "--icons",
       (dir_ / "icons").string(), "--font-licence", CONTENT_FONT_LICENCE_PATH},
      "", 150);
  ASSERT_EQ(r.status, 0) << r.err;
  const struct {
    fs::path fresh, built;
    size_t files;
  } trees[] = {{dir_ / "data", KX_DATA_DIR, 28}, {dir_ / "icons", KX_ICON_DIR, 5}};
  for (const auto& t : trees) {
    std::map<std::string, std::string> fresh = ReadTree(t.fresh), built = ReadTree(t.built);
    ASSERT_EQ(fresh.size(), t.files);
    ASSERT_EQ(fresh.size(), built.size());
    for (const auto& [name, bytes] : fresh) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(built.count(name)) << "missing from the build's folder";
      EXPECT_TRUE(built[name] == bytes) << "differs between two runs";
    }
  }
}

// The program's icon at each size: a rounded tile (clear corners, an opaque middle) with the
// violet planet low on the left and the bright shell high on the right.
TEST(ContentIcon, EverySizeIsARoundedTileWithThePlanetAndTheShell) {
  for (int size : {32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    SCOPED_TRACE(side);
    const DecodedImage icon =
        DecodeImage(std::string(KX_ICON_DIR) + "/" + side + "x" + side + "/slingward.png");
    ASSERT_TRUE(icon.ok());
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
    for (int corner : {0, size - 1}) {
      EXPECT_EQ(icon.At(corner, 0)[3], 0);
      EXPECT_EQ(icon.At(corner, size - 1)[3], 0);
    }
    EXPECT_EQ(icon.At(size / 2, size / 2)[3], 255);
    // Counted over each quarter: violet ground (blue and red over green) and shell gold.
    auto count = [&](int x0, int y0, auto is) {
      int n = 0;
      for (int y = y0; y < y0 + size / 2; ++y)
        for (int x = x0; x < x0 + size / 2; ++x) n += is(icon.At(x, y));
      return n;
    };
    auto violet = [](const uint8_t* p) { return p[3] == 255 && p[2] > p[1] + 40 && p[0] > p[1]; };
    auto gold = [](const uint8_t* p) { return p[0] > 230 && p[1] > 120 && p[2] < 120; };
    const int quarter = size * size / 4;
    EXPECT_GT(count(0, size / 2, violet), quarter / 2);
    EXPECT_LT(count(size / 2, 0, violet), quarter / 10);
    EXPECT_GT(count(size / 2, 0, gold), 0);
    EXPECT_EQ(count(0, size / 2, gold), 0);
  }
}

TEST_F(GeneratorRun, ReportsFailuresAndWritesNothingWrong) {
  // A missing font, an output path that cannot be a folder, and bad arguments all fail with a
  // message and a non-zero status.
  std::ofstream(dir_ / "blocker") << "a file where the folder should go";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--font", (dir_ / "missing.ttf").string(), "--out", (dir_ / "out").string()}, 1, "font"},
      {{"--font", CONTENT_FONT_PATH, "--out", (dir_ / "blocker").string()}, 1, "cannot create"},
      {{"--out", (dir_ / "out").string()}, 2, "usage"},
      {{"--font", CONTENT_FONT_PATH, "--out"}, 2, "usage"},
      {{"--colour", "red"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {CONTENTGEN_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.message);
    ProcessResult r = RunProcess(argv, "", 60);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out" / "522" / "gfx.png"));
}

}  // namespace
