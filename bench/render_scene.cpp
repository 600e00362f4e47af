// Draws a recorded frame of play through the renderer device and the drawing module, the way
// the framework replays its draw list, so its cost can be set beside other engines drawing
// the same picture.
//
//   render_scene FRAMES WIDTH HEIGHT SCENEDIR
//
// SCENEDIR holds scene.txt (sheets "T id file frameW frameH", rectangles "R x y w h r g b a",
// sprites "S sheet frame x y rot sx sy r g b a", in 800 x 600 virtual units) and the sheets.
// After BENCH_WARMUP (default 100) untimed frames it draws FRAMES timed frames without
// sleeping and prints one line:
//   RESULT peer=slingward w=W h=H frames=N wall_s=... cpu_s=...
// cpu_s is the process's CPU time over the timed frames, the GL driver's threads included.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "host/glfw_game.h"

namespace {

struct Record {
  char kind;  // 'R' rectangle, 'S' sprite
  int sheet = 0, frame = 0;
  float x = 0, y = 0, w = 0, h = 0;  // rectangle; for sprites w, h are the scale
  float rotation = 0;
  float r = 0, g = 0, b = 0, a = 0;
};

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

String ToString(const std::string& s) { return String::FromUtf8(s.c_str(), s.size()); }

bool LoadScene(const std::string& dir, std::map<int, c_Image*>* sheets,
               std::vector<Record>* records) {
  std::ifstream in(dir + "/scene.txt");
  if (!in) {
    std::fprintf(stderr, "render_scene: cannot read %s/scene.txt\n", dir.c_str());
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    Record rec{kind[0]};
    if (kind == "T") {
      int id = 0, fw = 0, fh = 0;
      std::string file;
      words >> id >> file >> fw >> fh;
      // Count the frames from the sheet's size, then cut it with the handle at each centre.
      c_Image* whole = kx_graphics_LoadImage(ToString(dir + "/" + file), 1, 0);
      if (!whole || fw <= 0 || fh <= 0) {
        std::fprintf(stderr, "render_scene: cannot load sheet %s\n", file.c_str());
        return false;
      }
      const int frames = (whole->m_width / fw) * (whole->m_height / fh);
      (*sheets)[id] =
          kx_graphics_LoadImage2(ToString(dir + "/" + file), fw, fh, frames, c_Image::CentreHandle);
    } else if (kind == "R") {
      words >> rec.x >> rec.y >> rec.w >> rec.h >> rec.r >> rec.g >> rec.b >> rec.a;
      records->push_back(rec);
    } else if (kind == "S") {
      words >> rec.sheet >> rec.frame >> rec.x >> rec.y >> rec.rotation >> rec.w >> rec.h >>
          rec.r >> rec.g >> rec.b >> rec.a;
      records->push_back(rec);
    }
  }
  return true;
}

void DrawFrame(gxtkGraphics* device, const std::vector<Record>& records,
               const std::map<int, c_Image*>& sheets, float scale) {
  device->BeginRender();
  kx_graphics_BeginRender();
  kx_graphics_Scale(scale, scale);
  c_GraphicsContext* context = kx_graphics_context;
  for (const Record& rec : records) {
    device->SetAlpha(rec.a);
    device->SetColor(rec.r, rec.g, rec.b);
    if (rec.kind == 'R') {
      context->p_Validate();
      device->DrawRect(rec.x, rec.y, rec.w, rec.h);
    } else {
      kx_graphics_DrawImage2(sheets.at(rec.sheet), rec.x, rec.y, rec.rotation, rec.w, rec.h,
                             rec.frame);
    }
  }
  kx_graphics_EndRender();
  device->EndRender();
  glfwSwapBuffers(glfwGetCurrentContext());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FRAMES WIDTH HEIGHT SCENEDIR\n", argv[0]);
    return 2;
  }
  const int frames = std::atoi(argv[1]);
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  char dir[PATH_MAX];
  if (frames <= 0 || width <= 0 || height <= 0 || !realpath(argv[4], dir)) {
    std::fprintf(stderr, "render_scene: bad arguments\n");
    return 2;
  }
  const char* warmupText = std::getenv("BENCH_WARMUP");
  const int warmup = warmupText ? std::atoi(warmupText) : 100;

  gc_init();
  glfwSetErrorCallback(onGlfwError);
  if (!glfwInit()) return 1;
  auto* host = new KXGlfwGame();
  host->SetDeviceWindow(width, height, 0);
  glfwSwapInterval(0);
  kx_graphics_Init();
  gxtkGraphics* device = gc_new<gxtkGraphics>();
  kx_graphics_SetGraphicsDevice(device);

  std::map<int, c_Image*> sheets;
  std::vector<Record> records;
  if (!LoadScene(dir, &sheets, &records)) return 1;
  const float scale = static_cast<float>(std::max(width, height)) / 800.0f;

  for (int i = 0; i < warmup; ++i) DrawFrame(device, records, sheets, scale);
  glFinish();
  const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < frames; ++i) DrawFrame(device, records, sheets, scale);
  glFinish();
  const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  std::printf("RESULT peer=slingward w=%d h=%d frames=%d wall_s=%.6f cpu_s=%.6f\n", width, height,
              frames, wall, cpu);
  std::fprintf(stderr, "%lld draw calls per frame\n",
               static_cast<long long>(device->drawCallCount / (warmup + frames)));
  delete host;
  glfwTerminate();
  return 0;
}
