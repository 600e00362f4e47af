// The loading screen run by the real game on the headless host, over fixture files in a
// temporary data folder: one step per update from 1 to 0, every slot filled by its step, a
// missing file leaving its slot empty, the tune put into the mixer ahead of the first game,
// the jingle, the falling tiles and the caption.
#include <string>
#include <vector>

#include "game/game.h"
#include "tests/audio/sound_files.h"
#include "tests/graphics/gl_fixture.h"
#include "tests/kova/headless_kova.h"
#include "tools/contentgen/ogg_writer.h"

namespace {

class LoadingTest : public KovaHeadlessTest {
 protected:
  // Every image and sound the loader asks for, in plain colours and short tones, except the
  // files named in `missing`.
  void WriteFixtures(const std::vector<std::string>& missing) {
    const struct {
      const char* path;
      int width, height;
    } images[] = {
        {"common/bandwidth.png", 1024, 512},
        {"common/KOVALogo.png", 1024, 1024},
        {"common/part-shapefull.png", 128, 128},
        {"common/parts_shape.png", 128, 128},
        {"common/parts_smoke.png", 128, 128},
        {"common/parts_cluster.png", 128, 128},
        {"common/parts_stars.png", 128, 128},
        {"common/Buttons.png", 256, 256},
        {"common/icons.png", 512, 512},
        {"common/circle.png", 512, 512},
        {"522/logo.png", 1024, 512},
        {"522/menu.png", 2048, 2048},
        {"common/options.png", 476, 476},
        {"common/scoreboard.png", 256, 256},
        {"522/gfx.png", 252, 252},
    };
    const char* sounds[] = {"common/096.wav",  "common/098.wav",  "common/099.wav",
                            "522/sfx/001.wav", "522/sfx/002.wav", "522/sfx/003.wav"};
    auto wanted = [&missing](const std::string& path) {
      for (const std::string& m : missing) {
        if (m == path) return false;
      }
      return true;
    };
    std::filesystem::create_directories(data / "common");
    std::filesystem::create_directories(data / "522" / "sfx");
    for (const auto& image : images) {
      if (!wanted(image.path)) continue;
      WritePng(data / image.path, image.width, image.height,
               std::vector<Rgba>(size_t(image.width) * image.height, Rgba{90, 140, 200, 255}));
    }
    const std::string tone = PcmWav(1, 44100, 16, ToneBytes({440}, 44100, 2205, 16));
    for (const char* sound : sounds) {
      if (wanted(sound)) WriteDataFile(sound, tone);
    }
    const std::string tune = "522/sfx/Retaliation.ogg";
    if (wanted(tune)) {
      ASSERT_TRUE(
          cg::WriteOgg((data / tune).string(), ToneFloats({220}, 44100, 4410), 1, 44100, "tune"));
    }
  }

