// Sound loading figures: decoding a 60-second stereo Ogg track whole and the memory that takes
// at its peak, and the mixer's whole load of it (decode plus OpenAL buffer) on OpenAL Soft's
// null backend; then what streaming it costs instead (how music plays): one buffer of the
// stream decoded (a refill), and the music started from the track's bytes kept in memory (a
// stream opened and its queue filled).
//   build/bench/audio_bench
// The track is generated first (the same bytes every run) in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "host/audio_data.h"
#include "host/glfw_game.h"
#include "tools/contentgen/ogg_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

std::string g_ogg;  // the generated track

// A minute of music-like stereo: a chord changing every two seconds, a pulse and some noise,
// so that the encoder spends a typical number of bits on it.
std::vector<float> Track() {
  std::vector<float> lr(static_cast<size_t>(kRate) * kSeconds * 2);
  uint32_t seed = 12345;
  const double roots[] = {110, 130.81, 98, 146.83};
  for (size_t i = 0; i < lr.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double root = roots[static_cast<int>(t / 2) % 4];
    const double pulse = std::exp(-8 * std::fmod(t, 0.25));
    double l = 0, r = 0;
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
      l += std::sin(2 * M_PI * root * ratio * t);
      r += std::sin(2 * M_PI * root * ratio * 1.003 * t);
    }
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * pulse;
    lr[2 * i] = static_cast<float>(0.15 * l * (0.5 + 0.5 * pulse) + 0.1 * noise);
    lr[2 * i + 1] = static_cast<float>(0.15 * r * (0.5 + 0.5 * pulse) + 0.1 * noise);
  }
  return lr;
}

// One whole decode; the block's size in bytes, or 0 on failure.
size_t DecodeOnce(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  int length = 0, channels = 0, format = 0, hertz = 0;
  unsigned char* data = LoadOGG(file, &length, &channels, &format, &hertz);
  std::fclose(file);
  std::free(data);
  return data ? static_cast<size_t>(length) * channels * format : 0;
}

void BM_LoadOGG60sStereo(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) bytes = DecodeOnce(g_ogg);
  if (!bytes) state.SkipWithError("the track does not decode");
  state.counters["decoded_MiB"] = static_cast<double>(bytes) / (1 << 20);
  // Seconds of music decoded per second.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadOGG60sStereo)->Unit(benchmark::kMillisecond)->MinTime(3);

// Made by the first run of the benchmark below; a root, so that the collector keeps it.
gc_global<gxtkAudio*> g_audio;

void BM_MixerLoadSampleOgg60s(benchmark::State& state) {
  static KXGlfwGame host;  // no window: it decodes the files
  if (!g_audio) g_audio = gc_new<gxtkAudio>();
  gxtkAudio* audio = g_audio;
  const String path = String::FromUtf8(g_ogg.data(), g_ogg.size());
  for (auto _ : state) {
    gxtkSample* sample = audio->LoadSample(path);
    if (!sample) {
      state.SkipWithError("no sample");
      break;
    }
    sample->Discard();  // the buffer is deleted at the next load
  }
}
BENCHMARK(BM_MixerLoadSampleOgg60s)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_OggStreamOneBuffer(benchmark::State& state) {
  std::ifstream in(g_ogg, std::ios::binary);
  auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>());
  std::unique_ptr<KXOggStream> stream = KXOggStream::Open(bytes, nullptr);
  if (!stream) {
    state.SkipWithError("the track does not open");
    return;
  }
  std::vector<int16_t> pcm(size_t{gxtkMusicStream::kFrames} * stream->Channels());
  for (auto _ : state) {
    if (stream->Read(pcm.data(), gxtkMusicStream::kFrames) < gxtkMusicStream::kFrames) {
      stream->Rewind();
    }
  }
}
BENCHMARK(BM_OggStreamOneBuffer)->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_MixerPlayMusicStreamed(benchmark::State& state) {
  static KXGlfwGame host;  // no window: it reads the files
  if (!g_audio) g_audio = gc_new<gxtkAudio>();
  gxtkAudio* audio = g_audio;
  const String path = String::FromUtf8(g_ogg.data(), g_ogg.size());
  if (audio->PrepareMusic(path) != 0) {
    state.SkipWithError("the track does not open");
    return;
  }
  for (auto _ : state) audio->PlayMusic(path, 1);  // each start opens the kept bytes again
  audio->StopMusic();
}
BENCHMARK(BM_MixerPlayMusicStreamed)->Unit(benchmark::kMicrosecond)->MinTime(2);

// Kilobytes of one "Vm...:" line of /proc/self/status.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

// The resident memory one decode adds at its peak: the peak is reset first (Linux's
// clear_refs 5), so it is the decode's own high-water mark over what was resident before.
void PrintPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS:");
  const size_t bytes = DecodeOnce(g_ogg);
  const long peak = StatusKb("VmHWM:");
  std::printf(
      "Decoding the 60 s stereo Ogg (%ld KiB file): %.1f MiB of samples, peak resident "
      "memory %.1f MiB above the %.1f MiB before it\n",
      static_cast<long>(std::filesystem::file_size(g_ogg) / 1024),
      static_cast<double>(bytes) / (1 << 20), (peak - before) / 1024.0, before / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  char dir[] = "/tmp/audio-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_ogg = std::string(dir) + "/track.ogg";
  if (!cg::WriteOgg(g_ogg, Track(), 2, kRate, "benchmark")) return 1;
  PrintPeakMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Through the mixer, which then knows its device is gone: closing the device behind its
  // back left the exit handler that closes every open mixer a freed device to close again.
  if (g_audio) g_audio->Close();
  std::filesystem::remove_all(dir);
  return 0;
}
