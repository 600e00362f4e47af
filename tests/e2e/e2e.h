// Plays the real program the way a person does: its window on the test run's X server, keys
// and clicks through the X server (xdotool), frames read back from the window, its sound
// captured by OpenAL Soft into a wave file, its state file in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/x11_window.h"

// A point or a rectangle in the game's virtual units: 800 on the long side of the window.
struct Area {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One frame of the window, read in virtual units.
class Shot {
 public:
  Shot() = default;
  explicit Shot(X11Image image);

  bool empty() const { return image_.rgb.empty(); }
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  Rgb At(double x, double y) const;
  // The share (0..1) of the area's pixels within `tolerance` of `colour` on every channel.
  double Share(const Area& area, Rgb colour, int tolerance = 12) const;
  // The middle of the area's pixels within `tolerance` of `colour`; false when there are none.
  bool Centre(const Area& area, Rgb colour, int tolerance, double* x, double* y) const;
  // The share of the area's pixels that differ from `other` by more than 48 on some channel.
  double Changed(const Shot& other, const Area& area) const;
  // The share of the area's pixels that are near white (every channel above 200).
  double Whiteish(const Area& area) const { return Share(area, {228, 228, 228}, 27); }
  void Save(const std::string& path) const;

 private:
  // The area in pixels, clipped to the frame: x0, y0, x1, y1.
  std::array<int, 4> Pixels(const Area& area) const;
  X11Image image_;
  double scale_ = 1;  // pixels per virtual unit
};

// Runs xdotool on the test display; false when it failed.
bool Xdo(const std::vector<std::string>& args);

// The program under test, started in `folder` (where it keeps its state file) with its sound
// going to `wav`.
class Game {
 public:
  Game(const std::string& folder, const std::string& wav, const std::vector<std::string>& env);

  bool has_window() const { return window_.id != 0; }
  unsigned long window() const { return window_.id; }
  ChildProcess& process() { return *process_; }
  Shot Grab() const { return Shot(GrabWindow(window_.id)); }

  // Each key pressed and released in turn, 150 ms apart (xdotool key names: Up, Return, F11).
  void Keys(const std::vector<std::string>& keys, int delay_ms = 150);
  void KeyDown(const std::string& key) { Xdo({"keydown", key}); }
  void KeyUp(const std::string& key) { Xdo({"keyup", key}); }
  // Typed as characters.
  void Type(const std::string& text);
  // Waits up to `seconds` for a frame that satisfies `ready`; the last frame read either way.
  Shot WaitFor(const std::function<bool(const Shot&)>& ready, double seconds);
  // Waits up to `seconds` for the program's window to have this size, and follows it: a
  // change of display mode replaces the window.
  bool WaitForWindowOfSize(int width, int height, double seconds);
  // Waits for the end of the program.
  ProcessResult Wait(double seconds = 30) { return process_->Wait(seconds); }

 private:
  std::unique_ptr<ChildProcess> process_;
  X11WindowInfo window_;
};

// The wave file OpenAL Soft wrote: the loudness (root mean square of the 16-bit samples, over
// all channels) of each tenth of a second. Empty when the file is missing or not a wave file.
std::vector<double> LoudnessPerTenth(const std::string& wav);

// Where a test keeps its screenshots: the test's own folder of artefacts, made when needed.
std::string ArtefactsFolder();
