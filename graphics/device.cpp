// The renderer device and its surfaces on fixed-function OpenGL.
#include "graphics/device.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/data_files.h"
#include "host/game.h"
#include "host/glfw_game.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {

// The GL pixel format of a surface with `depth` bytes per pixel.
int FormatOfDepth(int depth) {
  switch (depth) {
    case 1:
      return GL_LUMINANCE;
    case 2:
      return GL_LUMINANCE_ALPHA;
    case 3:
      return GL_RGB;
    default:
      return GL_RGBA;
  }
}

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// Clears OpenGL's error flags, so that the next check sees only the next call's error. The
// count is bounded: a lost context reports an error forever.
void DrainGlErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Premultiplies decoded pixels in place: colour (or luminance) times alpha, truncating.
void Premultiply(unsigned char* data, int width, int height, int depth) {
  const size_t count = static_cast<size_t>(width) * height;
  if (depth == 2) {
    for (size_t i = 0; i < count; ++i) {
      unsigned char* p = data + i * 2;
      p[0] = static_cast<unsigned char>(p[0] * p[1] / 255);
    }
  } else if (depth == 4) {
    for (size_t i = 0; i < count; ++i) {
      unsigned char* p = data + i * 4;
      const int a = p[3];
      p[0] = static_cast<unsigned char>(p[0] * a / 255);
      p[1] = static_cast<unsigned char>(p[1] * a / 255);
      p[2] = static_cast<unsigned char>(p[2] * a / 255);
    }
  }
}

// Premultiplies one 0xAARRGGBB pixel into R, G, B, A bytes.
void PremultiplyArgb(uint32_t p, unsigned char* out) {
  const uint32_t a = p >> 24;
  out[0] = static_cast<unsigned char>(((p >> 16) & 0xff) * a / 255);
  out[1] = static_cast<unsigned char>(((p >> 8) & 0xff) * a / 255);
  out[2] = static_cast<unsigned char>((p & 0xff) * a / 255);
  out[3] = static_cast<unsigned char>(a);
}

// A rectangle clipped to [0, limitW) x [0, limitH); the offsets say how far its origin moved.
struct Clip {
  int x, y, w, h, dx, dy;
  bool empty() const { return w <= 0 || h <= 0; }
};

Clip ClipRect(int x, int y, int w, int h, int limitW, int limitH) {
  Clip c{x, y, w, h, 0, 0};
  if (c.x < 0) {
    c.dx = -c.x;
    c.w += c.x;
    c.x = 0;
  }
  if (c.y < 0) {
    c.dy = -c.y;
    c.h += c.y;
    c.y = 0;
  }
  c.w = std::min(c.w, limitW - c.x);
  c.h = std::min(c.h, limitH - c.y);
  return c;
}

// The element offset + row * pitch + col of `pixels`, computed in 64 bits; -1 when the array
// has no such element.
int64_t PixelIndex(const Array<int>& pixels, int offset, int pitch, int row, int col) {
  const int64_t i = int64_t{offset} + int64_t{row} * pitch + col;
  return i >= 0 && i < pixels.Length() ? i : -1;
}

}  // namespace

// [SECTION] Surfaces

gxtkSurface::~gxtkSurface() { Discard(); }

bool gxtkSurface::TextureAlive() const {
  return seq != -1 && glfwGraphicsSeq > 0 && seq >= glfwGraphicsSharedSince &&
         seq <= glfwGraphicsSeq;
}

int gxtkSurface::Discard() {
  // A texture made under a context whose objects the current one does not share went away
  // with it; its name may now belong to another surface's texture.
  if (TextureAlive()) glDeleteTextures(1, &texture);
  seq = -1;
  free(data);
  data = nullptr;
  path = String();  // discarded for good: its file is not decoded again
  return 0;
}

void gxtkSurface::SetData(unsigned char* pixels, int w, int h, int d) {
  // Pixels replaced: the old texture goes too, and the next Bind makes one from these. They
  // are not known to be a file's until the loader says so.
  if (pixels != data) Discard();
  path = String();
  data = pixels;
  width = w;
  height = h;
  depth = d;
  format = FormatOfDepth(d);
  Premultiply(data, w, h, d);
}

