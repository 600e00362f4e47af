// The main menu of the game object on the headless host, its update cut down to the framework
// step and the menu: the entry and difficulty lists under keys and touches, one press acting
// once, the sounds heard on the mixer (OpenAL Soft's null backend), the text and image
// buttons, the slides of the title and the backdrop, and updates that make no new objects.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "game/game.h"
#include "net/net.h"
#include "tests/audio/sound_files.h"
#include "tests/kova/headless_kova.h"

namespace {

constexpr int kMove = 98;      // effect of a cursor move
constexpr int kConfirm = 99;   // effect of a confirm or a page change
constexpr int kSilent = -1;    // no effect in the update
constexpr int kFontSlot = 99;  // any slot will do: glyph entries do not need the image
constexpr int kIcons = 90;

// The real creation, then straight to the menu: one update is the framework step and the menu.
class MenuGame : public c_MyGame {
 public:
  int p_OnCreate() override {
    c_MyGame::p_OnCreate();
    kx_kova_KOVA_Loader = 0;
    return 0;
  }
  int p_OnUpdate() override {
    kx_kova_Sprtup = 0;
    kx_kova_ResetDraw();
    kx_kova_UpdateWorld();
    p_MainMenu();
    kx_kova_Buffer();
    return 0;
  }
};

KXScriptEvent KeyDown(int key) { return {kScriptKeyDown, key}; }
KXScriptEvent KeyUp(int key) { return {kScriptKeyUp, key}; }
KXScriptEvent PointerDown(float x, float y) { return {kScriptMouseDown, 0, x, y}; }
KXScriptEvent PointerUp(float x, float y) { return {kScriptMouseUp, 0, x, y}; }

class MenuTest : public KovaHeadlessTest {
 protected:
  MenuTest() {
    width = 800;  // one window pixel per virtual unit, an 800 x 600 virtual screen
    height = 600;
  }

  // The game's creation may start a score exchange, which needs the network module.
  void InitModules() override {
    KovaHeadlessTest::InitModules();
    kx_net_Init();
  }

  void SetUp() override {
    KovaHeadlessTest::SetUp();
    std::filesystem::create_directories(data / "common");
    const std::string tone = PcmWav(1, 8000, 16, ToneBytes({440}, 8000, 800, 16));
    WriteDataFile("common/098.wav", tone);
    WriteDataFile("common/099.wav", tone);
    app = MakeApp<MenuGame>();
    game->Start();
    kx_kova_LoadSFX(kMove, -1);
    kx_kova_LoadSFX(kConfirm, -1);
    ASSERT_NE(kx_kova_KOVA_SFX[kMove], nullptr);
    ASSERT_NE(kx_kova_KOVA_SFX[kConfirm], nullptr);
    kx_kova_KOVA_Font = kFontSlot;
    kx_kova_KOVA_ImgD[kFontSlot] = 128;  // glyph frames are kept modulo the frame count
    kx_kova_KOVA_ImgW[kIcons] = 128;
    kx_kova_KOVA_ImgD[kIcons] = 16;
    SetName("Ada");
    // The window's scale is known from the first render on, and the start-up lock is let go.
    Update();
  }

  static void SetName(const std::string& name) {
    for (int i = 0; i < kx_kova_KOVA_Username.Length(); ++i) {
      kx_kova_KOVA_Username[i] = i < int(name.size()) ? name[i] - 32 : 0;
    }
  }

  // One update with `input` delivered before it. Returns the effect heard in it, or kSilent.
  int Update(std::initializer_list<KXScriptEvent> input = {}) {
    for (const KXScriptEvent& event : input) game->Queue(game->Steps(), event);
    const int channel = kx_kova_KOVA_LChan;
    game->Step();
    if (kx_kova_KOVA_LChan == channel) return kSilent;
    EXPECT_EQ(kx_kova_KOVA_LChan, (channel + 1) % gxtkAudio::kEffectChannels)
        << "more than one effect in an update";
    const gxtkSample* heard = kx_audio_device->channels[kx_kova_KOVA_LChan].sample.get();
    for (const int effect : {kMove, kConfirm}) {
      if (heard == kx_kova_KOVA_SFX[effect]->m_sample.get()) return effect;
    }
    return 0;
  }
  // Pressed for one update, released in the next; the effect heard when pressed.
  int Tap(int key) {
    const int heard = Update({KeyDown(key)});
    EXPECT_EQ(Update({KeyUp(key)}), kSilent);
    return heard;
  }
  int Touch(float x, float y) {
    const int heard = Update({PointerDown(x, y)});
    EXPECT_EQ(Update({PointerUp(x, y)}), kSilent);
    return heard;
  }

