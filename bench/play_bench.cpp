// The game's cost per update of play: the real game object on the headless host with its own
// data, a game of Normal under way with shells in the air, debris flying and a rim full of
// creatures, one update plus the render that replays it into the recording device per
// iteration. No display is needed; the mixer runs on whatever OpenAL device is found.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "game/records.h"
#include "graphics/recording_device.h"
#include "host/glfw_game.h"
#include "host/headless_game.h"
#include "kova/kova.h"

namespace {

KXHeadlessGame* host = nullptr;

void Start() {
  gc_init();
  host = new KXHeadlessGame(1280, 720);
  host->SetProgramFolder(KX_PROGRAM_DIR);
  host->SetClockStart(100000);
  kx_graphics_UseRecordingDevice();
  kxInit();  // the program's own start: every module's globals, then the game object
  kxMain();
  host->Start();
  while (kx_kova_KOVA_Loader != 0) host->Step();
  kx_kova_Goto(kModeStarting, 2);
  host->Step();
  kx_kova_plr[kCreatureLimit] = 16;  // a late game: every creature slot taken
}

// Keeps the game going: fire is pressed every 16 updates (so up to three shells fly), and
// creatures that came near the cannon are sent back to the far side.
void PlayOn() {
  const int64_t step = host->Steps();
  if (step % 16 == 0) host->Queue(step, {kScriptKeyDown, ' '});
  if (step % 16 == 8) host->Queue(step, {kScriptKeyUp, ' '});
  const float player = kx_kova_plr[RimRecord(0) + kRimAngle];
  for (int k = 1; k < kRimRecords; ++k) {
    float& angle = kx_kova_plr[RimRecord(k) + kRimAngle];
    if (std::fabs(std::remainder(angle - player, 360.f)) < 30) angle = player + 180;
  }
}

void BM_PlayUpdateAndRender(benchmark::State& state) {
  for (auto _ : state) {
    PlayOn();
    host->Step();
  }
  state.counters["entries"] = kx_kova_KOVA_Data[kDataReplayed];
  state.counters["updates/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  if (kx_kova_KOVA_GameMode != kModePlaying) state.SkipWithError("the game ended");
}
BENCHMARK(BM_PlayUpdateAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Start();
  if (kx_kova_KOVA_Img[1] == nullptr) {
    std::fprintf(stderr, "play_bench: the data folder beside %s is missing\n", KX_PROGRAM_DIR);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
