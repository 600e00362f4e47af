// The recorded frame-of-play scene that the renderer benchmarks draw: its image sheets and
// its draw records, read from scene.txt (see render_scene.cpp for the format).
#pragma once

#include <string>
#include <vector>

struct SceneSheet {
  int id = 0;
  std::string path;  // the image file, beside scene.txt
  int frameWidth = 0, frameHeight = 0;
};

struct SceneRecord {
  char kind = 'R';  // 'R' rectangle, 'S' sprite
  int sheet = 0, frame = 0;
  float x = 0, y = 0;  // rectangle: top-left; sprite: the frame's centre (800 x 600 units)
  float w = 0, h = 0;  // rectangle: size; sprite: scale
  float rotation = 0;  // degrees, counter-clockwise on screen
  float r = 0, g = 0, b = 0, a = 0;  // colour 0..255, alpha 0..1
};

struct Scene {
  std::vector<SceneSheet> sheets;
  std::vector<SceneRecord> records;
};

// Reads DIR/scene.txt; false (with a message on stderr) when it cannot be read.
bool LoadScene(const std::string& dir, Scene* scene);

// The command line shared by the scene programs: FRAMES WIDTH HEIGHT SCENEDIR, and the
// warm-up count from BENCH_WARMUP (100 by default).
struct SceneRun {
  int frames = 0, width = 0, height = 0, warmup = 100;
  std::string dir;  // absolute
};
bool ParseSceneRun(int argc, char** argv, SceneRun* run);

// Runs `draw` and swaps buffers for the warm-up frames, then times FRAMES more and prints the
// RESULT line;
// with BENCH_SHOT=FILE.png set, the last frame is saved there.
void TimeFrames(const SceneRun& run, const char* peer, void (*draw)(void*), void* state);
