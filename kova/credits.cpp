// The credits roll: one entry at a time blooming in and out in the middle of the screen behind
// a layered, turning emblem, the coming entries' headings fading down the left, the maker's and
// the tools' corners, and two status lines. The roll keeps its place between showings.
//
// [SECTION] The entries
// [SECTION] The roll
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "kova/angles.h"
#include "kova/draw.h"
#include "kova/screen_parts.h"
#include "kova/screens.h"
#include "kova/sfx.h"
#include "kova/text.h"

namespace {

constexpr int kCreditLines = 5;   // strings of one entry: heading, above, main, below, footer
constexpr int kLineSpacing = 32;  // between an entry's lines at full bloom
constexpr int kTurnEnd = 270;     // the bloom angle runs -90..270 degrees per entry
constexpr int kTurn = 360;
constexpr int kFastForward = 5;  // degrees per update while a direction is held
constexpr int kComingHeadings = 17;
constexpr int kCloseLatch = 38;                // entry of kx_kova_kdis
constexpr int kIconMaker = 10, kIconTool = 9;  // frames of the icon sheet
constexpr int kCorner = 96;                    // the corner credits' distance from the sides
constexpr float kCornerIconScale = 0.55f;
constexpr int kStatusRight = 12;  // the status lines end this far from the right edge
constexpr float kEntryScale = 0.75f;

constexpr float kClearance = 8;  // between the entry and what is beside it or the edge
// A line of text's glyphs reach this far above and below their centre line, times the scale;
// a text aligned by its top (alignment 0) has that line 22 times the scale below its y.
constexpr float kInkAbove = 16, kInkBelow = 21, kHalfLine = 22;

// What the screen holds beside the entry on show, as it is drawn or measured: the boxes its
// texts and emblems take, so that the entry can keep clear of them.
struct Beside {
  struct Box {
    float left, top, right, bottom;
  };
  static constexpr int kMost = 32;
  Box boxes[kMost];
  int count = 0;
  bool draw = true;  // false: measured only