  // The list the last update built: published when it held 16 or more entries (every menu
  // update does), else still where it was built, as after direct calls of the helpers.
  static std::span<const float> LastList() {
    if (kx_kova_Sprtup == 0) {
      return {kx_kova_KOVA_Buffer.begin(), size_t(kx_kova_Bufferup) * kEntryFloats};
    }
    return {kx_kova_KOVA_Draw.begin(), size_t(kx_kova_Sprtup) * kEntryFloats};
  }
  static std::vector<const float*> Built(int kind) {
    const std::span<const float> list = LastList();
    std::vector<const float*> found;
    for (size_t at = 0; at < list.size(); at += kEntryFloats) {
      if (int(list[at + kEntryKind]) == kind) found.push_back(&list[at]);
    }
    return found;
  }
  static const float* ImageOf(int slot) {
    for (const float* e : Built(kKindImage)) {
      if (int(e[kEntrySlot]) == slot) return e;
    }
    return nullptr;
  }
  // The glyphs on the line at height y, as text (spaces are not drawn).
  static std::string TextAt(float y) {
    std::string text;
    for (const float* e : Built(kKindImage)) {
      if (int(e[kEntrySlot]) == kFontSlot && e[kEntryParam + 1] == y) {
        text += char(e[kEntryParam + 2] + 32);
      }
    }
    return text;
  }

  static int& Menu(int slot) { return kx_kova_KOVA_MenuPos[slot]; }
  // The difficulty list shown with the cursor on `cursor`.
  void OpenLevels(int cursor) {
    Menu(kMenuPage) = kMenuPageLevels;
    Menu(kMenuLevelCursor) = cursor;
    kx_kova_KOVA_GameMode = kModeMenu;
    ASSERT_EQ(Update(), kSilent);
  }

