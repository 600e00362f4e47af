// slingward-sim: the real game run update by update on the headless host, with scripted input,
// a virtual clock and a fixed date, writing what happened (state per update, draw lists,
// screenshots, the mix) to files. The same arguments give the same files. --help has the
// command line; options.h and script.h read it.
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound.h"
#include "game/replays.h"
#include "graphics/recording_device.h"
#include "host/glfw_game.h"
#include "host/headless_game.h"
#include "kova/sfx.h"
#include "tools/sim/options.h"
#include "tools/sim/outputs.h"
#include "tools/sim/script.h"

namespace {

constexpr int kStatusRunFailed = 1;  // an output could not be written, a device is missing
constexpr int kStatusUsage = 2;      // a bad argument or script line; nothing ran

// The effect slots played during the current update. More than this many in one update are
// not listed.
constexpr int kMaxEffectsListed = 1024;
int effects_played[kMaxEffectsListed];
int effects_count = 0;

void ListEffect(int slot) {
  if (effects_count < kMaxEffectsListed) effects_played[effects_count++] = slot;
}

[[noreturn]] void Fail(int status, const std::string& message) {
  std::fprintf(stderr, "slingward-sim: %s\n", message.c_str());
  std::exit(status);
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text->append(block, n);
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  // [SECTION] The command line and the script, checked before anything runs
  SimOptions options;
  std::string error;
  if (!ParseSimArguments(std::vector<std::string>(argv + 1, argv + argc), &options, &error))
    Fail(kStatusUsage, error);
  if (options.help) {
    std::fputs(kSimHelp, stdout);
    return 0;
  }
  std::vector<SimScriptEvent> script;
  if (!options.script.empty()) {
    std::string text;
    if (!ReadWholeFile(options.script, &text))
      Fail(kStatusUsage, "--script: cannot read '" + options.script + "'");
    if (!ParseSimScript(text, &script, &error))
      Fail(kStatusUsage, "--script: " + options.script + ": " + error);
  }
  FILE* dump = nullptr;
  if (!options.dump.empty() && !(dump = std::fopen(options.dump.c_str(), "wb")))
    Fail(kStatusUsage, "--dump: cannot create '" + options.dump + "'");
  FILE* times = nullptr;
  if (!options.times.empty() && !(times = std::fopen(options.times.c_str(), "wb")))
    Fail(kStatusUsage, "--times: cannot create '" + options.times + "'");
  SimWav wav;
  const bool capture = !options.audio_out.empty();
  if (capture && !wav.Open(options.audio_out, kSimAudioHertz))
    Fail(kStatusUsage, "--audio-out: cannot create '" + options.audio_out + "'");

  // [SECTION] The host and the game, as the program starts them
  glfwSetErrorCallback(onGlfwError);
  auto* game = new KXHeadlessGame(options.width, options.height);  // lives for the whole run
  game->SetClockStart(kSimClockStart);
  const SimDate& d = options.date;
  game->SetDate(d.year, d.month, d.day, d.hour, d.minute, d.second);
  if (!options.data.empty()) game->SetDataFolder(options.data);
  if (options.render == kRenderGl) {
    if (!game->OpenHiddenWindow())
      Fail(kStatusRunFailed, "--render gl: no OpenGL window could be opened (no X display?)");
  } else {
    kx_graphics_UseRecordingDevice();
  }
  if (capture) {
    gxtkAudio::UseLoopback(kSimAudioHertz);
  } else {
    // Nothing is listening: the mixer runs on OpenAL Soft's null backend instead of opening
    // (or failing to find, and complaining about) the machine's sound device.
    setenv("ALSOFT_DRIVERS", "null", 1);
  }
  try {
    kx_std_main(argc, const_cast<const char**>(argv));
  } catch (ThrowableObject* ex) {
    game->Die(ex);
  }
  for (const SimScriptEvent& e : script) game->Queue(e.update, e.event);
  // The game reads --replay from the command line as the program does; the run ends here.
  const bool replaying = !options.replay.empty();
  GameReplayEndProgram(!replaying);
  kx_kova_sfxObserver = ListEffect;
  game->Start();
  gxtkAudio* mixer = kx_audio_device;
  if (capture && !(mixer && mixer->loopback && mixer->alContext))
    Fail(kStatusRunFailed, "--audio-out: OpenAL Soft's loopback device could not be opened");

  // [SECTION] The run
  // The game may end the process inside any update (F4, "Quit", a runtime error), so every
  // file is complete after each update.
  std::vector<int16_t> mix(size_t{kSimAudioFramesPerUpdate} * 2);
  std::string line;
  int64_t slowest_update = -1;
  double slowest_ms = -1;
  const auto run_start = std::chrono::steady_clock::now();
  const auto update_period = std::chrono::duration<double>(1.0 / 60);
  for (int64_t update = 0; update < options.updates; ++update) {
    effects_count = 0;
    const int64_t updates_before = game->Updates();
    const auto started = std::chrono::steady_clock::now();
    game->Step();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    const bool suspended = game->Updates() == updates_before;
    if (times) {
      if (ms > slowest_ms) {
        slowest_ms = ms;
        slowest_update = update;
      }
      if (std::fprintf(times, "%lld %.3f\n", static_cast<long long>(update), ms) < 0 ||
          std::fflush(times) != 0)
        Fail(kStatusRunFailed, "--times: cannot write '" + options.times + "'");
    }
    if (dump) {
      line.clear();
      AppendDumpLine(line, update, suspended, effects_played, effects_count);
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), dump) != line.size() || std::fflush(dump) != 0)
        Fail(kStatusRunFailed, "--dump: cannot write '" + options.dump + "'");
    }
    for (const SimFileAt& at : options.dump_draws) {
      if (at.update == update && !WriteDrawList(at.path))
        Fail(kStatusRunFailed, "--dump-draw: cannot write '" + at.path + "'");
    }
    for (const SimFileAt& at : options.screenshots) {
      if (at.update == update &&
          !WriteScreenshot(at.path, game->GetDeviceWidth(), game->GetDeviceHeight()))
        Fail(kStatusRunFailed, "--screenshot: cannot write '" + at.path + "'");
    }
    if (options.real_time) {
      std::this_thread::sleep_until(run_start +
                                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        update_period * static_cast<double>(update + 1)));
    }
    if (capture) {
      mixer->RenderFrames(mix.data(), kSimAudioFramesPerUpdate);
      if (!wav.Append(mix.data(), kSimAudioFramesPerUpdate))
        Fail(kStatusRunFailed, "--audio-out: cannot write '" + options.audio_out + "'");
    }
    if (replaying && GameReplayResult().finished) break;
  }
  if (replaying && GameReplayResult().finished && !GameReplayResult().ok) {
    std::fprintf(stderr, "slingward-sim: %s: does not reproduce its game: %s\n",
                 options.replay.c_str(), GameReplayResult().reason.c_str());
    return kStatusRunFailed;
  }
  if (dump) std::fclose(dump);
  if (times) {
    if (slowest_update >= 0)
      std::fprintf(times, "slowest %lld %.3f\n", static_cast<long long>(slowest_update),
                   slowest_ms);
    if (std::fclose(times) != 0)
      Fail(kStatusRunFailed, "--times: cannot write '" + options.times + "'");
  }
  return 0;
}