  void Text(float x, float y, const String& text, float alignX, float alignY) {
    if (draw) kx_kova_Text(x, y, text, alignX, alignY);
    const float scale = kx_kova_KOVA_DrawStyle[kStyleScaleX];
    const float line = y - kHalfLine * scale * (alignY - 1);
    Box b{0, line - kInkAbove * scale, 0, line + kInkBelow * scale};
    KovaTextInk(text, x, scale, alignX, &b.left, &b.right);
    if (text.Length() > 0 && count < kMost) boxes[count++] = b;
  }
  void Image(int slot, float x, float y, int frame) {
    if (draw) kx_kova_DrawImg(slot, x, y, frame);
    const float half = kx_kova_KOVA_ImgW[slot] / 2 * kx_kova_KOVA_DrawStyle[kStyleScaleX];
    if (count < kMost) boxes[count++] = {x - half, y - half, x + half, y + half};
  }
};

// The entries: the maker, the language and its author, then what made the pictures, the
// letters, the sound effects, the mixer and the music, the libraries under the window and the
// files, a greeting, a community and thanks.
constexpr const char* kDefaultCredits[][kCreditLines] = {
    {"A Game By", "designed, written and drawn by", "The Slingward Project",
     "code, pictures, sound and music", "all made in its own repository"},
    {"Programming Language", "written in", "C++20", "built with CMake and Ninja",
     "compiled by GCC"},
    {"The Language's Author", "C++ was created by", "Bjarne Stroustrup", "and is kept by",
     "the ISO C++ committee"},
    {"Graphics", "every picture is drawn by", "The Content Generator",
     "with stb_truetype and stb_image_write", "shown through OpenGL by Mesa"},
    {"Font", "the lettering comes from", "DejaVu Sans Bold", "of the DejaVu fonts",
     "dejavu-fonts.github.io"},
    {"Sound Effects", "synthesised note by note by", "The Content Generator",
     "every sound made by code", "when the game is built"},
    {"Audio", "mixed and played by", "OpenAL Soft", "32 channels and the music", "openal-soft.org"},
    {"Music", "composed and encoded by", "The Content Generator", "in Ogg Vorbis with libvorbis",
     "xiph.org"},
    {"Window and Input", "opened and read through", "GLFW", "windows, keys, mice, gamepads",
     "glfw.org"},
    {"Files", "pictures are read with", "libpng", "and the music with libvorbisfile", "libpng.org"},
    {"Special Greeting", "hello and thank you to", "Everyone Who Plays", "may your rallies be long",
     "and your shells land true"},
    {"Greetings", "a wave to", "The Debian Community", "whose packages this game stands on",
     "debian.org"},
    {"Thanks For Help", "with thanks to", "Free Software Makers", "for the tools above",
     "and to everyone who reports a bug"},
};

// The scale of an emblem layer: m once 10s + c passes 1, nothing while it is negative, and a
// ramp between.
float Ramp(float s, float c, float m) {
  const float v = 10 * s + c;
  if (v > 1) return m;
  if (v < 0) return 0;
  return v * m;
}

void Emblem(float x, float y, float s, int clock) {
  const float t = static_cast<float>(clock);
  kx_kova_ResetDraw();
  kx_kova_SetCol(255, 255, 255, 0.1f);
  kx_kova_SetSize(Ramp(s, 9, 1.9f));
  kx_kova_DrawImg(kRingSheet, x, y, 3);
  kx_kova_SetCol(255, 255, 0, 0.4f);
  kx_kova_SetSize(Ramp(s, 8.5f, 1.7f));
  kx_kova_SetRot(t / 22);
  kx_kova_DrawImg(kRingSheet, x, y, 1);
  // The petals flip and breathe.
  const float g = std::clamp(10 * s + 8, 0.0f, 1.0f);
  kx_kova_SetCol(255, 128, 0, 0.4f);
  kx_kova_SetRot(t / 11.5f);
  kx_kova_SetSize(SinDeg(t / 27.5f) * 1.5f * g, 1.5f * g);
  kx_kova_DrawImg(kRingSheet, x, y, 0);
  kx_kova_SetCol(0, 128, 255, 0.4f);
  kx_kova_SetSize(Ramp(s, 7.5f, 1.3f));
  kx_kova_SetRot(-t / 15);
  kx_kova_DrawImg(kRingSheet, x, y, 2);
  kx_kova_ResetDraw();
}

// The share of its full size the entry on show is drawn at: 1, unless a line, centred at x,
// would reach past the screen's edges or into what stands beside its row.
float EntryFit(const Beside& beside, int first, int n, float x, float cy, float w) {
  float fit = 1;
  for (int line = 0; line < kCreditLines && first + line < n; ++line) {
    const String& text = kx_kova_KOVA_Cred[first + line];
    if (text.Length() == 0) continue;
    const float y = cy + static_cast<float>(kLineSpacing * (line - 2));
    const float top = y - kInkAbove * kEntryScale, bottom = y + kInkBelow * kEntryScale;
    float left = kClearance, right = w - kClearance;
    for (int i = 0; i < beside.count; ++i) {
      const Beside::Box& b = beside.boxes[i];
      if (b.bottom < top || b.top > bottom) continue;
      if (b.left + b.right < 2 * x) {
        left = std::max(left, b.right + kClearance);
      } else {
        right = std::min(right, b.left - kClearance);
      }
    }
    fit = std::min(fit, KovaTextFitScale(text, 1, x - left, right - x, kEntryScale) / kEntryScale);
  }
  return fit;
}

// The headings of the entries to come, fading down the left side.
void Headings(Beside& beside, int first, int n, int h) {
  kx_kova_SetSize(0.25f);
  for (int m = 0; m < kComingHeadings; ++m) {
    kx_kova_Alpha(std::clamp(0.05f * static_cast<float>(16 - m), 0.0f, 1.0f));
    const int at = (first + kCreditLines * m) % n;
    beside.Text(8, static_cast<float>(h - 192 + 12 * m), kx_kova_KOVA_Cred[at], 0, 0);
  }
}

// The games played and the window's size, at the top right.
void Status(Beside& beside, int w) {
  kx_kova_ResetDraw();
  kx_kova_SetSize(0.5f);
  static KovaNumbersText plays, size;
  const String& playsLine = plays.For(kx_kova_KOVA_Set[kSetGamesPlayed], 0,
                                      [](int n, int) { return String("Plays : ") + String(n); });
  beside.Text(static_cast<float>(w - kStatusRight), 4, playsLine, 2, 0);
  beside.Text(static_cast<float>(w - kStatusRight), 26,
              size.For(kx_kova_RealW, kx_kova_RealH, KovaPairText), 2, 0);
  kx_kova_ResetDraw();
}

}  // namespace

