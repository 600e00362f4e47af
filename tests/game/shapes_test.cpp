// Every screen at every window shape, from twice as high as wide to four times as wide as
// high, played by the real game on the headless host with its own content: what each screen
// draws lies on the screen (beyond 2:1 the screen is the picture between the bars), the
// panels' rows sit on their stripes, the pause toy's whole ring can be reached, and the pointer,
// given in window pixels, acts on what is drawn where it is drawn.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "kova/angles.h"
#include "tests/game/play_fixture.h"

namespace {

constexpr int kFont = 99, kSprites = 1, kLogo = 69, kIcons = 90, kBoards = 82, kTiles = 95;
constexpr int kIconCorner = 10, kIconBack = 11, kIconPause = 0;
constexpr int kIconQuit = 1, kIconResume = 3, kIconOptions = 12;
constexpr int kKeyEscape = 27, kKeyRight = 39;

struct Shape {
  int width, height;  // the window, pixels
  int jscrw, jscrh;   // the virtual screen, units
  int x, y;           // where it lies in the window, pixels
};
const Shape kShapes[] = {
    {640, 1280, 400, 800, 0, 0},    // 1:2
    {640, 480, 800, 600, 0, 0},     // 4:3
    {1280, 720, 800, 450, 0, 0},    // 16:9
    {1680, 720, 800, 400, 120, 0},  // 21:9: bars beside a 2:1 picture
    {1600, 400, 800, 400, 400, 0},  // 4:1
    {500, 1500, 400, 800, 0, 250},  // 1:3: bars above and below a 1:2 picture
};

struct Box {
  float left, top, right, bottom;
  bool Meets(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// The solid part (alpha of half or more) of each frame of an image slot, in units from the
// frame's centre at scale 1, read from the game's own image file. Glows and shadows fainter
// than that are not counted.
const Box& Ink(int slot, int frame) {
  struct Sheet {
    int slot;
    const char* file;
    int side;  // frames are square
  };
  static constexpr Sheet kSheets[] = {{kFont, "common/bandwidth.png", 64},
                                      {kIcons, "common/icons.png", 128},
                                      {kBoards, "common/scoreboard.png", 256},
                                      {kLogo, "522/logo.png", 0},
                                      {kSprites, "522/gfx.png", 36}};
  static std::map<std::pair<int, int>, Box> found;
  const auto key = std::make_pair(slot, frame);
  if (auto it = found.find(key); it != found.end()) return it->second;
  for (const Sheet& sheet : kSheets) {
    if (sheet.slot != slot) continue;
    KXDecodedFile file =
        KXDecodeDataFile(std::string(KX_DATA_DIR) + "/" + sheet.file, KXDataKind::kImage);
    EXPECT_EQ(file.depth, 4) << sheet.file;
    const int w = sheet.side ? sheet.side : file.width, h = sheet.side ? sheet.side : file.height;
    const int x0 = frame % (file.width / w) * w, y0 = frame / (file.width / w) * h;
    Box ink{float(w), float(h), 0, 0};
    for (int y = 0; y < h && file.data; ++y) {
      for (int x = 0; x < w; ++x) {
        if (file.data[(size_t(y0 + y) * size_t(file.width) + size_t(x0 + x)) * 4 + 3] < 128) {
          continue;
        }
        ink = {std::min(ink.left, float(x)), std::min(ink.top, float(y)),
               std::max(ink.right, float(x + 1)), std::max(ink.bottom, float(y + 1))};
      }
    }
    std::free(file.data);
    if (ink.right == 0) ink = {float(w) / 2, float(h) / 2, float(w) / 2, float(h) / 2};  // empty
    return found[key] = {ink.left - float(w) / 2, ink.top - float(h) / 2, ink.right - float(w) / 2,
                         ink.bottom - float(h) / 2};
  }
  ADD_FAILURE() << "no sheet for slot " << slot;
  return found[key];
}

// An entry of the list the last update published.
struct Drawn {
  const float* e;
  int kind() const { return int(e[kEntryKind]); }
  int slot() const { return int(e[kEntrySlot]); }
  int frame() const { return int(e[kEntryParam + 2]); }
  float x() const { return e[kEntryParam]; }
  float y() const { return e[kEntryParam + 1]; }
  float scaleX() const { return std::fabs(e[kEntryScaleX]); }
  float scaleY() const { return std::fabs(e[kEntryScaleY]); }
  bool visible() const { return e[kEntryAlpha] > 0.05f && scaleX() > 0 && scaleY() > 0; }
  bool glyph() const { return kind() == kKindImage && slot() == kFont; }

  // What it covers: a rectangle itself, an image the solid part of its frame, scaled (a
  // mirrored image's the other way round) and turned.
  Box Covers() const {
    if (kind() == kKindRect) return {x(), y(), x() + e[kEntryParam + 2], y() + e[kEntryParam + 3]};
    const Box& ink = Ink(slot(), frame());
    float left = ink.left, right = ink.right, top = ink.top, bottom = ink.bottom;
    if (e[kEntryScaleX] < 0) std::swap(left, right), left = -left, right = -right;
    left *= scaleX(), right *= scaleX(), top *= scaleY(), bottom *= scaleY();
    const float turn = e[kEntryRotation];
    if (turn == 0) return {x() + left, y() + top, x() + right, y() + bottom};
    const float c = std::fabs(CosDeg(turn)), s = std::fabs(SinDeg(turn));
    const float hw = std::max(-left, right), hh = std::max(-top, bottom);
    return {x() - hw * c - hh * s, y() - hw * s - hh * c, x() + hw * c + hh * s,
            y() + hw * s + hh * c};
  }
};

class ShapesTest : public GameDataTest, public ::testing::WithParamInterface<Shape> {
 protected:
  ShapesTest() {
    width = GetParam().width;
    height = GetParam().height;
  }

  static std::vector<Drawn> List() {
    std::vector<Drawn> list;
    for (int k = 0; k < kx_kova_Bufferup; ++k) {
      list.push_back({kx_kova_KOVA_Buffer.begin() + k * kEntryFloats});
    }
    return list;
  }
  static std::vector<Drawn> Images(int slot, int frame = -1) {
    std::vector<Drawn> found;
    for (const Drawn& d : List()) {
      if (d.kind() == kKindImage && d.slot() == slot && (frame < 0 || d.frame() == frame)) {
        found.push_back(d);
      }
    }
    return found;
  }
  // The visible glyphs, by the line (y) they stand on, lines top to bottom.
  static std::vector<std::vector<Drawn>> Lines() {
    std::vector<std::vector<Drawn>> lines;
    for (const Drawn& d : List()) {
      if (!d.glyph() || !d.visible()) continue;
      auto line = std::find_if(lines.begin(), lines.end(),
                               [&d](const auto& l) { return std::fabs(l[0].y() - d.y()) < 0.5f; });
      if (line == lines.end()) {
        lines.push_back({d});
      } else {
        line->push_back(d);
      }
    }
    std::sort(lines.begin(), lines.end(),
              [](const auto& a, const auto& b) { return a[0].y() < b[0].y(); });
    return lines;
  }
  static Box Around(const std::vector<Drawn>& drawn) {
    Box all = drawn.at(0).Covers();
    for (const Drawn& d : drawn) {
      const Box b = d.Covers();
      all = {std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
             std::max(all.bottom, b.bottom)};
    }
    return all;
  }
  static std::string Text(const std::vector<Drawn>& line) {
    std::string text;
    for (const Drawn& d : line) text += char(d.frame() + 32);
    return text;
  }

  // The screen, in units; a box on it leaves none of itself beyond its edges (but for a
  // unit and a half: the finish button's edge is a unit over the top at its place).
  Box Screen() const { return {0, 0, float(kx_kova_jscrw), float(kx_kova_jscrh)}; }
  void ExpectOnScreen(const Box& b, const std::string& what) const {
    constexpr float kSlack = 1.5f;
    const Box s{-kSlack, -kSlack, float(kx_kova_jscrw) + kSlack, float(kx_kova_jscrh) + kSlack};
    EXPECT_TRUE(b.left >= s.left && b.top >= s.top && b.right <= s.right && b.bottom <= s.bottom)
        << what << " at " << b << " is not within " << s;
  }
  void ExpectGlyphsOnScreen(const std::string& screen) const {
    for (const auto& line : Lines())
      ExpectOnScreen(Around(line), screen + " \"" + Text(line) + "\"");
  }

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) game->Step();
  }
  void Tap(int key) {
    game->Queue(game->Steps(), {kScriptKeyDown, key});
    Step();
    game->Queue(game->Steps(), {kScriptKeyUp, key});
    Step(2);
  }
  // A click at the middle of `b`, given to the window in its pixels, and an update after it.
  void Click(const Box& b) {
    const float x = float(kx_kova_PictureX) + (b.left + b.right) / 2 * kx_kova_KOVA_Scale;
    const float y = float(kx_kova_PictureY) + (b.top + b.bottom) / 2 * kx_kova_KOVA_Scale;
    game->Queue(game->Steps(), {kScriptMouseMove, 0, x, y});
    game->Queue(game->Steps(), {kScriptMouseDown, 0, x, y});
    Step();
    game->Queue(game->Steps(), {kScriptMouseUp, 0, x, y});
    Step(2);
  }
  void ClickLine(const std::string& text) {
    for (const auto& line : Lines()) {
      if (Text(line).find(text) != std::string::npos) return Click(Around(line));
    }
    ADD_FAILURE() << "no line reads " << text;
  }
};

TEST_P(ShapesTest, TheScreenFitsThePictureBetweenBarsAndThePointerCountsFromIt) {
  Step(5);  // the loading screen's first steps publish too few entries
  const Shape& s = GetParam();
  EXPECT_EQ(kx_kova_jscrw, s.jscrw);
  EXPECT_EQ(kx_kova_jscrh, s.jscrh);
  EXPECT_EQ(kx_kova_PictureX, s.x);
  EXPECT_EQ(kx_kova_PictureY, s.y);
  // The background: black over the window and the picture in its colour, or, without bars,
  // the background over the whole window.
  const gxtkDrawRecord& first = Recorder()->records.at(0);
  EXPECT_EQ(first.args[kArgW], float(s.width + 256));
  const bool bars = s.x > 0 || s.y > 0;
  EXPECT_EQ(Recorder()->scissored, bars);
  if (bars) {
    EXPECT_EQ(first.r + first.g + first.b, 0);
    const gxtkDrawRecord& picture = Recorder()->records.at(1);
    EXPECT_EQ(picture.args[kArgX], float(s.x));
    EXPECT_EQ(picture.args[kArgY], float(s.y));
    EXPECT_EQ(picture.args[kArgW], float(s.width - 2 * s.x));
    EXPECT_EQ(Recorder()->scissorX, s.x);
    EXPECT_EQ(Recorder()->scissorH, s.height - 2 * s.y);
  }
  // A virtual point, as the loading screen's background rectangle (the first entry) places
  // it, lands where the pointer reads it back.
  const gxtkDrawRecord& entry = Recorder()->records.at(bars ? 2 : 1);
  ASSERT_EQ(entry.args[kArgX], -128);
  const float px = 30 * entry.ix + entry.tx, py = 40 * entry.jy + entry.ty;
  game->Queue(game->Steps(), {kScriptMouseMove, 0, px, py});
  Step();
  EXPECT_EQ(kx_kova_mx, 30);
  EXPECT_EQ(kx_kova_my, 40);
}

TEST_P(ShapesTest, EveryScreenIsOnScreenAndActsWhereItIsDrawn) {
  // [SECTION] Loading: the caption, and the emblem no more cut than at 16:9 (480 of 512
  // units on a side of 450).
  while (kx_kova_KOVA_Loader != 0 && kx_kova_KOVA_Loader < 50) Step();
  {
    SCOPED_TRACE("loading");
    ExpectGlyphsOnScreen("loading");
    const std::vector<Drawn> tiles = Images(kTiles);
    ASSERT_EQ(tiles.size(), 1024u);
    Box emblem{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Drawn& t : tiles) {
      const float half = 16 * t.scaleX();  // tiles of 32 pixels
      emblem = {std::min(emblem.left, t.x() - half), std::min(emblem.top, t.y() - half),
                std::max(emblem.right, t.x() + half), std::max(emblem.bottom, t.y() + half)};
    }
    const float side = float(std::min(kx_kova_jscrw, kx_kova_jscrh));
    EXPECT_LE(emblem.bottom - emblem.top, side * 512 / 450 + 1);
    EXPECT_NEAR((emblem.left + emblem.right) / 2, float(kx_kova_jscrw) / 2, 10);
  }
  while (kx_kova_KOVA_Loader != 0) Step();

  // [SECTION] The menu's entries: every entry on screen; a click picks one, a second opens it.
  Step(90);
  {
    SCOPED_TRACE("menu");
    ExpectGlyphsOnScreen("menu");
    ExpectOnScreen(Images(kLogo).at(0).Covers(), "the title");
    // The corner icon stands where it does on every screen, a little over the top edge.
    const Drawn corner = Images(kIcons, kIconCorner).at(0);
    EXPECT_GT(corner.Covers().bottom, 64);
    EXPECT_LE(corner.Covers().right, float(kx_kova_jscrw));
    ClickLine("Credits");
    EXPECT_EQ(kx_kova_KOVA_MenuPos[kMenuEntryCursor], 3);
    EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
    ClickLine("Credits");
    EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayCredits);
  }

