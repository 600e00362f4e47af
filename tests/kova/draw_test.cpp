// The draw list without rendering: style setters and their sentinels, what each helper
// appends, the list's cap, publishing, and the right-aligned number text.
#include <string>

#include "tests/kova/kova_fixture.h"

namespace {

using DrawTest = KovaTest;

// Each colour channel is clamped to 0..255, so 300 becomes 255 and -5 becomes 0, while the alpha
// of -100 given to SetCol leaves the 0.5 set just before by Alpha; an alpha of 7 is clamped to 1
// and Alpha(-2) to 0.
TEST_F(DrawTest, StyleSettersClampAndHonourTheirSentinels) {
  kx_kova_Alpha(0.5f);
  kx_kova_SetCol(300, -5, 128, -100);
  const float* style = kx_kova_KOVA_DrawStyle.begin();
  EXPECT_EQ(style[kStyleRed], 255);
  EXPECT_EQ(style[kStyleRed + 1], 0);
  EXPECT_EQ(style[kStyleRed + 2], 128);
  EXPECT_EQ(style[kStyleAlpha], 0.5f);
  kx_kova_SetCol(1, 2, 3, 7);
  EXPECT_EQ(style[kStyleAlpha], 1);
  kx_kova_Alpha(-2);
  EXPECT_EQ(style[kStyleAlpha], 0);

  // With kNotGiven as its second argument SetSize uses the first for both scales; a given second
  // value sets the vertical scale alone.
  kx_kova_SetSize(2, kNotGiven);
  EXPECT_EQ(style[kStyleScaleX], 2);
  EXPECT_EQ(style[kStyleScaleY], 2);
  kx_kova_SetSize(2, 3);
  EXPECT_EQ(style[kStyleScaleY], 3);

  kx_kova_SetCLSCol(-5, 300, 255, 2);
  EXPECT_EQ(style[kStyleBgAimRed], 0);
  EXPECT_EQ(style[kStyleBgAimRed + 1], 255);
  EXPECT_EQ(style[kStyleBgAimRed + 2], 255);
  EXPECT_EQ(style[kStyleBgAlpha], 1);
}

TEST_F(DrawTest, PaletteAndColourWheel) {
  const struct {
    const char* name;
    void (*set)();
    float r, g, b;
  } cases[] = {
      {"orange", [] { kx_kova_Ink(2, 1); }, 255, 127.5f, 25.5f},
      {"unknown type is grey", [] { kx_kova_Ink(42, 1); }, 76.5f, 76.5f, 76.5f},
      {"bright yellow saturates", [] { kx_kova_Ink(3, 2); }, 255, 255, 51},
      {"wheel at 0 degrees is red", [] { kx_kova_InkRot(0, 1, 1); }, 255, 63.75f, 63.75f},
      {"wheel at 120 degrees is blue", [] { kx_kova_InkRot(120, 1, 1); }, 63.75f, 63.75f, 255},
      {"no spread is grey", [] { kx_kova_InkRot(77, 0, 1); }, 127.5f, 127.5f, 127.5f},
      {"dark wheel clamps at 0", [] { kx_kova_InkRot(0, 1, 0); }, 0, 0, 0},
  };
  // The style is read through one pointer taken before the loop, so every setter must write into
  // the same storage. At brightness 1 the wheel expectations fit 127.5 plus 127.5 times the spread
  // times the cosine of the angle from each channel's direction, red at 0, blue at 120 and green
  // at 240 degrees: at 0 degrees red gets 255 and the others 127.5 - 63.75 = 63.75.
  const float* style = kx_kova_KOVA_DrawStyle.begin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_NEAR(style[kStyleRed], c.r, 0.01f);
    EXPECT_NEAR(style[kStyleRed + 1], c.g, 0.01f);
    EXPECT_NEAR(style[kStyleRed + 2], c.b, 0.01f);
  }
  // BGRot uses the same wheel for the background aim colour, so at 240 degrees green is the full
  // channel, and it sets the background alpha to 1.
  kx_kova_BGRot(240, 1, 1);
  EXPECT_NEAR(style[kStyleBgAimRed + 1], 255, 0.01f);  // 240 degrees is green
  EXPECT_EQ(style[kStyleBgAlpha], 1);
}

TEST_F(DrawTest, EntriesCarryTheStyleAndTheirParameters) {
  // A frame count of 16 for slot 5 makes frames wrap: 35 is stored as 35 % 16 = 3, and -3 stays -3
  // because the remainder takes the sign of the frame.
  kx_kova_KOVA_ImgD[5] = 16;
  kx_kova_SetCol(10, 20, 30, 0.25f);
  kx_kova_SetSize(2, 3);
  kx_kova_SetRot(45);
  kx_kova_DrawImg(5, 7, 8, 35);
  kx_kova_DrawImg(5, 7, 8, -3);  // the remainder keeps the sign
  kx_kova_DrawImg(6, 7, 8, 9);   // not loaded: no frame count yet, every frame is 0
  kx_kova_DrawImg(0, 1, 1, 1);   // slots outside 1..99 append nothing
  kx_kova_DrawImg(100, 1, 1, 1);
  kx_kova_Rect(100, 100, 40, 20, 1, 2);
  kx_kova_Line(1, 2, 3, 4);
  kx_kova_Triangle(1, 2, 3, 4, 5, 6);
  ASSERT_EQ(kx_kova_Sprtup, 6);

  // Each image entry copies the style in force when it was appended: alpha 0.25, blue 30, vertical
  // scale 3 and rotation 45.
  const Entry image = Built(0);
  EXPECT_EQ(image.kind(), kKindImage);
  EXPECT_EQ(image.slot(), 5);
  EXPECT_EQ(image.frame(), 3);
  EXPECT_EQ(image.alpha(), 0.25f);
  EXPECT_EQ(image.blue(), 30);
  EXPECT_EQ(image.e[kEntryScaleY], 3);
  EXPECT_EQ(image.e[kEntryRotation], 45);
  EXPECT_EQ(Built(1).frame(), -3);
  EXPECT_EQ(Built(2).frame(), 0);

  // With x 100, y 100, width 40 and height 20 the first two parameters are 100 - 40 / 2 = 80 and
  // 100 - 20 = 80.
  const Entry rect = Built(3);
  EXPECT_EQ(rect.kind(), kKindRect);
  EXPECT_EQ(rect.param(0), 80);  // centred on x
  EXPECT_EQ(rect.param(1), 80);  // ending at y
  EXPECT_EQ(rect.param(2), 40);
  EXPECT_EQ(Built(4).kind(), kKindLine);
  EXPECT_EQ(Built(4).param(3), 4);
  EXPECT_EQ(Built(5).kind(), kKindTriangle);
  EXPECT_EQ(Built(5).param(5), 6);
}