bool gxtkSurface::PixelsAgain() {
  const size_t bytes = static_cast<size_t>(width) * height * depth;
  if (TextureAlive() && uscale > 0 && vscale > 0) {
    // The texture may be a power of two larger than the image (Bind); its top-left corner is
    // the image.
    const int texWidth = static_cast<int>(std::lround(1.0f / uscale));
    const int texHeight = static_cast<int>(std::lround(1.0f / vscale));
    auto* texels =
        static_cast<unsigned char*>(malloc(static_cast<size_t>(texWidth) * texHeight * depth));
    data = static_cast<unsigned char*>(malloc(bytes));
    if (texels && data) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels);
      for (int y = 0; y < height; ++y) {
        std::memcpy(data + static_cast<size_t>(y) * width * depth,
                    texels + static_cast<size_t>(y) * texWidth * depth,
                    static_cast<size_t>(width) * depth);
      }
      free(texels);
      gc_ext_malloced(static_cast<int64_t>(bytes));
      return true;
    }
    free(texels);
    free(data);
    data = nullptr;
    return false;
  }
  KXGame* host = KXGame::_game;
  int w = 0, h = 0, d = 0;
  unsigned char* pixels = host && path.Length() ? host->LoadImageData(path, &w, &h, &d) : nullptr;
  if (!pixels) return false;
  if (w != width || h != height || d != depth) {
    // Its frames were cut from the image as it was; another image cannot stand in for it.
    KXReportFileProblem(path, "changed since it was loaded; its picture is lost");
    free(pixels);
    return false;
  }
  Premultiply(pixels, w, h, d);
  data = pixels;
  return true;
}

void gxtkSurface::ReleaseFilePixels() {
  if (!data || path.Length() == 0) return;
  free(data);
  data = nullptr;
}

void gxtkSurface::SetSubData(int x, int y, int w, int h, const Array<int>& pixels, int offset,
                             int pitch) {
  if (format != GL_RGBA || width <= 0 || height <= 0) return;
  const Clip c = ClipRect(x, y, w, h, width, height);
  if (c.empty()) return;
  // A file's pixels that were given up come back first, and are the program's own from now
  // on: changed in memory, they are kept.
  if (!data && path.Length()) PixelsAgain();
  path = String();
  if (!data) {
    // Cleared, so the part never written shows as transparent rather than stale memory.
    data = static_cast<unsigned char*>(calloc(static_cast<size_t>(width) * height, 4));
    if (!data) return;
    gc_ext_malloced(int64_t{width} * height * 4);
  }
  for (int i = 0; i < c.h; ++i) {
    const int row = c.dy + i;
    unsigned char* out = data + (static_cast<size_t>(c.y + i) * width + c.x) * 4;
    for (int j = 0; j < c.w; ++j, out += 4) {
      const int64_t k = PixelIndex(pixels, offset, pitch, row, c.dx + j);
      if (k >= 0) PremultiplyArgb(static_cast<uint32_t>(pixels.begin()[k]), out);
    }
  }
  if (!TextureAlive()) return;  // Bind uploads everything later
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (c.w == width) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE,
                    data + static_cast<size_t>(c.y) * width * 4);
  } else {
    for (int i = 0; i < c.h; ++i) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y + i, c.w, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      data + (static_cast<size_t>(c.y + i) * width + c.x) * 4);
    }
  }
}

