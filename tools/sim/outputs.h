// What slingward-sim writes: the per-update JSON line of the game's state, the published draw
// list as text, a screenshot of the hidden window, and the WAV file of the mix. Each file is
// complete whenever the process ends, as the game may end it in the middle of any update.
// Depends on the framework's globals and the game's record layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The dump line of the update just run (or passed while suspended), without the line end:
// the JSON object --help documents. `sfx` lists the effect slots played during it.
void AppendDumpLine(std::string& out, int64_t update, bool suspended, const int* sfx,
                    int sfx_count);

// The published draw list (kx_kova_KOVA_Buffer, kx_kova_Bufferup entries), one entry a line in
// the --help format. False when the file cannot be written.
bool WriteDrawList(const std::string& path);

// The renderer device's window pixels, width x height, as an RGB PNG. False when the file
// cannot be written.
bool WriteScreenshot(const std::string& path, int width, int height);

// A 16-bit stereo WAV file whose header always matches the frames written so far.
class SimWav {
 public:
  SimWav() = default;
  SimWav(const SimWav&) = delete;
  SimWav& operator=(const SimWav&) = delete;
  ~SimWav();

  // Creates the file with an empty data chunk. False when it cannot be created.
  bool Open(const std::string& path, int hertz);
  // Appends interleaved left/right frames, then rewrites the header's sizes and flushes.
  // False when the file cannot be written.
  bool Append(const int16_t* samples, int frames);

 private:
  bool WriteHeader();

  FILE* file_ = nullptr;
  int hertz_ = 0;
  uint32_t frames_ = 0;
};