  // [SECTION] Credits: every entry on the screen, clear of the corners, the status lines and
  // the headings to come; from 4:3 to 16:9 every one at its full size.
  for (int first = 0; first < kx_kova_KOVA_Creds - 5; first += 5) {
    SCOPED_TRACE("credits entry " + std::to_string(first / 5));
    kx_kova_KOVA_CredTickB = first;
    kx_kova_KOVA_CredTickA = 0;  // the entry fully open
    Step();
    ExpectGlyphsOnScreen("credits");
    std::vector<Drawn> others;
    for (const Drawn& d : List()) {
      const bool small = d.scaleX() == 0.5f || d.scaleX() == 0.25f;  // corners, headings, status
      if (d.glyph() && d.visible() && small) others.push_back(d);
    }
    for (const auto& line : Lines()) {
      if (line[0].scaleX() == 0.5f || line[0].scaleX() == 0.25f) continue;
      const float aspect = float(kx_kova_jscrw) / float(kx_kova_jscrh);
      if (aspect >= 4.0f / 3 && aspect <= 16.0f / 9) {
        EXPECT_EQ(line[0].scaleX(), 0.75f) << Text(line);
      }
      for (const Drawn& o : others) {
        EXPECT_FALSE(Around(line).Meets(o.Covers()))
            << "\"" << Text(line) << "\" meets '" << char(o.frame() + 32) << "' at " << o.Covers();
      }
    }
  }
  Click(Screen());
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);

  // [SECTION] Options: the rows as wide as the screen allows; a click picks a row.
  Step(10);
  ClickLine("Options");
  ClickLine("Options");
  ASSERT_EQ(kx_kova_KOVA_OptCred, kOverlayOptions);
  Step(60);
  {
    SCOPED_TRACE("options");
    for (const Drawn& d : List()) {
      if (d.kind() != kKindRect || !d.visible()) continue;
      const Box b = d.Covers();
      EXPECT_GE(b.left, 0) << b;
      EXPECT_LE(b.right, float(kx_kova_jscrw)) << b;
    }
    for (const auto& line : Lines()) {
      const Box b = Around(line);
      EXPECT_GE(b.left, 0) << Text(line);
      EXPECT_LE(b.right, float(kx_kova_jscrw)) << Text(line);
    }
    // A row is picked on its panel, below its label.
    for (const auto& line : Lines()) {
      if (Text(line).find("Fullscreen") == std::string::npos) continue;
      const Box label = Around(line);
      Click({label.left, label.bottom + 10, label.right, label.bottom + 40});
    }
    EXPECT_EQ(kx_kova_KOVA_MenuPos[kMenuOptionsCursor], 1);
    Tap(kKeyEscape);
    EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
  }

  // [SECTION] Name entry: the title, the boxes and the finish button on screen; a click picks a
  // box, turns its wheel and finishes.
  Step(10);
  ClickLine("Name");
  ClickLine("Name");
  ASSERT_EQ(kx_kova_KOVA_OptCred, kOverlayName);
  Step(10);
  {
    SCOPED_TRACE("name entry");
    ExpectGlyphsOnScreen("name entry");
    std::vector<Drawn> boxes;
    for (const Drawn& d : List()) {
      if (d.kind() == kKindRect && d.e[kEntryParam + 2] < 40) boxes.push_back(d);
    }
    ASSERT_EQ(boxes.size(), 13u);
    for (const Drawn& b : boxes) ExpectOnScreen(b.Covers(), "a box");
    const Drawn finish = Images(kIcons, 11).at(0);
    ExpectOnScreen(finish.Covers(), "the finish button");
    Click(boxes[12].Covers());
    EXPECT_EQ(kx_kova_KOVA_MenuPos[kMenuNameCursor], 12);
    const int before = kx_kova_KOVA_Username[12];
    for (const auto& line : Lines()) {
      if (Text(line) == ">") {
        Click(Around(line));  // the arrow above the cursor box
        break;
      }
    }
    EXPECT_NE(kx_kova_KOVA_Username[12], before);
    Click(finish.Covers());
    EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
  }

  // [SECTION] Difficulty list with both boards: online results with a long name and a big
  // score, so that the name has to give way.
  kx_kova_KOVA_OnlineBoard = 1;
  const char* names[] = {"WWWWWWWWWWWWW", "Kit 9", "Mo", "", ""};
  const int scores[] = {987654, 3210, 40, 0, 0};
  for (int i = 0; i < 5; ++i) {
    kx_kova_KOVA_OnName[2 * kBoardInts + i] = String(names[i]);
    kx_kova_KOVA_OnScore[2 * kBoardInts + i] = scores[i];
    kx_kova_KOVA_Score[2 * kBoardInts + i] = scores[i] / 3;
  }
  // On Hard's online board the long name alone: the readout of play aims at it.
  kx_kova_KOVA_OnName[3 * kBoardInts] = String(names[0]);
  kx_kova_KOVA_OnScore[3 * kBoardInts] = scores[0];
  Step(10);
  ClickLine("Start");
  ClickLine("Start");
  ASSERT_EQ(kx_kova_KOVA_MenuPos[kMenuPage], kMenuPageLevels);
  Step(40);
  {
    SCOPED_TRACE("difficulty list");
    ExpectGlyphsOnScreen("difficulty list");
    const Drawn back = Images(kIcons, kIconBack).at(0);
    ExpectOnScreen(back.Covers(), "the back button");
    const std::vector<Drawn> panels = Images(kBoards);
    ASSERT_EQ(panels.size(), 2u);
    const float k = panels[0].scaleX();
    std::vector<Box> drawnPanels;
    for (const Drawn& p : panels) {
      // The panel's frame: 236 x 224 units at full size, 4 below the image's centre.
      const Box b{p.x() - 118 * k, p.y() - 108 * k, p.x() + 118 * k, p.y() + 116 * k};
      ExpectOnScreen(b, "a board panel");
      EXPECT_FALSE(b.Meets(back.Covers())) << "a panel covers the back button";
      drawnPanels.push_back(b);
    }
    for (const auto& line : Lines()) {
      const std::string text = Text(line);
      if (text != "Easy" && text != ">Normal" && text != "Hard") continue;
      for (const Box& p : drawnPanels) EXPECT_FALSE(p.Meets(Around(line))) << text;
    }
    // Every place of the online panel on the line of the same place of the local one, within
    // its stripe's ends (52 and 108 units either side of the mirrored panel's centre), the
    // name clear of the score.
    const Drawn& local = panels[0];
    const Drawn& online = panels[1];
    const float top = std::trunc(local.y() - 96 * k);
    for (int i = 0; i < 5; ++i) {
      const float y = top + (40 + 28 * float(i)) * k;
      std::vector<Drawn> row, placeOnLocal;
      for (const Drawn& d : List()) {
        if (!d.glyph() || std::fabs(d.y() - y) > 4) continue;
        const Box at{d.x(), d.y(), d.x() + 0.1f, d.y() + 0.1f};
        if (drawnPanels[1].Meets(at)) row.push_back(d);
        if (drawnPanels[0].Meets(at)) placeOnLocal.push_back(d);
      }
      SCOPED_TRACE(i);
      ASSERT_FALSE(row.empty());
      ASSERT_FALSE(placeOnLocal.empty());
      const Box b = Around(row);
      EXPECT_GE(b.left, online.x() - 52 * k);
      EXPECT_LE(b.right, online.x() + 108 * k);
      for (const Drawn& d : row) EXPECT_EQ(d.y(), row[0].y());
      // The score is the glyphs after the widest gap; nothing of the name may reach it.
      std::sort(row.begin(), row.end(),
                [](const Drawn& a, const Drawn& b) { return a.x() < b.x(); });
      size_t split = 0;
      float gap = 0;
      for (size_t j = 1; j < row.size(); ++j) {
        if (row[j].x() - row[j - 1].x() > gap) gap = row[j].x() - row[j - 1].x(), split = j;
      }
      if (i == 0) {
        const std::vector<Drawn> name(row.begin(), row.begin() + long(split));
        const std::vector<Drawn> score(row.begin() + long(split), row.end());
        EXPECT_LE(Around(name).right, Around(score).left) << Text(row);
      }
    }
    Click(back.Covers());
    EXPECT_EQ(kx_kova_KOVA_MenuPos[kMenuPage], kMenuPageEntries);
  }

  // [SECTION] Play: a game of Hard chosen by the pointer.
  Step(10);
  ClickLine("Start");
  Step(40);
  ClickLine("Hard");
  ClickLine("Hard");
  ASSERT_EQ(kx_kova_KOVA_GameMode, kModePlaying);
  ASSERT_EQ(kx_kova_KOVA_GameType, 3);
  Step(120);
  {
    SCOPED_TRACE("play");
    ExpectGlyphsOnScreen("play");
    const Box button = Images(kIcons, kIconPause).at(0).Covers();
    ExpectOnScreen(button, "the pause button");
    for (const auto& line : Lines()) {
      EXPECT_FALSE(Around(line).Meets(button)) << Text(line) << " on the pause button";
    }
    for (const Drawn& d : Images(kSprites, 0)) ExpectOnScreen(d.Covers(), "the cannon");
    // The first game's hint, below the planet or beside it, leaves the lower rim and the
    // creatures standing on it in sight: no text of the lower half within their circle.
    const float z = kx_kova_plr[kZoom];
    const float cx = -kx_kova_scrx, cy = -kx_kova_scry;
    const float reach = (kx_kova_plr[kPlanetRadius] + 64) * z;
    int hint = 0;
    for (const auto& line : Lines()) {
      const Box b = Around(line);
      if (b.top < cy) continue;
      ++hint;
      const float dx = std::max({b.left - cx, 0.f, cx - b.right});
      const float dy = std::max({b.top - cy, 0.f, cy - b.bottom});
      EXPECT_GT(std::hypot(dx, dy), reach) << Text(line) << " over the rim at " << b;
    }
    EXPECT_GE(hint, 2) << "the hint's lines";
    Click({0, 0, 24, 24});
    EXPECT_EQ(kx_kova_KOVA_Paused, 1);
  }

  // [SECTION] Pause: the icons and, as the paddle goes round, the whole ring on screen and
  // clear of the icons; each icon acts when clicked.
  Step(40);
  {
    SCOPED_TRACE("pause");
    ExpectGlyphsOnScreen("pause");
    std::vector<Box> icons;
    for (const int frame : {kIconQuit, kIconResume, kIconOptions}) {
      icons.push_back(Images(kIcons, frame).at(0).Covers());
      ExpectOnScreen(icons.back(), "a pause icon");
    }
    game->Queue(game->Steps(), {kScriptKeyDown, kKeyRight});
    int segments = 0;
    for (int u = 0; u < 100; ++u) {
      Step();
      for (const Drawn& d : List()) {
        if (d.kind() != kKindRect || d.e[kEntryParam + 2] != 9) continue;
        ++segments;
        ExpectOnScreen(d.Covers(), "a segment of the ring");
        for (const Box& icon : icons) EXPECT_FALSE(icon.Meets(d.Covers())) << d.Covers();
      }
    }
    game->Queue(game->Steps(), {kScriptKeyUp, kKeyRight});
    Step();
    EXPECT_EQ(segments, 100 * 33);
    Click(icons[2]);
    EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayOptions);
  }
  Step(60);
  {
    SCOPED_TRACE("options over the pause");
    for (const auto& line : Lines()) {
      const Box b = Around(line);
      EXPECT_GE(b.left, 0) << Text(line);
      EXPECT_LE(b.right, float(kx_kova_jscrw)) << Text(line);
    }
    Tap(kKeyEscape);
    ASSERT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
    ASSERT_EQ(kx_kova_KOVA_Paused, 1);
    Click(Images(kIcons, kIconResume).at(0).Covers());
    EXPECT_EQ(kx_kova_KOVA_Paused, 0);
  }

  // [SECTION] Quit from the pause, and the banner.
  Tap(kKeyEscape);
  ASSERT_EQ(kx_kova_KOVA_Paused, 1);
  Step(40);
  Click(Images(kIcons, kIconQuit).at(0).Covers());
  EXPECT_EQ(kx_kova_KOVA_EndReason, kEndQuit);
  Step(45);
  SCOPED_TRACE("end banner");
  ExpectGlyphsOnScreen("end banner");
}

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(Windows, ShapesTest, ::testing::ValuesIn(kShapes), ShapeName);

}  // namespace