void gxtkSurface::Bind() {
  if (glfwGraphicsSeq == 0) return;  // no context yet
  if (TextureAlive()) {
    seq = glfwGraphicsSeq;  // made under an older context whose objects this one shares
    glBindTexture(GL_TEXTURE_2D, texture);
    return;
  }
  // A file's pixels that were given up with an older context's texture are decoded again.
  if (!data && path.Length()) PixelsAgain();
  seq = glfwGraphicsSeq;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  DrainGlErrors();
  int texWidth = width, texHeight = height;
  glTexImage2D(GL_TEXTURE_2D, 0, format, texWidth, texHeight, 0, format, GL_UNSIGNED_BYTE, nullptr);
  if (glGetError() != GL_NO_ERROR) {
    // Drivers without non-power-of-two textures: the image fills the top-left corner.
    texWidth = NextPowerOfTwo(width);
    texHeight = NextPowerOfTwo(height);
    glTexImage2D(GL_TEXTURE_2D, 0, format, texWidth, texHeight, 0, format, GL_UNSIGNED_BYTE,
                 nullptr);
  }
  uscale = 1.0f / static_cast<float>(texWidth);
  vscale = 1.0f / static_cast<float>(texHeight);
  if (data) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
  }
  ReleaseFilePixels();
}

// [SECTION] Device: construction, frames, surfaces

gxtkGraphics::gxtkGraphics() {
  ReadWindowSize();
  // Images wider or taller than the largest texture are refused when they are decoded.
  if (glfwGraphicsSeq > 0 && glfwGetCurrentContext()) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    KXSetImageSideLimit(largest);
  }
  for (int q = 0; q < kMaxQuads; ++q) {
    uint16_t* i = quadIndices + q * 6;
    const uint16_t base = static_cast<uint16_t>(q * 4);
    i[0] = base;
    i[1] = static_cast<uint16_t>(base + 1);
    i[2] = static_cast<uint16_t>(base + 2);
    i[3] = base;
    i[4] = static_cast<uint16_t>(base + 2);
    i[5] = static_cast<uint16_t>(base + 3);
  }
}

void gxtkGraphics::mark() {
  // The batch's surface must outlive the batch, which is empty between frames anyway.
  gc_mark_q(primSurf);
}

void gxtkGraphics::ReadWindowSize() {
  if (KXGame* host = KXGame::_game) {
    width = host->GetDeviceWidth();
    height = host->GetDeviceHeight();
  }
}

int gxtkGraphics::BeginRender() {
  ReadWindowSize();
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(gxtkVertex), &vertices[0].x);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(gxtkVertex), &vertices[0].u);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(gxtkVertex), &vertices[0].color);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  primCount = 0;
  return 1;
}

void gxtkGraphics::EndRender() {
  if (primCount) Flush();
}

gxtkSurface* gxtkGraphics::LoadSurface(String path) {
  gxtkSurface* surface = gc_new<gxtkSurface>();
  if (!LoadSurface__UNSAFE__(surface, path)) return nullptr;
  surface->Bind();
  return surface;
}

gxtkSurface* gxtkGraphics::NewRgbaSurface(int w, int h) {
  gxtkSurface* surface = gc_new<gxtkSurface>();
  surface->width = w;
  surface->height = h;
  surface->depth = 4;
  surface->format = GL_RGBA;
  return surface;
}

gxtkSurface* gxtkGraphics::CreateSurface(int w, int h) {
  gxtkSurface* surface = NewRgbaSurface(w, h);
  surface->Bind();
  return surface;
}

bool gxtkGraphics::LoadSurface__UNSAFE__(gxtkSurface* surface, String path) {
  KXGame* host = KXGame::_game;
  if (!host) return false;
  int w = 0, h = 0, depth = 0;
  unsigned char* pixels = host->LoadImageData(path, &w, &h, &depth);
  if (!pixels) return false;
  surface->SetData(pixels, w, h, depth);
  surface->path = path;  // from now on the pixels can be had again from the file
  return true;
}

// [SECTION] Device: state

int gxtkGraphics::Cls(float cr, float cg, float cb) {
  primCount = 0;
  glClearColor(cr / 255.0f, cg / 255.0f, cb / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return 0;
}

namespace {
// One colour byte: trunc(value), kept to 0..255 so that a value out of range cannot wrap
// around into a different colour.
uint32_t ColorByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint32_t>(value);
}

}  // namespace

// Bytes R, G, B, A in memory order, premultiplied.
void gxtkGraphics::PackColor() {
  const float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  color = ColorByte(a * 255.0f) << 24 | ColorByte(b * a) << 16 | ColorByte(g * a) << 8 |
          ColorByte(r * a);
  colorStale = false;
}

