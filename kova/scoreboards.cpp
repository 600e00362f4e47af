// The score displays: the main menu's board panels (the local top five of the game type under
// the difficulty cursor, with markers for the last five results, and the mirrored online
// panel once online results exist) and the score readout of play (the eased score and the
// next entries to beat, online and local). Both only read the boards and queue drawing.
//
// [SECTION] Texts
// [SECTION] The menu's board
// [SECTION] The readout of play
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "kova/angles.h"
#include "kova/draw.h"
#include "kova/screen_parts.h"
#include "kova/screens.h"
#include "kova/text.h"
#include "runtime/kxmath.h"

namespace {

constexpr int kScoreWidth = 8;  // scores are right-aligned in this many characters
constexpr int kIconLife = 8;

// The board panel, in units at full size from its centre (the mirrored panel's x reversed).
constexpr float kFirstStripe = 40;     // the first row stripe's middle, below the heading's
constexpr float kStripePitch = 28;     // from one row stripe to the next
constexpr float kStripeInner = -54;    // the mirrored panel's stripes run from x - 52 to x + 108:
constexpr float kStripeOuter = 98;     // text starts and ends this far in (glyphs are centred)
constexpr float kMarkerLine = 112;     // the history markers' line
constexpr float kBoardMargin = 16;     // two panels side by side leave this much of the width
constexpr float kNameGap = 8;          // at least this much between a name and its score
constexpr float kOnlineScale = 0.45f;  // the online panel's texts
// The pause button of play takes the top left corner up to 45 units in; a text of the readout
// centred this far right of its half width keeps clear of it.
constexpr float kPauseButtonReach = 50;

// The first player's scoring block in kx_kova_plr.
constexpr int kPlrScore = kScoringBlock + kScoringScore;
constexpr int kPlrLives = kScoringBlock + kScoringLives;
constexpr int kPlrShown = kScoringBlock + kScoringShown;

// [SECTION] Texts

// A board's score, right-aligned in kScoreWidth characters.
String PaddedScore(int score, int) { return kx_kova_rstr(String(score), kScoreWidth, String(" ")); }

// The last finished game's entry wobbles.
void Wobble(float& dx, float& dy) {
  const float t = static_cast<float>(kx_app_Millisecs());
  dx = 3 * SinDeg(t / 3);
  dy = -CosDeg(t / 4.5f);
}

}  // namespace

// [SECTION] The menu's board

float KovaBoardScale() {
  const float fits = (static_cast<float>(kx_kova_jscrw) - kBoardMargin) / (2 * kBoardPanelSide);
  return std::min(1.0f, fits);
}

int kx_kova_Draw_Scoreboard(float x, float y, int hideOnline, int hideLocal) {
  static const String kTop("Top 5"), kOnline("Online");
  static KovaNumbersText localText[kBoardPlaces], onlineText[kBoardPlaces];
  // Every length on the panels is the full-size panel's times k.
  const float k = KovaBoardScale();
  const int y0 = static_cast<int>(y - 96 * k);
  const float top = static_cast<float>(y0);
  const int m = kx_kova_KOVA_MenuPos[kMenuLevelCursor];
  const bool valid = m >= 0 && m < kx_kova_KOVA_MenuPos[kMenuLevelCount];
  const int* board = valid ? KovaBoard(kx_kova_KOVA_Score, m + 1) : nullptr;

  if (hideLocal == 0) {
    kx_kova_ResetDraw();
    kx_kova_SetSize(k);
    kx_kova_DrawImg(kBoardSheet, x, y, 0);
    kx_kova_SetSize(0.5f * k);
    kx_kova_Text(x - 64 * k, top, kTop, 1, 1);
    if (board) {
      for (int i = 0; i < kBoardPlaces; ++i) {
        float dx = 0, dy = 0;
        if (m + 1 == kx_kova_KOVA_LastPlay && i == kx_kova_KOVA_LastRank) Wobble(dx, dy);
        kx_kova_Text(x - 56 * k + dx, top + (kFirstStripe + kStripePitch * i) * k + dy,
                     localText[i].For(board[i], 0, PaddedScore), 1, 1);
      }
      // Markers for the last five results along the panel's foot, higher the nearer they came
      // to the best.
      static constexpr float kMarkerColours[kBoardPlaces][3] = {{255, 25.5f, 25.5f},
                                                                {255, 127.5f, 25.5f},
                                                                {255, 255, 25.5f},
                                                                {25.5f, 255, 25.5f},
                                                                {25.5f, 255, 255}};
      const float best = board[0] == 0 ? 1 : static_cast<float>(board[0]);
      kx_kova_SetSize(0.4f * k);
      for (int i = 0; i < kBoardPlaces; ++i) {
        kx_kova_SetRot(15.0f * i);
        kx_kova_SetCol(kMarkerColours[i][0], kMarkerColours[i][1], kMarkerColours[i][2]);
        const float lift = static_cast<float>(board[kBoardLast + i]) / best * 40;
        kx_kova_DrawImg(kHistorySheet, x + (22 * i - 100) * k, y + (kMarkerLine - lift) * k, 0);
      }
    }
  }

  if (hideOnline == 0 && kx_kova_KOVA_OnlineBoard == 1) {
    const float ox = static_cast<float>(kx_kova_jscrw) - x;
    kx_kova_ResetDraw();
    kx_kova_SetSize(-k, k);  // the local panel, mirrored
    kx_kova_DrawImg(kBoardSheet, ox, y, 0);
    kx_kova_SetSize(kOnlineScale * k);
    kx_kova_Text(ox + 64 * k, top, kOnline, 1, 1);
    const int* online = valid ? KovaBoard(kx_kova_KOVA_OnScore, m + 1) : nullptr;
    if (online && board) {
      // Each place on its stripe, as on the local panel: the name from the stripe's left end,
      // the score ending at its right end; a name too long for the room between is drawn
      // smaller.
      const int at = (m + 1) * kBoardInts;
      const float left = ox + kStripeInner * k, right = ox + kStripeOuter * k;
      for (int i = 0; i < kBoardPlaces; ++i) {
        const float r = top + (kFirstStripe + kStripePitch * i) * k;
        float dx = 0, dy = 0;
        if (online[i] == board[0]) Wobble(dx, dy);
        const String& score = onlineText[i].For(online[i], 0, KovaNumberText);
        const String& name = kx_kova_KOVA_OnName[at + i];
        const float scale = kOnlineScale * k;
        kx_kova_SetSize(scale);
        kx_kova_Text(right + dx, r + dy, score, 2, 1);
        // The score's first glyph starts 13 units (times the scale) into its laid-out width.
        const float scoreStart = right - (KovaTextWidth(score, 1) - 13) * scale;
        kx_kova_SetSize(KovaTextFitScale(name, 0, 0, scoreStart - kNameGap * k - left, scale));
        kx_kova_Text(left + dx, r + dy, name, 0, 1);
      }
    }
  }
  kx_kova_ResetDraw();
  return 0;
}

