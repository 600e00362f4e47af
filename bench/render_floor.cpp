// The floor for render_scene: the same scene drawn by the least code that can draw it on
// OpenGL 1.x — one 1024-vertex batch of premultiplied quads written straight from the
// records, flushed when the texture changes or the batch is full. Running both on the same
// machine shows what the renderer device and the drawing module cost above plain GL.
//
//   render_floor FRAMES WIDTH HEIGHT SCENEDIR   (prints RESULT peer=floor ...)
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "bench/scene.h"

namespace {

struct Vertex {
  float x, y, u, v;
  uint32_t color;
};

struct Texture {
  GLuint name = 0;
  int width = 0, height = 0, frameWidth = 0, frameHeight = 0, columns = 1;
};

struct Floor {
  const std::vector<SceneRecord>* records = nullptr;
  std::map<int, Texture> textures;
  float scale = 1;
  int width = 0, height = 0;
  Vertex batch[1024];
  GLushort indices[1536];
  int count = 0;
  GLuint bound = 0;  // texture of the batch, 0 for none
};

void Flush(Floor& f) {
  if (!f.count) return;
  if (f.bound) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, f.bound);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glDrawElements(GL_TRIANGLES, f.count / 4 * 6, GL_UNSIGNED_SHORT, f.indices);
  f.count = 0;
}

Vertex* Quad(Floor& f, GLuint texture) {
  if (texture != f.bound || f.count + 4 > 1024) {
    Flush(f);
    f.bound = texture;
  }
  Vertex* v = f.batch + f.count;
  f.count += 4;
  return v;
}

uint32_t Premultiplied(const SceneRecord& rec) {
  const float a = rec.a;
  return static_cast<uint32_t>(a * 255) << 24 | static_cast<uint32_t>(rec.b * a) << 16 |
         static_cast<uint32_t>(rec.g * a) << 8 | static_cast<uint32_t>(rec.r * a);
}

void DrawFrame(void* state) {
  Floor& f = *static_cast<Floor*>(state);
  glViewport(0, 0, f.width, f.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, f.width, f.height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float s = f.scale;
  for (const SceneRecord& rec : *f.records) {
    const uint32_t color = Premultiplied(rec);
    if (rec.kind == 'R') {
      Vertex* v = Quad(f, 0);
      const float x0 = rec.x * s, y0 = rec.y * s, x1 = (rec.x + rec.w) * s,
                  y1 = (rec.y + rec.h) * s;
      v[0] = {x0, y0, 0, 0, color};
      v[1] = {x1, y0, 0, 0, color};
      v[2] = {x1, y1, 0, 0, color};
      v[3] = {x0, y1, 0, 0, color};
      continue;
    }
    const Texture& t = f.textures.at(rec.sheet);
    const float radians = rec.rotation * 0.017453292f;
    const float c = std::cos(radians), sn = std::sin(radians);
    // Frame axes on screen: x turns counter-clockwise (up for 90 degrees).
    const float ax = c * rec.w * s, ay = -sn * rec.w * s, bx = sn * rec.h * s, by = c * rec.h * s;
    const float hw = t.frameWidth * 0.5f, hh = t.frameHeight * 0.5f;
    const float cx = rec.x * s, cy = rec.y * s;
    const int fx = rec.frame % t.columns * t.frameWidth, fy = rec.frame / t.columns * t.frameHeight;
    const float u0 = static_cast<float>(fx) / t.width, v0 = static_cast<float>(fy) / t.height;
    const float u1 = static_cast<float>(fx + t.frameWidth) / t.width,
                v1 = static_cast<float>(fy + t.frameHeight) / t.height;
    Vertex* v = Quad(f, t.name);
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) {
      const float px = corners[i][0], py = corners[i][1];
      v[i] = {cx + px * ax + py * bx, cy + px * ay + py * by, uv[i][0], uv[i][1], color};
    }
  }
  Flush(f);
}

}  // namespace

int main(int argc, char** argv) {
  SceneRun run;
  Scene scene;
  if (!ParseSceneRun(argc, argv, &run) || !LoadScene(run.dir, &scene)) return 2;
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(run.width, run.height, "floor", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);

  static Floor f;
  f.records = &scene.records;
  f.width = run.width;
  f.height = run.height;
  f.scale = static_cast<float>(std::max(run.width, run.height)) / 800.0f;
  for (int q = 0; q < 256; ++q) {
    const GLushort b = static_cast<GLushort>(q * 4);
    const GLushort quad[6] = {b, static_cast<GLushort>(b + 1), static_cast<GLushort>(b + 2),
                              b, static_cast<GLushort>(b + 2), static_cast<GLushort>(b + 3)};
    std::copy(quad, quad + 6, f.indices + q * 6);
  }
  for (const SceneSheet& sheet : scene.sheets) {
    Texture t;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> rgba;
    if (png_image_begin_read_from_file(&image, sheet.path.c_str())) {
      image.format = PNG_FORMAT_RGBA;
      rgba.resize(PNG_IMAGE_SIZE(image));
      if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) rgba.clear();
    }
    png_image_free(&image);
    if (rgba.empty()) return 1;
    t.width = static_cast<int>(image.width);
    t.height = static_cast<int>(image.height);
    unsigned char* pixels = rgba.data();
    for (int i = 0; i < t.width * t.height; ++i) {
      unsigned char* p = pixels + i * 4;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(p[c] * p[3] / 255);
    }
    t.frameWidth = sheet.frameWidth;
    t.frameHeight = sheet.frameHeight;
    t.columns = std::max(1, t.width / sheet.frameWidth);
    glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
    f.textures[sheet.id] = t;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &f.batch[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &f.batch[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &f.batch[0].color);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  TimeFrames(run, "floor", DrawFrame, &f);
  glfwTerminate();
  return 0;
}