  MenuGame* app = nullptr;
};

// The y of item i of the difficulty list on the 600-unit-high screen.
float LevelY(int i) { return 600 - 48 * 3 + 48 * i; }

TEST_F(MenuTest, EntryListsShowTheirTextsUprightWhereTheyBelong) {
  const struct {
    int allowName, hasQuit;
    float scale, spacing;
    std::vector<std::string> texts;  // top to bottom, ending at the bottom edge
  } cases[] = {
      {1, 1, 0.75f, 40, {">StartGame", "Name-Ada", "Options", "Credits", "Quit"}},
      {1, 0, 0.75f, 40, {">StartGame", "Name-Ada", "Options", "Credits"}},
      {0, 1, 1, 48, {">StartGame", "Options", "Credits", "Quit"}},
      {0, 0, 1, 48, {">StartGame", "Options", "Credits"}},
  };
  const float bottoms[] = {560, 560, 552, 552};  // the last entry's y on each list
  for (int c = 0; c < 4; ++c) {
    const auto& k = cases[c];
    SCOPED_TRACE(testing::Message() << "name " << k.allowName << ", quit " << k.hasQuit);
    kx_kova_KOVA_AllowName = k.allowName;
    kx_kova_HasQuit = k.hasQuit;
    Update();
    const int n = int(k.texts.size());
    const float top = bottoms[c] - k.spacing * (n - 1);
    EXPECT_EQ(TextAt(top - k.spacing), "");
    for (int i = 0; i < n; ++i) EXPECT_EQ(TextAt(top + k.spacing * i), k.texts[i]) << i;
    for (const float* glyph : Built(kKindImage)) {
      // The list's glyphs, not the board panel's at the right.
      if (int(glyph[kEntrySlot]) != kFontSlot || glyph[kEntryParam] > 600) continue;
      EXPECT_EQ(glyph[kEntryRotation], 0);
      EXPECT_EQ(glyph[kEntryScaleX], k.scale);
      EXPECT_EQ(glyph[kEntryRed], 255);
      EXPECT_EQ(glyph[kEntryGreen], 255);
      EXPECT_EQ(glyph[kEntryAlpha], 1);
    }
  }
  // The name's label follows the name.
  kx_kova_KOVA_AllowName = 1;
  kx_kova_HasQuit = 1;
  SetName("Bo");
  Update();
  EXPECT_EQ(TextAt(440), "Name-Bo");
}

TEST_F(MenuTest, EntryCursorMovesOncePerPressAndStopsAtBothEnds) {
  const struct {
    const char* what;
    int key, cursor, heard;
  } taps[] = {
      {"up on the first entry", kKeyUp, 0, kSilent},
      {"down arrow", kKeyDown, 1, kMove},
      {"S", 'S', 2, kMove},
      {"pad 2", kKeyPad2, 3, kMove},
      {"down onto quit", kKeyDown, 4, kMove},
      {"down on the last entry", kKeyDown, 4, kSilent},
      {"W", 'W', 3, kMove},
  };
  for (const auto& tap : taps) {
    SCOPED_TRACE(tap.what);
    EXPECT_EQ(Tap(tap.key), tap.heard);
    EXPECT_EQ(Menu(kMenuEntryCursor), tap.cursor);
    EXPECT_EQ(TextAt(400 + 40 * tap.cursor).substr(0, 1), ">");
  }
  // Held down for several updates it moves once.
  EXPECT_EQ(Update({KeyDown(kKeyUp)}), kMove);
  EXPECT_EQ(Update(), kSilent);
  EXPECT_EQ(Update({KeyUp(kKeyUp)}), kSilent);
  EXPECT_EQ(Menu(kMenuEntryCursor), 2);
  // Without the quit entry the list ends at credits.
  kx_kova_HasQuit = 0;
  Tap(kKeyDown);
  EXPECT_EQ(Tap(kKeyDown), kSilent);
  EXPECT_EQ(Menu(kMenuEntryCursor), 3);
}

TEST_F(MenuTest, StartGameOpensTheDifficultyListWhichWrapsBothWays) {
  EXPECT_EQ(Tap(kKeyEnter), kConfirm);
  EXPECT_EQ(Menu(kMenuPage), kMenuPageLevels);
  EXPECT_EQ(kx_kova_KOVA_GameMode, kModeMenu);
  EXPECT_EQ(Menu(kMenuLevelCount), 3);
  EXPECT_EQ(kx_kova_KOVA_Levels, 3);
  EXPECT_EQ(TextAt(LevelY(0)), "Easy");
  EXPECT_EQ(TextAt(LevelY(1)), ">Normal");  // where the game's creation put it
  EXPECT_EQ(TextAt(LevelY(2)), "Hard");
  const struct {
    const char* what;
    int key, cursor;
  } taps[] = {
      {"up to Easy", kKeyUp, 0},
      {"up from Easy", kKeyUp, 2},
      {"down from Hard", kKeyDown, 0},
      {"down to Normal", kKeyDown, 1},
  };
  for (const auto& tap : taps) {
    SCOPED_TRACE(tap.what);
    EXPECT_EQ(Tap(tap.key), kMove);
    EXPECT_EQ(Menu(kMenuLevelCursor), tap.cursor);
    EXPECT_EQ(TextAt(LevelY(tap.cursor)).substr(0, 1), ">");
  }
}

TEST_F(MenuTest, AChosenDifficultyStartsAGameAndRecordsHowItWasChosen) {
  const struct {
    const char* what;
    int key;  // 0: a touch on the item
    int cursor, type, keyPadMouse;
  } cases[] = {
      {"Enter on Easy", kKeyEnter, 0, 1, 0},
      {"Z on Hard", 'Z', 2, 3, 0},
      {"touch on Normal", 0, 1, 2, 2},
      {"touch on Hard", 0, 2, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenLevels(c.cursor);
    kx_kova_KeyPadMouse = 1;
    kx_kova_KOVA_GameType = 0;
    const int heard = c.key ? Tap(c.key) : Touch(400 - 80 + 10, LevelY(c.cursor));
    EXPECT_EQ(heard, kConfirm);
    EXPECT_EQ(kx_kova_KOVA_GameMode, kModeStarting);
    EXPECT_EQ(kx_kova_KOVA_GameType, c.type);
    EXPECT_EQ(kx_kova_KeyPadMouse, c.keyPadMouse);
  }
}

TEST_F(MenuTest, ConfirmHeldWhileTheListOpensStartsNothingUntilPressedAgain) {
  EXPECT_EQ(Update({KeyDown(kKeyEnter)}), kConfirm);
  EXPECT_EQ(Menu(kMenuPage), kMenuPageLevels);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Update(), kSilent);
  EXPECT_EQ(Update({KeyUp(kKeyEnter)}), kSilent);
  EXPECT_EQ(kx_kova_KOVA_GameMode, kModeMenu);
  EXPECT_EQ(Update({KeyDown(kKeyEnter)}), kConfirm);
  EXPECT_EQ(kx_kova_KOVA_GameMode, kModeStarting);
  EXPECT_EQ(kx_kova_KOVA_GameType, 2);
}

TEST_F(MenuTest, ATouchSelectsAnEntryAndASecondTouchActivatesIt) {
  const float x = 210, y = 480;  // "Options"
  EXPECT_EQ(Update({PointerDown(x, y)}), kMove);
  EXPECT_EQ(Menu(kMenuEntryCursor), 2);
  EXPECT_EQ(Update(), kSilent);  // still held
  EXPECT_EQ(Update({PointerUp(x, y)}), kSilent);
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayNone);
  EXPECT_EQ(Update({PointerDown(x, y)}), kConfirm);
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayOptions);
  EXPECT_EQ(Menu(kMenuNameCursor), 128);
}