// [SECTION] The readout of play

namespace {

// The place to beat on a board for a shown score s: from the bottom, the first of the 5th to
// 2nd places that is filled and not below s; else the 1st place. `ahead` says whether s has
// passed the 1st place (or it is empty).
int PlaceToBeat(const int* board, int s, bool& ahead) {
  for (int place = kBoardPlaces - 1; place >= 1; --place) {
    if (board[place] != 0 && board[place] >= s) {
      ahead = false;
      return place;
    }
  }
  ahead = s > board[0] || board[0] == 0;
  return 0;
}

void TargetColour(bool ahead) {
  if (ahead) {
    kx_kova_SetCol(100, 180, 255);
  } else {
    kx_kova_SetCol(255, 255, 100);
  }
}

}  // namespace

int kx_kova_ShowScores(int showLives, int ignored, int p1, int p2, int p3, int p4) {
  (void)ignored, (void)p1, (void)p2, (void)p3, (void)p4;  // the game shows one player
  static const String kPlaceLabels[kBoardPlaces] = {String("1st"), String("2nd"), String("3rd"),
                                                    String("4th"), String("5th")};
  static KovaNumbersText shownText, onlineText, localText;
  kx_kova_ResetDraw();
  if (kx_kova_KOVA_ScreenshotMode != 0) return 0;
  Array<float>& plr = kx_kova_plr;
  const float x = static_cast<float>(kx_kova_jscrw / 2);

  if (showLives == 1) {
    kx_kova_SetSize(0.15f);
    kx_kova_Alpha(0.75f);
    const int lives = kx_math_TruncToInt(plr[kPlrLives]);
    for (int i = 0; i < 3 && i < lives; ++i) {
      kx_kova_DrawImg(kIconSheet, x - 16 + 16 * i, 36, kIconLife);
    }
  }

  // The shown score eases toward the score and snaps to it once within 1.
  float& shown = plr[kPlrShown];
  const float score = plr[kPlrScore];
  shown += (score - shown) / 6;
  if (std::fabs(score - shown) < 1) shown = score;
  const int s = kx_math_TruncToInt(shown);
  kx_kova_ResetDraw();
  kx_kova_SetSize(0.75f);
  kx_kova_SetCol(100, 255, 100, 0.75f);
  kx_kova_Text(x, 16, shownText.For(s, 0, KovaNumberText), 1, 1);

  // The next entries to beat: the online board's on the left, the local one's on the right.
  const int type = kx_kova_KOVA_GameType;
  kx_kova_SetSize(0.35f);
  if (const int* online = KovaBoard(kx_kova_KOVA_OnScore, type); online && online[0] >= 1) {
    bool ahead = false;
    const int place = PlaceToBeat(online, s, ahead);
    const String& name = kx_kova_KOVA_OnName[type * kBoardInts + place];
    // On a narrow screen a long name moves right, clear of the pause button in the corner.
    const float ox = std::max(x - 128, kPauseButtonReach + KovaTextWidth(name, 0.35f) / 2);
    TargetColour(ahead);
    kx_kova_Text(ox, 24, onlineText.For(online[place], 0, KovaNumberText), 1, 1);
    kx_kova_SetCol(255, 180, 100, 0.75f);
    kx_kova_Text(ox, 8, name, 1, 1);
  }
  if (const int* local = KovaBoard(kx_kova_KOVA_Score, type)) {
    bool ahead = false;
    const int place = PlaceToBeat(local, s, ahead);
    TargetColour(ahead);
    kx_kova_Text(x + 128, 24, localText.For(local[place], 0, KovaNumberText), 1, 1);
    kx_kova_SetCol(255, 180, 100, 0.75f);
    kx_kova_Text(x + 128, 8, kPlaceLabels[place], 1, 1);
  }
  kx_kova_ResetDraw();
  return 0;
}