  // Entries of the list built by the last update that draw from `slot`. A list of 16 or more
  // entries was published; a shorter one is still where it was built.
  static std::vector<const float*> BuiltFrom(int slot) {
    const bool published = kx_kova_Sprtup == 0;
    const float* list = published ? kx_kova_KOVA_Buffer.begin() : kx_kova_KOVA_Draw.begin();
    const int count = published ? kx_kova_Bufferup : kx_kova_Sprtup;
    std::vector<const float*> found;
    for (int k = 0; k < count; ++k) {
      const float* e = list + k * kEntryFloats;
      if (int(e[kEntryKind]) == kKindImage && int(e[kEntrySlot]) == slot) found.push_back(e);
    }
    return found;
  }
};

TEST_F(LoadingTest, StepsFromOneToZeroFillingEverySlotAndSkippingAMissingFile) {
  WriteFixtures({"522/menu.png", "common/099.wav"});
  MakeApp<c_MyGame>();
  game->Start();
  ASSERT_EQ(kx_kova_KOVA_Loader, 1);

  game->Step();  // step 1: the font, so the caption shows at once
  EXPECT_EQ(kx_kova_KOVA_Loader, 2);
  EXPECT_EQ(kx_kova_KOVA_Font, 99);
  EXPECT_EQ(kx_kova_KOVA_Set[kSetLoaded], 1);
  EXPECT_EQ(BuiltFrom(99).size(), 13u);  // "...Loading..."
  EXPECT_EQ(kx_kova_KOVA_MenuPos[kMenuSlide], -64);

  int jingleUpdate = -1;
  for (int update = 1; update < 61; ++update) {
    const int channel = kx_kova_KOVA_LChan;
    game->Step();
    if (kx_kova_KOVA_LChan != channel) jingleUpdate = update;
    if (kx_kova_KOVA_Loader == 3 || kx_kova_KOVA_Loader == 30) {
      SCOPED_TRACE(testing::Message() << "drawn at step " << kx_kova_KOVA_Loader);
      const auto tiles = BuiltFrom(95);
      ASSERT_EQ(tiles.size(), 1024u);
      // Column 0, row 0 rests at step 30; at step 3 it is still 5 * 27^2 units above.
      const float rest = 300 - 239.85f;
      const float drop = kx_kova_KOVA_Loader == 3 ? 5 * 27 * 27 : 0;
      EXPECT_NEAR(tiles[0][kEntryParam + 1], rest - drop, 1e-2f);
      EXPECT_NEAR(tiles[0][kEntryParam], 400 - 239.85f, 1e-3f);
      EXPECT_EQ(tiles[33][kEntryParam + 2], 33);  // column 1 of row 1
    }
  }
  EXPECT_EQ(jingleUpdate, 4);  // played by step 5
  EXPECT_EQ(kx_kova_KOVA_Loader, 0);

  const struct {
    int slot, frames;
    float width;
    bool loaded;
  } slots[] = {
      {99, 128, 0, true},  {95, 1024, 32, true}, {96, 1, 1024, true}, {70, 16, 32, true},
      {74, 16, 32, true},  {80, 16, 64, true},   {90, 16, 128, true}, {91, 4, 256, true},
      {69, 1, 1024, true}, {68, 4, 1024, false}, {81, 49, 68, true},  {82, 1, 256, true},
      {1, 49, 36, true},
  };
  for (const auto& s : slots) {
    SCOPED_TRACE(testing::Message() << "image slot " << s.slot);
    EXPECT_EQ(kx_kova_KOVA_Img[s.slot] != nullptr, s.loaded);
    EXPECT_EQ(kx_kova_KOVA_ImgD[s.slot], s.frames);
    EXPECT_EQ(kx_kova_KOVA_ImgW[s.slot], s.width);
    if (s.loaded) {
      EXPECT_EQ(kx_kova_KOVA_Img[s.slot]->p_Frames(), s.frames);
    }
  }
  for (int sound : {96, 98, 1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "sound slot " << sound);
    EXPECT_NE(kx_kova_KOVA_SFX[sound], nullptr);
  }
  EXPECT_EQ(kx_kova_KOVA_SFX[99], nullptr);
  // The emblem is read once: its whole image and its tiles share one surface. Nothing decoded
  // ahead is left waiting (it would hold its pixels for ever).
  EXPECT_EQ(kx_kova_KOVA_Img[96]->m_surface.get(), kx_kova_KOVA_Img[95]->m_surface.get());
  EXPECT_EQ(game->PreloadsPending(), 0);
  // The tune a game starts is already in the mixer, ready to stream, not playing.
  ASSERT_NE(kx_audio_device->musicReady, nullptr);
  EXPECT_EQ(kx_audio_device->musicFile->size(),
            ReadFileBytes((data / "522/sfx/Retaliation.ogg").string()).size());
  EXPECT_TRUE(kx_audio_device->musicPath.EndsWith(String("/522/sfx/Retaliation.ogg")));
  EXPECT_EQ(kx_audio_device->MusicState(), 0);

  game->Step();  // loading is over: nothing loads or changes any more
  EXPECT_EQ(kx_kova_KOVA_Loader, 0);
}

TEST_F(LoadingTest, WithoutTheFontOnlyTheBackgroundAndTilesShow) {
  WriteFixtures({"common/bandwidth.png"});
  MakeApp<c_MyGame>();
  game->Start();
  for (int i = 0; i < 4; ++i) game->Step();
  EXPECT_EQ(kx_kova_KOVA_Font, 99);  // the slot is the font's even though it failed
  EXPECT_EQ(kx_kova_KOVA_Img[99], nullptr);
  // The caption's glyphs are queued from the empty slot, and the render draws none of them.
  const auto rects = RecordsOf(kOpRect);
  ASSERT_EQ(rects.size(), 2u);  // the window's background, then the loading screen's
  EXPECT_FLOAT_EQ(rects[1].r, 180);
  EXPECT_FLOAT_EQ(rects[1].g, 160);
  const auto images = RecordsOf(kOpSurface2);
  EXPECT_EQ(images.size(), 1024u);
  for (const gxtkDrawRecord& image : images) {
    ASSERT_EQ(image.surface, kx_kova_KOVA_Img[95]->m_surface.get());
  }
}

}  // namespace