TEST_F(MenuTest, ClicksThatBeginAndEndWithinOneUpdateWorkLikeTouches) {
  // A touchpad's tap-to-click: the press and the release both arrive before the same update.
  const float x = 210, y = 480;  // "Options"
  EXPECT_EQ(Update({PointerDown(x, y), PointerUp(x, y)}), kMove);
  EXPECT_EQ(Menu(kMenuEntryCursor), 2);
  EXPECT_EQ(Update(), kSilent);
  EXPECT_EQ(Update({PointerDown(x, y), PointerUp(x, y)}), kConfirm);
  EXPECT_EQ(kx_kova_KOVA_OptCred, kOverlayOptions);
}

TEST_F(MenuTest, NameOptionsAndCreditsOpenTheirScreens) {
  const struct {
    const char* what;
    int cursor, overlay, scroll;
  } cases[] = {
      {"Name", 1, kOverlayName, 0},
      {"Options", 2, kOverlayOptions, 128},
      {"Credits", 3, kOverlayCredits, 55},  // the scroll is left alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kx_kova_KOVA_OptCred = kOverlayNone;
    Menu(kMenuNameCursor) = 55;
    Menu(kMenuEntryCursor) = c.cursor;
    EXPECT_EQ(Tap(kKeyEnter), kConfirm);
    EXPECT_EQ(kx_kova_KOVA_OptCred, c.overlay);
    EXPECT_EQ(Menu(kMenuNameCursor), c.scroll);
    EXPECT_EQ(Menu(kMenuPage), kMenuPageEntries);
  }
}

TEST_F(MenuTest, BackControlsAndTheBackButtonReturnToTheEntryList) {
  const struct {
    const char* what;
    int key;  // 0: a touch at (x, 64)
    float x;  //
    int page, heard;
  } cases[] = {
      {"X (button 2)", 'X', 0, kMenuPageEntries, kConfirm},
      {"C (button 3)", 'C', 0, kMenuPageEntries, kConfirm},
      {"Escape (pause)", kKeyEscape, 0, kMenuPageEntries, kConfirm},
      {"the back button", 0, 100, kMenuPageEntries, kConfirm},
      // The button is 128 units at the list's scale of 0.85: it ends 54.4 from its centre.
      {"beside the back button", 0, 64 + 55, kMenuPageLevels, kSilent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenLevels(1);
    const float* button = ImageOf(kIcons);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button[kEntryParam + 2], 11);
    EXPECT_FLOAT_EQ(button[kEntryAlpha], 0.75f);
    EXPECT_EQ(c.key ? Tap(c.key) : Touch(c.x, 64), c.heard);
    EXPECT_EQ(Menu(kMenuPage), c.page);
    EXPECT_EQ(kx_kova_KOVA_GameMode, kModeMenu);
  }
}