int gxtkGraphics::SetAlpha(float a) {
  alpha = a;
  colorStale = true;
  return 0;
}

int gxtkGraphics::SetColor(float cr, float cg, float cb) {
  r = cr;
  g = cg;
  b = cb;
  colorStale = true;
  return 0;
}

int gxtkGraphics::SetBlend(int mode) {
  if (primCount) Flush();
  glBlendFunc(GL_ONE, mode == kBlendAdditive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  return 0;
}

int gxtkGraphics::SetScissor(int x, int y, int w, int h) {
  if (primCount) Flush();
  if (x == 0 && y == 0 && w == Width() && h == Height()) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, Height() - y - h, w, h);
  }
  return 0;
}

int gxtkGraphics::SetMatrix(float mix, float miy, float mjx, float mjy, float mtx, float mty) {
  ix = mix;
  iy = miy;
  jx = mjx;
  jy = mjy;
  tx = mtx;
  ty = mty;
  tformed = !(ix == 1 && iy == 0 && jx == 0 && jy == 1 && tx == 0 && ty == 0);
  return 0;
}

// [SECTION] Device: primitives

int gxtkGraphics::DrawPoint(float x, float y) {
  gxtkVertex* v = Begin(kPrimPoints, 1, nullptr);
  Put(v, x, y);
  v->x += 0.5f;
  v->y += 0.5f;
  return 0;
}

int gxtkGraphics::DrawLine(float x1, float y1, float x2, float y2) {
  gxtkVertex* v = Begin(kPrimLines, 2, nullptr);
  Put(v, x1, y1);
  Put(v + 1, x2, y2);
  for (int i = 0; i < 2; ++i) {
    v[i].x += 0.5f;
    v[i].y += 0.5f;
  }
  return 0;
}

int gxtkGraphics::DrawRect(float x, float y, float w, float h) {
  gxtkVertex* v = Begin(kPrimQuads, 4, nullptr);
  Put(v, x, y);
  Put(v + 1, x + w, y);
  Put(v + 2, x + w, y + h);
  Put(v + 3, x, y + h);
  return 0;
}

int gxtkGraphics::DrawOval(float x, float y, float w, float h) {
  const float xr = w / 2.0f, yr = h / 2.0f;
  const float cx = x + xr, cy = y + yr;
  // As many segments as the oval is wide and high on screen, in steps of four.
  float onScreen;
  if (tformed) {
    onScreen = std::sqrt((xr * ix) * (xr * ix) + (xr * iy) * (xr * iy)) +
               std::sqrt((yr * jx) * (yr * jx) + (yr * jy) * (yr * jy));
  } else {
    onScreen = std::fabs(xr) + std::fabs(yr);
  }
  int n;
  if (!(onScreen >= 12.0f)) {  // also a NaN size
    n = 12;
  } else if (onScreen > 1024.0f) {
    n = kMaxVertices;
  } else {
    n = static_cast<int>(onScreen) & ~3;
  }
  gxtkVertex* v = Begin(n, n, nullptr);
  for (int i = 0; i < n; ++i) {
    const float theta = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
    Put(v + i, cx + xr * std::cos(theta), cy - yr * std::sin(theta));
  }
  return 0;
}

int gxtkGraphics::DrawPoly(Array<float> verts) {
  const int n = verts.Length() / 2;
  if (n < 1 || n > kMaxVertices) return 0;
  gxtkVertex* v = Begin(n, n, nullptr);
  const float* p = verts.begin();
  for (int i = 0; i < n; ++i) Put(v + i, p[i * 2], p[i * 2 + 1]);
  return 0;
}

int gxtkGraphics::DrawPoly2(Array<float> verts, gxtkSurface* surface, int srcx, int srcy) {
  const int n = verts.Length() / 4;
  if (n < 1 || n > kMaxVertices || !surface) return 0;
  gxtkVertex* v = Begin(n, n, surface);
  const float* p = verts.begin();
  for (int i = 0; i < n; ++i) {
    const float* q = p + i * 4;
    PutTextured(v + i, q[0], q[1], (srcx + q[2]) * surface->uscale,
                (srcy + q[3]) * surface->vscale);
  }
  return 0;
}