TEST_F(DrawTest, TheListKeeps5001Entries) {
  // Appends past the cap are dropped rather than overwriting: entry 5000 still holds the 5001st
  // rectangle, the one with x 5000.
  for (int i = 0; i < 6000; ++i) kx_kova_Rect(float(i), 0, 1, 1);
  EXPECT_EQ(kx_kova_Sprtup, 5001);
  EXPECT_EQ(Built(5000).x(), 5000);
}

TEST_F(DrawTest, OnlyListsOfSixteenOrMorePublish) {
  // Buffer publishes only when at least 16 entries were built; with 15 nothing is copied and the
  // built list is left as it was.
  for (int i = 0; i < 15; ++i) kx_kova_Rect(float(i), 0, 1, 1);
  kx_kova_Buffer();
  EXPECT_EQ(kx_kova_Bufferup, 0);
  EXPECT_EQ(kx_kova_Sprtup, 15);  // dropped when the next update starts its list

  kx_kova_Sprtup = 0;
  for (int i = 0; i < 16; ++i) kx_kova_Rect(float(100 + i), 0, 1, 1);
  kx_kova_Buffer();
  EXPECT_EQ(kx_kova_Bufferup, 16);
  EXPECT_EQ(kx_kova_Sprtup, 0);
  EXPECT_EQ(kx_kova_KOVA_Buffer[15 * kEntryFloats + kEntryParam], 115);
}

TEST_F(DrawTest, ResettingEndsASkewWithAnEntry) {
  // ResetDraw ends a skew by appending one with zero skew and puts the size back to 1; a reset
  // with no skew in force appends nothing, as the first and last calls show.
  kx_kova_ResetDraw();  // nothing to end: no entry
  EXPECT_EQ(kx_kova_Sprtup, 0);
  kx_kova_SetSkew(0.2f, 0);
  ASSERT_EQ(kx_kova_Sprtup, 1);
  EXPECT_EQ(Built(0).kind(), kKindSkew);
  EXPECT_EQ(Built(0).e[kEntrySkewA], 0.2f);
  kx_kova_SetSize(3);
  kx_kova_ResetDraw();
  ASSERT_EQ(kx_kova_Sprtup, 2);
  EXPECT_EQ(Built(1).kind(), kKindSkew);
  EXPECT_EQ(Built(1).e[kEntrySkewA], 0);
  EXPECT_EQ(kx_kova_KOVA_DrawStyle[kStyleScaleX], 1);
  kx_kova_ResetDraw();
  EXPECT_EQ(kx_kova_Sprtup, 2);
}

TEST_F(DrawTest, DebugModeAppendsTheCounterLine) {
  UseFont();
  kx_kova_KOVA_DebugMode = 1;
  // The update rate 59.7 appears as 59 in the line, so the rates are shown truncated.
  kx_kova_KOVA_Data[kDataUpdateRate] = 59.7f;
  kx_kova_KOVA_Data[kDataRenderRate] = 60;
  kx_kova_KOVA_Data[kDataReplayed] = 17;
  kx_kova_Buffer();
  // "Update 59 - Render 60 (17 sprites)": 28 characters that are not spaces.
  EXPECT_EQ(kx_kova_Bufferup, 28);
  // The value two floats after the entry's parameters holds the glyph frame, the character minus
  // 32, and the counter line is drawn at half scale.
  EXPECT_EQ(kx_kova_KOVA_Buffer[kEntryParam + 2], 'U' - 32);
  EXPECT_EQ(kx_kova_KOVA_Buffer[kEntryScaleX], 0.5f);
}

TEST_F(DrawTest, RightAlignedText) {
  const struct {
    const char* s;
    int n;
    const char* pad;
    const char* expected;
  } cases[] = {
      {"7", 3, " ", "  7"},        {"123", 5, "0", "00123"},
      {"123456", 5, "0", "23456"},  // cut on the left
      {"", 2, "-", "--"},          {"12", 0, "0", ""},
      {"12", -4, "0", ""},
  };
  // rstr pads on the left with the pad string up to n characters, keeps the rightmost n when the
  // text is longer, and gives an empty string for an n of zero or below.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.s << "\" in " << c.n);
    EXPECT_EQ(kx_kova_rstr(String(c.s), c.n, String(c.pad)).ToUtf8(), c.expected);
  }
}

}  // namespace