TEST_F(MenuTest, QuitEndsTheProgramWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Menu(kMenuEntryCursor) = 4;
  EXPECT_EXIT(
      {
        std::filesystem::remove_all(folder);  // the child ends without the test's teardown
        Update({KeyDown(kKeyEnter)});
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(MenuTest, TextButtonAnswersTouchesInsideItsText) {
  kx_kova_Sprtup = 0;
  const float x = 100, y = 200;
  const float selectedEnd = kx_kova_Text(x, y, String("> Go"), 0, 1);
  const float plainEnd = kx_kova_Text(x, y, String("Go"), 0, 1);
  ASSERT_GT(plainEnd, x);
  ASSERT_GT(selectedEnd, plainEnd);
  // Height 41: the box is 33 high, from y - 16.
  const struct {
    const char* where;
    float tx, ty;
    int selected, hit;
    const char* drawn;
  } cases[] = {
      {"top left corner", x, 184, 1, 1, ">Go"},
      {"bottom right corner", selectedEnd, 217, 1, 1, ">Go"},
      {"left of it", x - 0.5f, 200, 1, 0, ">Go"},
      {"above it", x, 183.5f, 1, 0, ">Go"},
      {"right of it", selectedEnd + 0.5f, 200, 1, 0, ">Go"},
      {"below it", x, 217.5f, 1, 0, ">Go"},
      {"right end, unselected", plainEnd, 200, 0, 1, "Go"},
      {"past the end, unselected", plainEnd + 0.5f, 200, 0, 0, "Go"},
      {"on its left edge, selected 2 (not drawn)", x, 200, 2, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    kx_kova_KOVA_Touch[0] = 1;
    kx_kova_KOVA_Touch[1] = c.tx;
    kx_kova_KOVA_Touch[2] = c.ty;
    kx_kova_Sprtup = 0;
    EXPECT_EQ(app->p_TBut(x, y, String("Go"), c.selected, 41), c.hit);
    EXPECT_EQ(TextAt(y), c.drawn);
  }
  // Without a font nothing is drawn and nothing is hit.
  kx_kova_KOVA_Font = 0;
  kx_kova_KOVA_Touch[1] = x;
  kx_kova_Sprtup = 0;
  EXPECT_EQ(app->p_TBut(x, y, String("Go"), 0, 41), 0);
  EXPECT_EQ(kx_kova_Sprtup, 0);
}

TEST_F(MenuTest, ImageButtonDrawsSlotsOneTo99AndAnswersTouchesOnItsFrame) {
  kx_kova_KOVA_ImgW[1] = 36;
  const struct {
    const char* what;
    int image;
    float sx, sy, dx, dy;  // scale; the touch's offset from the centre (64, 64)
    bool drawn;
    int hit;
  } cases[] = {
      {"icons, right edge", kIcons, 1, 1, 64, 0, true, 1},
      {"icons, past the right edge", kIcons, 1, 1, 64.5f, 0, true, 0},
      {"icons at half size, edge", kIcons, 0.5f, 0.5f, -32, 32, true, 1},
      {"icons at half size, past the edge", kIcons, 0.5f, 0.5f, -32.5f, 0, true, 0},
      {"icons squashed, below", kIcons, 1, 0.25f, 0, 16.5f, true, 0},
      {"slot 1", 1, 1, 1, 18, 18, true, 1},
      {"slot 99, no frame width", 99, 1, 1, 0, 0, true, 1},
      {"slot 0", 0, 1, 1, 0, 0, false, 0},
      {"slot 100", 100, 1, 1, 0, 0, false, 0},
      {"slot -1", -1, 1, 1, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kx_kova_KOVA_Touch[0] = 1;
    kx_kova_KOVA_Touch[1] = 64 + c.dx;
    kx_kova_KOVA_Touch[2] = 64 + c.dy;
    kx_kova_ResetDraw();
    kx_kova_SetSize(c.sx, c.sy);
    kx_kova_Sprtup = 0;
    EXPECT_EQ(kx_kova_Button(c.image, 64, 64, 3), c.hit);
    ASSERT_EQ(kx_kova_Sprtup, c.drawn ? 1 : 0);
    if (c.drawn) {
      const float* e = kx_kova_KOVA_Draw.begin();
      EXPECT_EQ(e[kEntrySlot], c.image);
      EXPECT_EQ(e[kEntryParam], 64);
      EXPECT_EQ(e[kEntryParam + 1], 64);
    }
  }
}

TEST_F(MenuTest, TheTitleSlidesInAndTheBackdropPartsAndCloses) {
  // As every update outside the menu leaves them, with the backdrop parted most of the way.
  Menu(kMenuSlide) = -64;
  Menu(kMenuBackdrop) = 768;
  const struct {
    int update;
    float titleY, logoY;  // images 68 and 69
    int slideAfter;
    float leftX, rightX;  // first corners of the two backdrop triangles
    int backdropAfter;
  } rows[] = {
      {0, 300 - 8 * 204, 8 * (16 - 184), -60, -2 * 768 - 124, 2 * 768 - 128, 736},
      {1, 300 - 8 * 200, 8 * (16 - 180), -56, -2 * 736 - 124, 2 * 736 - 128, 704},
      {23, 300 - 8 * 112, 8 * (16 - 92), 32, -64 - 124, 64 - 128, 0},
      {24, 300 - 8 * 108, 8 * (16 - 88), 36, -124, -128, 0},
      {46, 300 - 8 * 20, 128, 124, -124, -128, 0},
      {50, 300 - 8 * 4, 128, 140, -124, -128, 0},
      {51, 300, 128, 140, -124, -128, 0},
  };
  int update = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "update " << row.update);
    while (update <= row.update) {
      Update();
      ++update;
    }
    const float* title = ImageOf(68);
    const float* logo = ImageOf(69);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(title[kEntryParam], 400);
    EXPECT_EQ(title[kEntryParam + 1], row.titleY);
    EXPECT_FLOAT_EQ(title[kEntryScaleX], 0.85f);
    EXPECT_EQ(logo[kEntryParam + 1], row.logoY);
    EXPECT_FLOAT_EQ(logo[kEntryScaleX], 0.4f);
    EXPECT_EQ(Menu(kMenuSlide), row.slideAfter);
    const auto triangles = Built(kKindTriangle);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0][kEntryParam], row.leftX);
    EXPECT_EQ(triangles[1][kEntryParam], row.rightX);
    EXPECT_EQ(Menu(kMenuBackdrop), row.backdropAfter);
  }
  const auto triangles = Built(kKindTriangle);
  EXPECT_EQ(triangles[0][kEntryGreen], 100);
  EXPECT_EQ(triangles[1][kEntryGreen], 50);
  EXPECT_FLOAT_EQ(triangles[1][kEntryAlpha], 0.75f);

  // The difficulty list parts the backdrop again, up to the screen's width.
  Menu(kMenuPage) = kMenuPageLevels;
  const struct {
    int update;
    float leftX;
    int backdropAfter;
  } parting[] = {{0, -2 * 32 - 124, 32}, {24, -2 * 800 - 124, 800}, {25, -2 * 832 - 124, 800}};
  update = 0;
  for (const auto& row : parting) {
    SCOPED_TRACE(testing::Message() << "difficulty list, update " << row.update);
    while (update <= row.update) {
      Update();
      ++update;
    }
    EXPECT_EQ(Built(kKindTriangle)[0][kEntryParam], row.leftX);
    EXPECT_EQ(Menu(kMenuBackdrop), row.backdropAfter);
  }
}

TEST_F(MenuTest, UpdatesOfBothPagesMakeNoNewObjects) {
  for (const int page : {kMenuPageEntries, kMenuPageLevels}) {
    SCOPED_TRACE(testing::Message() << "page " << page);
    Menu(kMenuPage) = page;
    Update();  // the first difficulty list makes its items once
    const int64_t before = gc_new_bytes;
    for (int i = 0; i < 10; ++i) Update();
    EXPECT_EQ(gc_new_bytes, before);
  }
}

}  // namespace
