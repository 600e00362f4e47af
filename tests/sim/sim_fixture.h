// A fixture for tests that run slingward-sim as a child process: a temporary folder that is
// also the working folder (where the game's state file lands), a runner, and readers for what
// the program writes (text lines, dump lines as flat JSON objects, WAV headers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/audio/sound_files.h"
#include "tests/support/process.h"
#include "tests/support/test_server.h"

// One value of a dump line: a number, true/false, or an array of integers.
struct SimJsonValue {
  enum Type { kNumber, kBool, kIntArray } type = kNumber;
  double number = 0;
  bool boolean = false;
  std::vector<int64_t> ints;
};
using SimJsonObject = std::map<std::string, SimJsonValue>;

// A one-line JSON object whose values are numbers, booleans or arrays of integers; nullopt
// for anything else (also for a repeated key).
std::optional<SimJsonObject> ParseDumpLine(const std::string& line);

// The file's lines without their line ends; a last line without one counts too.
std::vector<std::string> ReadLines(const std::string& path);

// The fields of a plain 16-bit PCM WAV header and the bytes that follow it.
struct SimWavHeader {
  bool ok = false;  // "RIFF", "WAVE", a 16-byte "fmt " chunk, then "data"
  uint32_t riff_size = 0, format = 0, channels = 0, hertz = 0, byte_rate = 0, block_align = 0,
           bits = 0, data_size = 0;
  uint64_t bytes_after_header = 0;
};
SimWavHeader ReadWavHeader(const std::string& path);

class SimRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program with the arguments and extra environment ("NAME=value"); the test's own
  // environment carries ALSOFT_DRIVERS=null. Unless `env` says otherwise, the score service is
  // a port on 127.0.0.1 that refuses connections.
  ProcessResult Run(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) const;
  // A file in the temporary folder (not created).
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // Writes a script file and returns its path.
  std::string WriteScript(const std::string& name, const std::string& text) const {
    return dir_.Write(name, text);
  }

 private:
  TempDir dir_;
  std::string previous_folder_;
  RefusingPort no_score_service_;
};

// [SECTION] Scripted runs
// The loading screen is over and the main menu is up by this update.
constexpr int kMenuUp = 70;

// Script lines pressing `key` before update u and releasing it two updates later.
std::string Tap(int u, int key);
// Script lines tapping the keys one after another, six updates apart, from update u; u moves
// past them.
std::string Taps(int& u, const std::vector<int>& keys);
// A key that types a character, as the window reports it: the key and its character at u,
// the key's release two updates later; u moves 4 on.
std::string Typed(int& u, char c);
// A left click at window pixel (x, y) before update u, released two updates later.
std::string Click(int u, int x, int y);

class SimScriptTest : public SimRunTest {
 protected:
  // Runs the script for `updates` updates (with `extra` arguments and `env` entries, as Run
  // takes them) and returns the dump's objects; the run must end with status 0.
  std::vector<SimJsonObject> Play(const std::string& script, int updates,
                                  const std::string& wav = "",
                                  const std::vector<std::string>& extra = {},
                                  const std::vector<std::string>& env = {});
  // A number field, or -9999 when it is missing.
  static int Field(const SimJsonObject& o, const char* name);
  static std::vector<int64_t> Sounds(const SimJsonObject& o);
  // The first update from `from` whose `field` reads `value`, or -1.
  static int FirstWhere(const std::vector<SimJsonObject>& dump, const char* field, int value,
                        int from = 0);
};
