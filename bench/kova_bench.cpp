// The framework's cost per update: one update that fills the draw list to its cap (sprites,
// particles, text, rectangles and lines, as a busy frame of play would) and publishes it, plus
// the render that replays it into the recording device. Runs the real app on the headless
// host with the game's own data folder; no display is needed.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/app.h"
#include "audio/sound.h"
#include "graphics/recording_device.h"
#include "host/headless_game.h"
#include "kova/kova.h"

namespace {

constexpr int kEntries = 5000;

// Appends a busy frame: every kind of entry, the list filled to kEntries.
void FillFrame(int update) {
  const float t = float(update);
  for (int i = 0; i < 2000; ++i) {
    kx_kova_SetRot(t + float(i));
    kx_kova_SetSize(1 + float(i % 3) * 0.25f);
    kx_kova_DrawImg(1, float(i % 800), float(i / 4 % 600), 7 + i % 6);
  }
  kx_kova_ResetDraw();
  for (int i = 0; i < 1000; ++i) {
    kx_kova_InkRot(float(i), 1, 1);
    kx_kova_Alpha(float(i % 10) * 0.1f);
    kx_kova_DrawImg(70, float(i * 7 % 800), float(i * 13 % 600), i);
  }
  kx_kova_ResetDraw();
  kx_kova_SetSize(0.5f);
  for (int line = 0; line < 40; ++line) {
    kx_kova_Text(20, float(20 + line * 14), String("Score 0012345 - Wave 17 - Best 99999"), 0, 0, t,
                 line % 2 ? 3.f : 0.f);
  }
  kx_kova_ResetDraw();
  for (int i = 0; kx_kova_Sprtup < kEntries; ++i) {
    if (i % 2) {
      kx_kova_Rect(float(i % 800), float(i % 600), 4, 4, 1, 1);
    } else {
      kx_kova_Line(float(i % 800), 0, 400, 300);
    }
  }
}

class BenchApp : public c_App {
 public:
  bool fill = true;
  int updates = 0;
  int p_OnUpdate() override {
    kx_kova_Sprtup = 0;
    kx_kova_ResetDraw();
    kx_kova_UpdateWorld();
    if (fill) FillFrame(updates++);
    kx_kova_Buffer();
    return 0;
  }
  int p_OnRender() override {
    kx_kova_RenderWorld();
    return 0;
  }
};

KXHeadlessGame* host = nullptr;
BenchApp* app = nullptr;

void Start() {
  gc_init();
  host = new KXHeadlessGame(1280, 720);
  host->SetProgramFolder(KX_PROGRAM_DIR);
  kx_graphics_UseRecordingDevice();
  kx_graphics_Init();
  kx_app_Init();
  kx_audio_Init();
  kx_input_Init();
  kx_random_Init();
  kx_kova_Init();
  app = gc_new<BenchApp>();
  app->m_new();
  host->Start();
  kx_kova_KOVA_GameNum = 522;
  kx_kova_LoadImg(1, String("gfx"), 36, 36, 49);
  kx_kova_LoadImg(70, String("part-shapefull"), 32, 32, 16);
  kx_kova_LoadFont(99, String("bandwidth"));
}

void BM_UpdateAndRender(benchmark::State& state) {
  app->fill = true;
  for (auto _ : state) host->Step();
  state.counters["entries"] = kx_kova_KOVA_Data[kDataReplayed];
  state.counters["records"] =
      double(static_cast<gxtkRecordingGraphics*>(kx_graphics_device.get())->records.size());
}
BENCHMARK(BM_UpdateAndRender)->Unit(benchmark::kMicrosecond);

// The replay alone: renders of the published list with no update between them.
void BM_RenderOnly(benchmark::State& state) {
  app->fill = true;
  host->Step();
  for (auto _ : state) host->RenderGame();
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMicrosecond);

// The save record of a state with every board filled: built, written through the host's
// atomic replace (into a temporary folder), and read back.
void FillBoards() {
  for (int i = 0; i < kx_kova_KOVA_Score.Length(); ++i) kx_kova_KOVA_Score[i] = 100000 + i;
}

void BM_SaveRecordText(benchmark::State& state) {
  FillBoards();
  for (auto _ : state) benchmark::DoNotOptimize(KovaSaveRecord());
  state.counters["bytes"] = KovaSaveRecord().Length();
}
BENCHMARK(BM_SaveRecordText)->Unit(benchmark::kMicrosecond);

void BM_SaveToFile(benchmark::State& state) {
  FillBoards();
  char folder[] = "/tmp/kova_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  host->SetWorkingFolder(folder);
  for (auto _ : state) kx_kova_Save();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMicrosecond);

void BM_LoadRecord(benchmark::State& state) {
  FillBoards();
  const String record = KovaSaveRecord();
  for (auto _ : state) KovaLoadRecord(record);
}
BENCHMARK(BM_LoadRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Start();
  if (kx_kova_KOVA_Img[1] == nullptr || kx_kova_KOVA_Img[99] == nullptr) {
    fprintf(stderr, "kova_bench: the data folder beside %s is missing\n", KX_PROGRAM_DIR);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
