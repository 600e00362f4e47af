// Bitmap text layout: where each glyph lands, which icon frame the escape picks, line breaks,
// the wave, rotation, culling off screen, and the pen position returned.
#include <string>
#include <vector>

#include "tests/kova/kova_fixture.h"

namespace {

class TextTest : public KovaTest {
 protected:
  void SetUp() override {
    KovaTest::SetUp();
    UseFont();
  }
  // The glyphs appended so far as (frame, x, y).
  static std::vector<std::vector<float>> Glyphs() {
    std::vector<std::vector<float>> glyphs;
    for (int k = 0; k < kx_kova_Sprtup; ++k) {
      const Entry e = Built(k);
      EXPECT_EQ(e.kind(), kKindImage);
      EXPECT_EQ(e.slot(), 99);
      glyphs.push_back({float(e.frame()), e.x(), e.y()});
    }
    return glyphs;
  }
};

constexpr float kTolerance = 1e-3f;

TEST_F(TextTest, CentredTextStartsHalfItsWidthLeftAndReturnsThePen) {
  // A space is laid before the text: the width is 24 + 22 and A lands 24 right of x - 23.
  EXPECT_EQ(kx_kova_Text(100, 200, String("AB"), 1, 1, 0, 0), 145);
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0][0], 'A' - 32);
  EXPECT_NEAR(glyphs[0][1], 101, kTolerance);
  EXPECT_NEAR(glyphs[0][2], 200, kTolerance);
  EXPECT_EQ(glyphs[1][0], 'B' - 32);
  EXPECT_NEAR(glyphs[1][1], 123, kTolerance);
}

TEST_F(TextTest, AlignmentAndScaleMoveTheStart) {
  const struct {
    float alignX, alignY, scale;
    float firstX, firstY;  // of the A in "AB" at (100, 200)
    int pen;
  } cases[] = {
      {0, 0, 1, 124, 222, 168},  // left, top: the text hangs 22 below y
      {2, 2, 1, 78, 178, 122},   // right, bottom
      {1, 1, 2, 102, 200, 190},  // centred at double size: width 92
      {0.5f, 1, 1, 112.5f, 200, 156},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "align " << c.alignX << ", " << c.alignY << " scale " << c.scale);
    kx_kova_Sprtup = 0;
    kx_kova_SetSize(c.scale);
    EXPECT_EQ(kx_kova_Text(100, 200, String("AB"), c.alignX, c.alignY, 0, 0), c.pen);
    const auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NEAR(glyphs[0][1], c.firstX, kTolerance);
    EXPECT_NEAR(glyphs[0][2], c.firstY, kTolerance);
  }
}

TEST_F(TextTest, IconEscapeShowsTheFormOfTheLastControlMethod) {
  const struct {
    int keyPadMouse, ms;
    char letter;
    int frame;
  } cases[] = {
      {0, 0, 'J', 112},    // keys or buttons: the keyboard form
      {1, 100, 'J', 109},  // nothing chosen yet: blinks for 200 ms of every 500
      {1, 300, 'J', 96},   //
      {1, 699, 'U', 110},  //
      {1, 100, 'W', 104},  //
      {1, 100, 'Q', 102},  // Q has no blink frame
      {2, 100, 'J', 96},   // the pointer: the plain form, no blink
      {0, 0, 'D', 124},    //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "KeyPadMouse " << c.keyPadMouse << " at " << c.ms
                                    << " ms, letter " << c.letter);
    kx_kova_Sprtup = 0;
    kx_kova_KeyPadMouse = c.keyPadMouse;
    host->ms = c.ms;
    const String text = String::FromChar(172) + String::FromChar(c.letter);
    // The escape and its letter advance 28 + 28 as one glyph.
    EXPECT_EQ(kx_kova_Text(100, 200, text, 0, 0, 0, 0), 100 + 24 + 56);
    const auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0][0], c.frame);
    EXPECT_NEAR(glyphs[0][1], 124, kTolerance);
  }
}

TEST_F(TextTest, BackslashNStartsALineBelowShiftedRight) {
  kx_kova_SetSize(2);
  EXPECT_EQ(kx_kova_Text(100, 200, String("A\\nB"), 0, 0, 0, 0), 220);
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);  // the backslash and the n draw nothing
  EXPECT_NEAR(glyphs[0][1], 148, kTolerance);
  EXPECT_NEAR(glyphs[0][2], 244, kTolerance);
  EXPECT_EQ(glyphs[1][0], 'B' - 32);
  EXPECT_NEAR(glyphs[1][1], 100 + 38 * 2, kTolerance);
  EXPECT_NEAR(glyphs[1][2], 244 + 38 * 2, kTolerance);
}

TEST_F(TextTest, RotatedTextRunsUpTheScreen) {
  kx_kova_SetRot(90);
  EXPECT_EQ(kx_kova_Text(100, 200, String("AB"), 0, 0, 0, 0), 122);
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_NEAR(glyphs[0][1], 122, kTolerance);
  EXPECT_NEAR(glyphs[0][2], 183, kTolerance);
  EXPECT_NEAR(glyphs[1][1], 122, kTolerance);
  EXPECT_NEAR(glyphs[1][2], 168, kTolerance);
  EXPECT_EQ(Built(0).e[kEntryRotation], 90);  // each glyph turns about its own centre too
}

TEST_F(TextTest, WaveMovesGlyphsAlongASine) {
  // The A's pen is at x 124, so phase 28 puts it at the crest: 124 * 0.5 + 28 = 90 degrees.
  kx_kova_Text(100, 200, String("A"), 0, 1, 28, 10);
  const auto glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_NEAR(glyphs[0][2], 210, kTolerance);
}

TEST_F(TextTest, GlyphsFarOffScreenAreNotAppended) {
  const struct {
    const char* name;
    float x, y;
    int overscan;
    size_t glyphs;
  } cases[] = {
      {"all on screen", 100, 100, 0, 10},
      // Pens at -276 + 22k; only those right of -128 (-128 - overscan) are kept.
      {"left edge", -300, 100, 0, 3},
      {"left edge, overscan 50", -300, 100, 50, 5},
      {"right edge", 850, 100, 0, 3},  // pens 874 + 22k below 800 + 128
      {"below", 100, 710, 0, 0},       // the text hangs 22 lower, at 732, beyond 600 + 128
      {"above", 100, -160, 0, 0},      // at -138, above -128
      {"just inside the top", 100, -140, 0, 10},  // at -118
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx_kova_Sprtup = 0;
    kx_kova_overscan = c.overscan;
    kx_kova_Text(c.x, c.y, String("ABCDEFGHIJ"), 0, 0, 0, 0);
    EXPECT_EQ(Glyphs().size(), c.glyphs);
  }
}

TEST_F(TextTest, EmptyTextMovesThePenAndWithoutAFontNothingHappens) {
  kx_kova_SetSize(2);
  EXPECT_EQ(kx_kova_Text(10.5f, 20, String(""), 0, 0, 0, 0), 58);
  EXPECT_EQ(kx_kova_Sprtup, 0);
  kx_kova_KOVA_Font = 0;
  EXPECT_EQ(kx_kova_Text(10.5f, 20, String("AB"), 0, 0, 0, 0), 0);
  EXPECT_EQ(kx_kova_Sprtup, 0);
}

}  // namespace