int gxtkGraphics::DrawSurface(gxtkSurface* surface, float x, float y) {
  if (!surface) return 0;
  const float w = static_cast<float>(surface->Width());
  const float h = static_cast<float>(surface->Height());
  const float u = w * surface->uscale, tv = h * surface->vscale;
  gxtkVertex* v = Begin(kPrimQuads, 4, surface);
  PutTextured(v, x, y, 0, 0);
  PutTextured(v + 1, x + w, y, u, 0);
  PutTextured(v + 2, x + w, y + h, u, tv);
  PutTextured(v + 3, x, y + h, 0, tv);
  return 0;
}

int gxtkGraphics::DrawSurface2(gxtkSurface* surface, float x, float y, int srcx, int srcy, int srcw,
                               int srch) {
  if (!surface) return 0;
  const float w = static_cast<float>(srcw), h = static_cast<float>(srch);
  const float u0 = static_cast<float>(srcx) * surface->uscale;
  const float v0 = static_cast<float>(srcy) * surface->vscale;
  const float u1 = static_cast<float>(srcx + srcw) * surface->uscale;
  const float v1 = static_cast<float>(srcy + srch) * surface->vscale;
  gxtkVertex* v = Begin(kPrimQuads, 4, surface);
  PutTextured(v, x, y, u0, v0);
  PutTextured(v + 1, x + w, y, u1, v0);
  PutTextured(v + 2, x + w, y + h, u1, v1);
  PutTextured(v + 3, x, y + h, u0, v1);
  return 0;
}

void gxtkGraphics::Flush() {
  ++flushCount;
  if (primSurf) {
    glEnable(GL_TEXTURE_2D);
    primSurf->Bind();
  }
  switch (primType) {
    case kPrimPoints:
      glDrawArrays(GL_POINTS, 0, primCount);
      ++drawCallCount;
      break;
    case kPrimLines:
      glDrawArrays(GL_LINES, 0, primCount);
      ++drawCallCount;
      break;
    case kPrimTriangles:
      glDrawArrays(GL_TRIANGLES, 0, primCount);
      ++drawCallCount;
      break;
    case kPrimQuads:
      glDrawElements(GL_TRIANGLES, primCount / 4 * 6, GL_UNSIGNED_SHORT, quadIndices);
      ++drawCallCount;
      break;
    default:
      for (int first = 0; first < primCount; first += primType) {
        glDrawArrays(GL_TRIANGLE_FAN, first, primType);
        ++drawCallCount;
      }
      break;
  }
  if (primSurf) glDisable(GL_TEXTURE_2D);
  primCount = 0;
}

// [SECTION] Device: pixels

int gxtkGraphics::ReadPixels(Array<int> pixels, int x, int y, int w, int h, int offset, int pitch) {
  if (primCount) Flush();
  const Clip c = ClipRect(x, y, w, h, Width(), Height());
  if (c.empty()) return 0;
  auto* buffer = static_cast<uint32_t*>(malloc(static_cast<size_t>(c.w) * c.h * 4));
  if (!buffer) return 0;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(c.x, Height() - c.y - c.h, c.w, c.h, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
  // OpenGL's rows run bottom to top; the array's run top to bottom.
  for (int i = 0; i < c.h; ++i) {
    const uint32_t* in = buffer + static_cast<size_t>(c.h - 1 - i) * c.w;
    const int row = c.dy + i;
    for (int j = 0; j < c.w; ++j) {
      const int64_t k = PixelIndex(pixels, offset, pitch, row, c.dx + j);
      if (k >= 0) pixels.begin()[k] = static_cast<int>(in[j]);
    }
  }
  free(buffer);
  return 0;
}

int gxtkGraphics::WritePixels2(gxtkSurface* surface, Array<int> pixels, int x, int y, int w, int h,
                               int offset, int pitch) {
  if (surface) surface->SetSubData(x, y, w, h, pixels, offset, pitch);
  return 0;
}
