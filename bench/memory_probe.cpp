// Resident memory of the real game at its main menu, taken apart: what the process holds
// before any device, what the OpenGL context adds (the driver), what the module tables add,
// what the game's start adds (the mixer), and what the loading screen adds (the data files),
// set beside the bytes the game itself keeps for its data: each image's pixels when they are
// still kept beside the texture (a file's are given up once uploaded); the texture as uploaded
// (llvmpipe keeps textures in the process's own memory); the decoded sound effects; the music
// (the Ogg file's bytes and the stream's buffers, or a track decoded whole); and how much of
// the general grid is resident. Then a game of Normal is started from the menu with keys and
// played for five seconds (the music streaming), and the process is measured again.
//
//   memory_probe [UPDATES]      (default 300: the loading screen and some of the menu)
//
// Needs an X display for the OpenGL context (a hidden window); the mixer runs on OpenAL
// Soft's null backend. The state file goes to a temporary folder.
#include <AL/al.h>
#include <GL/gl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "graphics/graphics.h"
#include "host/glfw_game.h"
#include "host/headless_game.h"
#include "kova/kova.h"

namespace {

struct Resident {
  long rss_kb = 0, anon_kb = 0, file_kb = 0, peak_kb = 0;
};

// VmRSS (with its anonymous and file-backed parts) and VmHWM of this process.
Resident ReadResident() {
  Resident r;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return r;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) r.rss_kb = kb;
    if (std::sscanf(line, "RssAnon: %ld", &kb) == 1) r.anon_kb = kb;
    if (std::sscanf(line, "RssFile: %ld", &kb) == 1) r.file_kb = kb;
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) r.peak_kb = kb;
  }
  std::fclose(f);
  return r;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

Resident last;

void Stage(const char* name) {
  const Resident now = ReadResident();
  std::printf("%-34s VmRSS %7.1f MiB (+%6.1f)  anon %7.1f  file %7.1f\n", name, now.rss_kb / 1024.0,
              (now.rss_kb - last.rss_kb) / 1024.0, now.anon_kb / 1024.0, now.file_kb / 1024.0);
  last = now;
}

// Bytes of an OpenAL buffer's data, 0 for none.
long BufferBytes(const gxtkSample* sample) {
  if (!sample || sample->alBuffer == 0) return 0;
  ALint size = 0;
  alGetBufferi(sample->alBuffer, AL_SIZE, &size);
  return size;
}

// Bytes of [memory, memory + bytes) that are resident, counted by whole pages.
double ResidentOf(const void* memory, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(memory) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(memory) + bytes + page - 1) / page * page;
  std::vector<unsigned char> in_core((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in_core.data()) != 0) return -1;
  double resident = 0;
  for (const unsigned char c : in_core) resident += (c & 1) ? double(page) : 0;
  return resident;
}

}  // namespace

