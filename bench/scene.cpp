#include "bench/scene.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <stb/stb_image_write.h>
#include <time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

bool LoadScene(const std::string& dir, Scene* scene) {
  std::ifstream in(dir + "/scene.txt");
  if (!in) {
    std::fprintf(stderr, "cannot read %s/scene.txt\n", dir.c_str());
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "T") {
      SceneSheet sheet;
      std::string file;
      words >> sheet.id >> file >> sheet.frameWidth >> sheet.frameHeight;
      sheet.path = dir + "/" + file;
      scene->sheets.push_back(sheet);
    } else if (kind == "R" || kind == "S") {
      SceneRecord rec;
      rec.kind = kind[0];
      if (kind == "R") {
        words >> rec.x >> rec.y >> rec.w >> rec.h;
      } else {
        words >> rec.sheet >> rec.frame >> rec.x >> rec.y >> rec.rotation >> rec.w >> rec.h;
      }
      words >> rec.r >> rec.g >> rec.b >> rec.a;
      scene->records.push_back(rec);
    }
  }
  return true;
}

bool ParseSceneRun(int argc, char** argv, SceneRun* run) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FRAMES WIDTH HEIGHT SCENEDIR\n", argv[0]);
    return false;
  }
  run->frames = std::atoi(argv[1]);
  run->width = std::atoi(argv[2]);
  run->height = std::atoi(argv[3]);
  char dir[PATH_MAX];
  if (run->frames <= 0 || run->width <= 0 || run->height <= 0 || !realpath(argv[4], dir)) {
    std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
    return false;
  }
  run->dir = dir;
  if (const char* warmup = std::getenv("BENCH_WARMUP")) run->warmup = std::atoi(warmup);
  return true;
}

namespace {
double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

void TimeFrames(const SceneRun& run, const char* peer, void (*draw)(void*), void* state) {
  auto frame = [&] {
    draw(state);
    glfwSwapBuffers(glfwGetCurrentContext());
  };
  for (int i = 0; i < run.warmup; ++i) frame();
  glFinish();
  const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < run.frames; ++i) frame();
  glFinish();
  const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  std::printf("RESULT peer=%s w=%d h=%d frames=%d wall_s=%.6f cpu_s=%.6f\n", peer, run.width,
              run.height, run.frames, wall, cpu);
  // BENCH_SHOT=FILE.png saves one more frame, to see that every peer draws the same picture.
  if (const char* shot = std::getenv("BENCH_SHOT")) {
    draw(state);
    std::vector<unsigned char> pixels(static_cast<size_t>(run.width) * run.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, run.width, run.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's rows run bottom to top.
    stbi_write_png(shot, run.width, run.height, 4,
                   pixels.data() + static_cast<size_t>(run.height - 1) * run.width * 4,
                   -run.width * 4);
  }
}
