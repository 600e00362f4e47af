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
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "bench/scene.h"
#include "graphics/graphics.h"
#include "host/glfw_game.h"

namespace {

String ToString(const std::string& s) { return String::FromUtf8(s.c_str(), s.size()); }

struct Frame {
  gxtkGraphics* device;
  const std::vector<SceneRecord>* records;
  std::map<int, c_Image*> images;
  float scale;  // window pixels per virtual unit
};

void DrawFrame(void* state) {
  Frame& f = *static_cast<Frame*>(state);
  gxtkGraphics* device = f.device;
  device->BeginRender();
  kx_graphics_BeginRender();
  kx_graphics_Scale(f.scale, f.scale);
  c_GraphicsContext* context = kx_graphics_context;
  for (const SceneRecord& rec : *f.records) {
    device->SetAlpha(rec.a);
    device->SetColor(rec.r, rec.g, rec.b);
    if (rec.kind == 'R') {
      context->p_Validate();
      device->DrawRect(rec.x, rec.y, rec.w, rec.h);
    } else {
      kx_graphics_DrawImage2(f.images.at(rec.sheet), rec.x, rec.y, rec.rotation, rec.w, rec.h,
                             rec.frame);
    }
  }
  kx_graphics_EndRender();
  device->EndRender();
}

}  // namespace

int main(int argc, char** argv) {
  SceneRun run;
  Scene scene;
  if (!ParseSceneRun(argc, argv, &run) || !LoadScene(run.dir, &scene)) return 2;

  gc_init();
  glfwSetErrorCallback(onGlfwError);
  if (!glfwInit()) return 1;
  auto* host = new KXGlfwGame();
  host->SetDeviceWindow(run.width, run.height, 0);
  glfwSwapInterval(0);
  kx_graphics_Init();
  Frame frame{gc_new<gxtkGraphics>(),
              &scene.records,
              {},
              static_cast<float>(std::max(run.width, run.height)) / 800.0f};
  kx_graphics_SetGraphicsDevice(frame.device);

  for (const SceneSheet& sheet : scene.sheets) {
    // The frame count from the sheet's size; each frame is drawn about its centre.
    c_Image* whole = kx_graphics_LoadImage(ToString(sheet.path), 1, 0);
    if (!whole || sheet.frameWidth <= 0 || sheet.frameHeight <= 0) {
      std::fprintf(stderr, "render_scene: cannot load %s\n", sheet.path.c_str());
      return 1;
    }
    const int frames = (whole->m_width / sheet.frameWidth) * (whole->m_height / sheet.frameHeight);
    frame.images[sheet.id] = kx_graphics_LoadImage2(
        ToString(sheet.path), sheet.frameWidth, sheet.frameHeight, frames, c_Image::CentreHandle);
  }

  TimeFrames(run, "slingward", DrawFrame, &frame);
  std::fprintf(stderr, "%lld draw calls per frame\n",
               static_cast<long long>(frame.device->drawCallCount / (run.warmup + run.frames)));
  delete host;
  glfwTerminate();
  return 0;
}
