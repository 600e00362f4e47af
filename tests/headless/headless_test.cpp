// The real app and delegate on the headless host: the virtual clock and date, scripted input
// arriving through the gate as the GLFW callbacks would bring it, focus and closing, the
// window size, the program folder, and renders recorded without any OpenGL call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/audio/sound_files.h"
#include "tests/graphics/gl_fixture.h"
#include "tests/headless/gl_probe.h"
#include "tests/headless/probe_app.h"
#include "tests/support/headless_fixture.h"

namespace {

constexpr int kKeyA = 65, kKeyLeft = 37, kKeyAlt = 18, kMouseLeft = 1;

class HeadlessGameTest : public HeadlessTest {
 protected:
  ProbeApp* StartApp() {
    app = MakeApp<ProbeApp>();
    game->Start();
    return app;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) game->Step();
  }
  const ProbeApp::Seen& At(int update) const { return app->seen.at(static_cast<size_t>(update)); }

  ProbeApp* app = nullptr;
};

// [SECTION] Clock and date

TEST_F(HeadlessGameTest, TheClockMovesASixtiethOfASecondPerUpdateWithoutDrift) {
  game->SetClockStart(100000);
  StartApp();
  Steps(61);
  EXPECT_EQ(app->createMillis, 100000);
  const struct {
    int update, millis;
  } cases[] = {{0, 100000}, {1, 100016}, {2, 100033}, {3, 100050}, {60, 101000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    EXPECT_EQ(At(c.update).millis, c.millis);
  }
  EXPECT_EQ(game->Updates(), 61);
  EXPECT_EQ(game->GetTime(), 100000.0 / 1000 + 61.0 / 60);
  EXPECT_EQ(game->UpdateRate(), 60);  // recorded, not obeyed
}

TEST_F(HeadlessGameTest, TheDateIsFixedAndSettable) {
  StartApp();
  const std::vector<int> noon{2026, 1, 1, 12, 0, 0, 0};
  Array<int> date = kx_app_GetDate2();
  EXPECT_EQ(std::vector<int>(date.begin(), date.end()), noon);
  game->SetDate(2031, 12, 24, 23, 59, 58);
  date = kx_app_GetDate2();
  EXPECT_EQ(std::vector<int>(date.begin(), date.end()),
            (std::vector<int>{2031, 12, 24, 23, 59, 58, 0}));
  Array<int> three(3);  // a short array gets what fits
  kx_app_GetDate(three);
  EXPECT_EQ(std::vector<int>(three.begin(), three.end()), (std::vector<int>{2031, 12, 24}));
}

// [SECTION] Scripted input

TEST_F(HeadlessGameTest, QueuedInputReachesTheAppBeforeItsUpdateAndNotEarlier) {
  game->Queue(1, {kScriptKeyDown, kKeyLeft});
  game->Queue(2, {kScriptKeyDown, kKeyA});
  game->Queue(2, {kScriptChar, 'a'});
  game->Queue(3, {kScriptKeyUp, kKeyA});
  game->Queue(4, {kScriptMouseDown, 0, 100, 50});
  game->Queue(5, {kScriptMouseMove, -1, 200, 120});
  game->Queue(6, {kScriptMouseUp, 0, 200, 120});
  game->Queue(7, {kScriptKeyDown, kKeyAlt});      // no key of the keyboard has a code for it
  game->Queue(7, {kScriptMouseDown, 3, 10, 10});  // a fourth button: only the move arrives
  StartApp();
  Steps(8);

  const struct {
    const char* name;
    int update, code;
    bool down;
    int hits;
  } keys[] = {
      {"Left before its update", 0, kKeyLeft, false, 0},
      {"Left pressed", 1, kKeyLeft, true, 1},
      {"A before its update", 1, kKeyA, false, 0},
      {"A pressed", 2, kKeyA, true, 1},
      {"A released", 3, kKeyA, false, 0},
      {"mouse before its update", 3, kMouseLeft, false, 0},
      {"mouse pressed", 4, kMouseLeft, true, 1},
      {"mouse held while moving", 5, kMouseLeft, true, 0},
      {"mouse released", 6, kMouseLeft, false, 0},
      {"Alt ignored", 7, kKeyAlt, false, 0},
      {"fourth button ignored", 7, kMouseLeft, false, 0},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(At(c.update).down[c.code], c.down);
    EXPECT_EQ(At(c.update).hits[c.code], c.hits);
  }

  const struct {
    int update;
    std::vector<int> chars;
  } chars[] = {
      {0, {}},
      {1, {65536 + kKeyLeft}},  // Left types its private character with the key-down
      {2, {'a'}},               // A types nothing itself; the character event brings 'a'
      {3, {}},
  };
  for (const auto& c : chars) {
    SCOPED_TRACE(c.update);
    EXPECT_EQ(At(c.update).chars, c.chars);
  }

  const struct {
    int update;
    float x, y;
  } mouse[] = {{3, 0, 0}, {4, 100, 50}, {5, 200, 120}, {6, 200, 120}, {7, 10, 10}};
  for (const auto& c : mouse) {
    SCOPED_TRACE(c.update);
    EXPECT_EQ(At(c.update).mouseX, c.x);
    EXPECT_EQ(At(c.update).mouseY, c.y);
  }
}

TEST_F(HeadlessGameTest, EventsQueuedForAStepThatHasBegunComeAtTheNext) {
  StartApp();
  Steps(3);
  game->Queue(1, {kScriptKeyDown, kKeyA});  // step 1 is over
  game->Step();
  EXPECT_TRUE(At(3).down[kKeyA]);
  game->DeliverNow({kScriptKeyUp, kKeyA});
  game->Step();
  EXPECT_FALSE(At(4).down[kKeyA]);
}

using HeadlessGameDeathTest = HeadlessGameTest;

TEST_F(HeadlessGameDeathTest, TheCloseButtonEndsTheProgramWithStatusZero) {
  EXPECT_EXIT(
      {
        StartApp();
        app->reportUpdates = true;
        game->Queue(2, {kScriptClose});
        Steps(5);
        std::exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "=0\n=1\n[^=]*$");  // updates 0 and 1 only
  EXPECT_EXIT(
      {
        StartApp();
        game->DeliverNow({kScriptClose});
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

// [SECTION] Focus, renders

TEST_F(HeadlessGameTest, LosingTheFocusReleasesHeldInputAndStopsUpdatesButNotRenders) {
  game->Queue(1, {kScriptKeyDown, kKeyLeft});
  game->Queue(2, {kScriptMouseDown, 0, 30, 40});
  game->Queue(3, {kScriptFocusLost});
  game->Queue(6, {kScriptFocusGained});
  StartApp();
  const struct {
    int step;  // after this step
    int updates, renders;
    bool suspended;
  } cases[] = {
      {0, 1, 1, false}, {2, 3, 3, false}, {3, 3, 4, true},
      {5, 3, 6, true},  {6, 4, 7, false}, {9, 7, 10, false},
  };
  int step = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    while (step <= c.step) {
      game->Step();
      ++step;
    }
    EXPECT_EQ(static_cast<int>(app->seen.size()), c.updates);
    EXPECT_EQ(game->Updates(), c.updates);
    EXPECT_EQ(app->renders, c.renders);
    EXPECT_EQ(Recorder()->frames, c.renders);
    EXPECT_EQ(game->Suspended(), c.suspended);
  }
  EXPECT_EQ(app->resumes, 1);
  // The clock ran on while suspended: the first update after it is at step 6.
  EXPECT_EQ(At(3).millis, 100);
  // Whatever was held when the focus went is released, as the window system does: the key
  // and the button read as up once updates run again.
  EXPECT_TRUE(At(2).down[kKeyLeft]);
  EXPECT_TRUE(At(2).down[kMouseLeft]);
  EXPECT_FALSE(At(3).down[kKeyLeft]);
  EXPECT_FALSE(At(3).down[kMouseLeft]);
  EXPECT_EQ(At(3).mouseX, 30);
}

TEST_F(HeadlessGameTest, RendersAreRecordedWithTheirStateAndNeverTouchOpenGL) {
  const int sheetWidth = ProbeApp::kFrameSize * ProbeApp::kImageFrames;
  std::vector<Rgba> pixels(static_cast<size_t>(sheetWidth) * ProbeApp::kFrameSize,
                           Rgba{200, 100, 50, 255});
  WritePng(data / "sheet.png", sheetWidth, ProbeApp::kFrameSize, pixels);
  app = MakeApp<ProbeApp>();
  app->imageName = "sheet.png";
  game->Start();
  ASSERT_NE(app->image.get(), nullptr);
  Steps(3);

  gxtkRecordingGraphics* recorder = Recorder();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->frames, 3);
  ASSERT_EQ(recorder->records.size(), 2u);  // this frame's only
  gxtkSurface* surface = app->image->m_surface;
  EXPECT_NE(surface->data, nullptr);  // decoded pixels, no texture
  EXPECT_EQ(surface->seq, -1);

  const float* rect = ProbeApp::kRect;
  const float* shift = ProbeApp::kShift;
  const float frameX = static_cast<float>(ProbeApp::kImageFrame * ProbeApp::kFrameSize);
  const float size = static_cast<float>(ProbeApp::kFrameSize);
  const struct {
    const char* name;
    gxtkDrawOp op;
    std::vector<float> args;
    gxtkSurface* surface;
    std::vector<float> matrix;
  } cases[] = {
      {"rectangle", kOpRect, {rect[0], rect[1], rect[2], rect[3]}, nullptr, {1, 0, 0, 1, 0, 0}},
      {"image frame",
       kOpSurface2,
       {ProbeApp::kImageAt[0], ProbeApp::kImageAt[1], frameX, 0, size, size},
       surface,
       {1, 0, 0, 1, shift[0], shift[1]}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const gxtkDrawRecord& r = recorder->records[i];
    EXPECT_EQ(r.op, c.op);
    EXPECT_EQ(std::vector<float>(r.args, r.args + c.args.size()), c.args);
    EXPECT_EQ(r.surface, c.surface);
    EXPECT_EQ((std::vector<float>{r.r, r.g, r.b}),
              (std::vector<float>{ProbeApp::kColor[0], ProbeApp::kColor[1], ProbeApp::kColor[2]}));
    EXPECT_EQ(r.alpha, ProbeApp::kAlpha);
    EXPECT_EQ(r.blend, kBlendAlpha);
    EXPECT_EQ((std::vector<float>{r.ix, r.iy, r.jx, r.jy, r.tx, r.ty}), c.matrix);
  }

  // Reading the window gives black; the frame's records are untouched by it.
  Array<int> read(4);
  recorder->ReadPixels(read, 638, 0, 4, 1, 0, 4);  // half of it outside the window
  EXPECT_EQ(std::vector<int>(read.begin(), read.end()),
            (std::vector<int>{static_cast<int>(0xFF000000u), static_cast<int>(0xFF000000u), 0, 0}));
  EXPECT_EQ(GlCallsMade(), 0);
}

TEST(GlProbe, CountsTheCallsOfAnOpenGLDevice) {
  // Without a context the calls do nothing, but they are made and counted.
  const int64_t before = GlCallsMade();
  gc_new<gxtkGraphics>()->SetBlend(kBlendAdditive);
  EXPECT_EQ(GlCallsMade(), before + 1);
}

// [SECTION] Window and files

TEST_F(HeadlessGameTest, ANewWindowSizeIsSeenAtTheNextUpdateAndHeldInputIsReleased) {
  game->SetDesktopSize(1280, 720);
  StartApp();
  game->Queue(0, {kScriptKeyDown, kKeyA});
  game->Queue(0, {kScriptMouseDown, 0, 10, 10});
  Steps(1);
  game->SetDeviceWindow(1280, 720, 1);   // full screen at the desktop's size
  EXPECT_EQ(kx_app_DeviceWidth(), 640);  // game code has not looked yet
  Steps(1);
  game->SetDeviceWindow(0, 0, 1);  // a desktop of no size (no monitor): the size stays
  Steps(1);
  const struct {
    int update, width, height;
    bool held;  // A and the left button
  } cases[] = {{0, 640, 480, true}, {1, 1280, 720, false}, {2, 1280, 720, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    EXPECT_EQ(At(c.update).width, c.width);
    EXPECT_EQ(At(c.update).height, c.height);
    EXPECT_EQ(At(c.update).down[kKeyA], c.held);
    EXPECT_EQ(At(c.update).down[kMouseLeft], c.held);
  }
  EXPECT_EQ(Recorder()->Width(), 1280);

  // The modes end with the desktop and hold nothing larger.
  EXPECT_EQ(kx_app_DesktopMode()->p_Width(), 1280);
  const Array<c_DisplayMode*> modes = kx_app__displayModes;
  ASSERT_GT(modes.Length(), 1);
  EXPECT_EQ(modes[modes.Length() - 1]->p_Height(), 720);
  for (c_DisplayMode* mode : modes) {
    EXPECT_LE(mode->p_Width(), 1280);
    EXPECT_LE(mode->p_Height(), 720);
  }
}

TEST_F(HeadlessGameTest, ProgramPathsMapIntoTheProgramFolderAndFilesDecode) {
  StartApp();
  const std::string dir = folder.string();
  const struct {
    const char* path;
    std::string file;
  } paths[] = {
      {"tandem://data/a.png", dir + "/data/a.png"},
      {"tandem://internal/b", dir + "/internal/b"},
      {"tandem://elsewhere/c", ""},
      {"./.tandemstate", dir + "/./.tandemstate"},
      {"/etc/hosts", "/etc/hosts"},
  };
  for (const auto& c : paths) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(game->PathToFilePath(String(c.path)).ToUtf8(), c.file);
  }

  WriteDataFile("beep.wav", PcmWav(2, 22050, 16, std::string(40, '\1')));
  WriteDataFile("beep.mp3", PcmWav(2, 22050, 16, std::string(40, '\1')));
  WritePng(data / "dot.png", 3, 2, std::vector<Rgba>(6, Rgba{1, 2, 3, 4}));
  int length = -1, channels = -1, format = -1, hertz = -1;
  unsigned char* sound =
      game->LoadAudioData(String("tandem://data/beep.wav"), &length, &channels, &format, &hertz);
  ASSERT_NE(sound, nullptr);
  std::free(sound);
  EXPECT_EQ((std::vector<int>{length, channels, format, hertz}),
            (std::vector<int>{10, 2, 2, 22050}));  // 40 bytes of 2 x 16-bit frames
  EXPECT_EQ(
      game->LoadAudioData(String("tandem://data/beep.mp3"), &length, &channels, &format, &hertz),
      nullptr);
  int width = -1, height = -1, depth = -1;
  unsigned char* image =
      game->LoadImageData(String("tandem://data/dot.png"), &width, &height, &depth);
  ASSERT_NE(image, nullptr);
  std::free(image);
  EXPECT_EQ((std::vector<int>{width, height, depth}), (std::vector<int>{3, 2, 4}));

  // The state file goes to the working folder.
  kx_app_SaveState(String("KOVA_v2.0|x"));
  std::ifstream state(folder / ".tandemstate");
  std::string text;
  std::getline(state, text);
  EXPECT_EQ(text, "KOVA_v2.0|x");
  EXPECT_EQ(kx_app_LoadState().ToUtf8(), "KOVA_v2.0|x");
}

}  // namespace
