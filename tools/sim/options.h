// The command line of slingward-sim: what a run is asked to do, read from the arguments, and
// the --help text that documents it. No side effects: files are neither read nor written here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which renderer the game draws with.
enum SimRender {
  kRenderRecord,  // the recording device: no display, no OpenGL
  kRenderGl,      // the real renderer on a hidden window (needs an X display)
};

// A file to write after a given update (--dump-draw, --screenshot).
struct SimFileAt {
  int64_t update = 0;  // 0-based
  std::string path;
};

// The date the host reports to the game.
struct SimDate {
  int year = 2026, month = 1, day = 1, hour = 12, minute = 0, second = 0;
};

struct SimOptions {
  int64_t updates = -1;  // --updates; required
  int width = 640, height = 480;
  std::string script;     // input events; empty: none
  std::string dump;       // JSON Lines, one per update; empty: none
  std::string audio_out;  // WAV of the mix; empty: none
  std::string times;      // wall-clock milliseconds of each update; empty: none
  std::string data;       // the data folder; empty: "data" beside the program
  std::string replay;     // a replay to play in place of input; empty: none
  std::vector<SimFileAt> dump_draws;
  std::vector<SimFileAt> screenshots;
  SimRender render = kRenderRecord;
  SimDate date;
  bool real_time = false;  // --real-time: no more than 60 updates per wall-clock second
  bool help = false;       // --help: print kSimHelp and run nothing
};

// The host clock at update 0, and the mix each update adds to --audio-out.
constexpr int64_t kSimClockStart = 100000;  // ms
constexpr int kSimAudioHertz = 44100;
constexpr int kSimAudioFramesPerUpdate = kSimAudioHertz / 60;  // 735: 1/60 s

// Reads the arguments (without the program name). False with `error` naming the argument at
// fault when they are not a valid command line; `out` is then unspecified.
bool ParseSimArguments(const std::vector<std::string>& args, SimOptions* out, std::string* error);

// What --help prints.
extern const char kSimHelp[];