// [SECTION] The entries

int kx_kova_AddCredit(String s0, String s1, String s2, String s3, String s4) {
  Array<String>& lines = kx_kova_KOVA_Cred;
  // Entries past the end of the table are dropped rather than written out of bounds.
  if (kx_kova_KOVA_Creds < 0 || kx_kova_KOVA_Creds + kCreditLines > lines.Length()) return 0;
  const String given[kCreditLines] = {s0, s1, s2, s3, s4};
  for (const String& line : given) lines[kx_kova_KOVA_Creds++] = line;
  return 0;
}

int kx_kova_DefaultCredits() {
  for (const auto& entry : kDefaultCredits) {
    kx_kova_AddCredit(String(entry[0]), String(entry[1]), String(entry[2]), String(entry[3]),
                      String(entry[4]));
  }
  return 0;
}

// [SECTION] The roll

int kx_kova_Credits() {
  const int w = kx_kova_jscrw, h = kx_kova_jscrh;
  const int clock = kx_app_Millisecs();
  const int n = kx_kova_KOVA_Creds;
  int& angle = kx_kova_KOVA_CredTickA;
  int& first = kx_kova_KOVA_CredTickB;

  // Each entry turns once; a held direction turns it five times as fast. The last entry (the
  // empty one) is never shown.
  angle += KovaAnyHeld({kControlUp, kControlLeft, kControlRight, kControlDown}) ? kFastForward : 1;
  if (angle > kTurnEnd) {
    angle -= kTurn;
    first += kCreditLines;
  }
  if (first >= n - kCreditLines || first < 0) first = 0;

  KovaTileBackground();

  // Any button or a touch closes the roll, once everything that opened it was let go.
  const bool closing = KovaAnyHeld({kControlFire, kControlBack, kControlButton3, kControlPause}) ||
                       kx_kova_mdAll > 0;
  if (closing && kx_kova_kdis[kCloseLatch] == 0) {
    kx_kova_LockKeys();
    kx_kova_KOVA_OptCred = kOverlayNone;
    kx_kova_PlaySFX(kSoundConfirm);
  } else if (!closing) {
    kx_kova_kdis[kCloseLatch] = 0;
  }

  // The corners: who made it, and with what.
  static const String kBy("A Game by"), kMaker("the Slingward"), kFor("project"),
      kUsing("Created using"), kTools("C++20 + GLFW");
  Beside beside;
  kx_kova_ResetDraw();
  kx_kova_SetSize(0.5f);
  beside.Text(kCorner, 24, kBy, 1, 1);
  beside.Text(kCorner, 52, kMaker, 1, 1);
  beside.Text(kCorner, 80, kFor, 1, 1);
  beside.Text(static_cast<float>(w - kCorner), static_cast<float>(h - 128), kUsing, 1, 1);
  beside.Text(static_cast<float>(w - kCorner), static_cast<float>(h - 32), kTools, 1, 1);
  // The emblems fill their whole cell, so they are drawn small enough to clear the lines
  // above and below them.
  kx_kova_SetSize(kCornerIconScale);
  beside.Image(kIconSheet, kCorner, 128, kIconMaker);
  beside.Image(kIconSheet, static_cast<float>(w - kCorner), static_cast<float>(h - 80), kIconTool);

  const float s = SinDeg(static_cast<float>(angle));
  const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
  Emblem(cx, cy, s, clock);

  // The entry on show opens while the bloom is up and closes around the change of entry. The
  // headings and the status lines drawn after it are measured first, for it to keep clear of.
  if (n > 0) {
    beside.draw = false;
    Headings(beside, first, n, h);
    Status(beside, w);
    beside.draw = true;
    const float k = std::clamp(10 * s + 6, 0.0f, 1.0f);
    const float fit = EntryFit(beside, first, n, cx, cy, static_cast<float>(w));
    kx_kova_ResetDraw();
    kx_kova_SetSize(kEntryScale * fit * k);
    for (int line = 0; line < kCreditLines && first + line < n; ++line) {
      const float y = cy + kLineSpacing * k * static_cast<float>(line - 2);
      kx_kova_Text(cx, y, kx_kova_KOVA_Cred[first + line], 1, 1);
    }
    Headings(beside, first, n, h);
  }
  Status(beside, w);
  kx_kova_ResetDraw();
  return 0;
}