int main(int argc, char** argv) {
  const long updates = argc > 1 ? std::atol(argv[1]) : 300;
  setenv("ALSOFT_DRIVERS", "null", 0);
  char folder[] = "/tmp/memory_probe_XXXXXX";
  if (!mkdtemp(folder)) return 1;

  gc_init();
  last = ReadResident();
  Stage("program, before any device");

  auto* host = new KXHeadlessGame(800, 600);
  host->SetProgramFolder(KX_PROGRAM_DIR);
  host->SetWorkingFolder(folder);
  if (!host->OpenHiddenWindow()) {
    std::fprintf(stderr, "memory_probe: no OpenGL window could be opened (no X display?)\n");
    return 1;
  }
  Stage("OpenGL context (the driver)");

  kxInit();  // the program's own start: every module's globals, then the game object
  Stage("module globals and tables");
  kxMain();
  host->Start();
  Stage("game started, mixer open");

  // Each update that grows the process by a mebibyte or more is named, with the loading
  // screen's step it ran.
  for (long u = 0; u < updates; ++u) {
    const int step = kx_kova_KOVA_Loader;
    const long before = ReadResident().rss_kb;
    host->Step();
    // The hidden window is never swapped, so nothing else makes the driver run the frames it
    // has queued; without this its queue grows by about a quarter of a mebibyte per update.
    glFinish();
    const long grown = ReadResident().rss_kb - before;
    if (grown >= 1024) {
      std::printf("  update %3ld (loading step %2d): +%.1f MiB\n", u, step, grown / 1024.0);
    }
  }
  if (kx_kova_KOVA_Loader != 0) {
    std::fprintf(stderr, "memory_probe: still loading after %ld updates\n", updates);
    return 1;
  }
  Stage("data loaded, menu up");

  // The game's own bytes for its data. Images share a surface between their frames, so each
  // surface counts once.
  std::set<const gxtkSurface*> surfaces;
  double pixels = 0, textures = 0;
  for (c_Image* image : kx_kova_KOVA_Img) {
    const gxtkSurface* s = image ? image->m_surface.get() : nullptr;
    if (!s || !surfaces.insert(s).second) continue;
    if (s->data) pixels += double(s->width) * s->height * s->depth;
    if (s->seq >= 0) textures += double(s->width) * s->height * s->depth;
  }
  double effects = 0;
  int effect_count = 0;
  for (c_Sound* sound : kx_kova_KOVA_SFX) {
    const long bytes = sound ? BufferBytes(sound->m_sample.get()) : 0;
    effects += double(bytes);
    effect_count += bytes > 0;
  }
  // The music: a file decoded whole (and the one playing when that is another), or the Ogg
  // file's bytes kept to stream from and the stream's queue of buffers.
  double music = 0;
  if (gxtkAudio* mixer = kx_audio_device) {
    const gxtkSample* kept = mixer->lastMusic.get();
    const gxtkSample* playing = mixer->channels[gxtkAudio::kMusicChannel].sample.get();
    music = double(BufferBytes(kept)) + (playing != kept ? double(BufferBytes(playing)) : 0);
    if (mixer->musicFile) music += double(mixer->musicFile->size());
    for (const ALuint buffer : mixer->music.buffers) {
      ALint size = 0;
      if (buffer) alGetBufferi(buffer, AL_SIZE, &size);
      music += size;
    }
  }
  // The C heap: bytes in use, and bytes freed but kept by the allocator (decoding buffers
  // given back, the worker thread's arena).
  const struct mallinfo2 heap = mallinfo2();

  const size_t grid_bytes = size_t(kx_kova_grid.Length()) * sizeof(float);
  std::printf("images: %zu surfaces, pixels kept beside textures %.1f MiB, textures %.1f MiB\n",
              surfaces.size(), MiB(pixels), MiB(textures));
  std::printf("sound effects: %d decoded, %.1f MiB; music: %.1f MiB\n", effect_count, MiB(effects),
              MiB(music));
  std::printf("the game's largest table (the general grid): %.1f MiB, of it resident %.1f MiB\n",
              MiB(double(grid_bytes)), MiB(ResidentOf(kx_kova_grid.begin(), grid_bytes)));
  std::printf("C heap: %.1f MiB in use, %.1f MiB free but kept\n",
              MiB(double(heap.uordblks + heap.hblkhd)), MiB(double(heap.fordblks)));
  std::printf("peak VmHWM %.1f MiB\n", last.peak_kb / 1024.0);

  // A game: Start Game, then Normal (the difficulty list opens on it), each an Enter press,
  // then five seconds of play with the music streaming.
  constexpr int kEnter = 13;
  const int64_t at = host->Steps();
  for (const int64_t press : {at + 10, at + 20}) {
    host->Queue(press, KXScriptEvent{kScriptKeyDown, kEnter});
    host->Queue(press + 2, KXScriptEvent{kScriptKeyUp, kEnter});
  }
  for (int u = 0; u < 330; ++u) {
    host->Step();
    glFinish();
  }
  if (kx_kova_KOVA_GameMode != kModePlaying) {
    std::fprintf(stderr, "memory_probe: no game started from the menu\n");
    return 1;
  }
  Stage("a game under way (5 s)");
  std::printf("the general grid after the game's start cleared it: resident %.1f MiB\n",
              MiB(ResidentOf(kx_kova_grid.begin(), grid_bytes)));
  std::printf("peak VmHWM %.1f MiB\n", last.peak_kb / 1024.0);
  std::filesystem::remove_all(folder);
  return 0;
}
