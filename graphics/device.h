// The renderer device: the only code that talks to OpenGL. Every 2D primitive is written into
// one CPU-side vertex batch, already transformed and coloured, and the batch goes to OpenGL 1.x
// client arrays in one draw call when it has to change kind or texture, is full, or the frame
// ends. Textures hold premultiplied-alpha pixels; both blend modes are the premultiplied ones.
// Depends on the runtime's objects and the host (window size, image decoding, context count).
#pragma once

#include <cstdint>

#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

// One vertex as OpenGL reads it from the client arrays (stride 20 bytes).
struct gxtkVertex {
  float x, y;      // window pixels, already transformed
  float u, v;      // texture coordinates, 0..1 of the texture; left alone by untextured kinds
  uint32_t color;  // bytes R, G, B, A in memory order, premultiplied
};
static_assert(sizeof(gxtkVertex) == 20);

// Batch kinds: 1 points, 2 lines, 3 triangles, 4 quads; n >= 5 polygons of n vertices each.
enum gxtkPrimKind { kPrimPoints = 1, kPrimLines = 2, kPrimTriangles = 3, kPrimQuads = 4 };

// Blend modes of SetBlend.
enum gxtkBlend { kBlendAlpha = 0, kBlendAdditive = 1 };

// An image's pixels and its texture. Pixels made in memory are kept after the texture is made,
// so that a new OpenGL context can have the texture made again; pixels decoded from a file are
// given up once they are in the texture (the texture holds them, and a new window's context
// shares it), and decoded again from the file in the rare case that a context shares nothing
// with the old one.
class gxtkSurface : public Object {
 public:
  unsigned char* data = nullptr;  // owned (C heap), premultiplied, rows top to bottom; null
                                  // once a file's pixels are in the texture
  int width = 0, height = 0;      // image size in pixels
  int depth = 0;                  // bytes per pixel, 1..4
  int format = 0;                 // GL pixel format for the depth (luminance .. RGBA)
  int seq = -1;                   // glfwGraphicsSeq when the texture was made or last bound;
                                  // -1: none
  unsigned int texture = 0;       // OpenGL texture name
  float uscale = 0, vscale = 0;   // 1 / texture width, 1 / texture height
  String path;                    // the file the pixels came from; "" when made (or changed)
                                  // in memory

  ~gxtkSurface() override;

  // Deletes the texture when it still exists in the current context and frees the pixels.
  virtual int Discard();
  virtual int Width() { return width; }
  virtual int Height() { return height; }
  virtual int Loaded() { return 1; }
  virtual void OnUnsafeLoadComplete() { Bind(); }

  // Adopts decoded pixels (malloc'ed, `depth` bytes each) and premultiplies them in place.
  void SetData(unsigned char* pixels, int width, int height, int depth);
  // Writes 0xAARRGGBB pixels into an RGBA surface at (x, y), clipped to the surface and to
  // the array, premultiplying them, and uploads the changed rectangle when the texture is
  // current. Surfaces of other formats are left unchanged.
  void SetSubData(int x, int y, int w, int h, const Array<int>& pixels, int offset, int pitch);
  // Makes the texture current, making it first when it is missing or went with an older
  // context. A file's pixels are freed once they are in the texture.
  void Bind();
  // Whether the texture exists in the current context: made under it, or under an older
  // context whose objects it shares.
  bool TextureAlive() const;

 private:
  // The pixels again after they were given up: read back from the texture while it exists,
  // else decoded from the file. False when neither gives them.
  bool PixelsAgain();
  // Frees the pixels when they came from the file and are in a texture.
  void ReleaseFilePixels();
};

class gxtkGraphics : public Object {
 public:
  static constexpr int kMaxVertices = 1024;
  static constexpr int kMaxQuads = kMaxVertices / 4;

  int width = 0, height = 0;  // the window's client size in pixels, read at every BeginRender
  uint32_t color = 0;         // the packed, premultiplied colour of new vertices (see Begin)
  bool colorStale = false;    // r, g, b or alpha changed since `color` was packed
  float r = 0, g = 0, b = 0;  // current colour, 0..255
  float alpha = 0;            // current alpha, 0..1
  // Current affine matrix: x' = x*ix + y*jx + tx, y' = x*iy + y*jy + ty.
  float ix = 1, iy = 0, jx = 0, jy = 1, tx = 0, ty = 0;
  bool tformed = false;  // the matrix is not the identity
  gxtkVertex vertices[kMaxVertices];
  uint16_t quadIndices[kMaxQuads * 6];  // quad q: 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3
  int primType = 0;                     // kind of the pending batch (gxtkPrimKind or n)
  int primCount = 0;                    // vertices in the batch
  gc_ref<gxtkSurface> primSurf;         // texture of the batch, null for untextured

  // Counters for tests and benchmarks: batches sent and OpenGL draw calls made.
  int64_t flushCount = 0;
  int64_t drawCallCount = 0;

  gxtkGraphics();
  void mark() override;

  virtual int Width() { return width; }
  virtual int Height() { return height; }
  // Sets up the frame's OpenGL state; returns 1.
  virtual int BeginRender();
  virtual void EndRender();
  virtual void DiscardGraphics() {}
  // A new surface from an image file with its texture made, or null.
  virtual gxtkSurface* LoadSurface(String path);
  // A new RGBA surface without pixels, its texture made at once.
  virtual gxtkSurface* CreateSurface(int width, int height);
  // Fills `surface` from an image file without any OpenGL call.
  virtual bool LoadSurface__UNSAFE__(gxtkSurface* surface, String path);
  virtual int Cls(float r, float g, float b);
  virtual int SetAlpha(float alpha);
  virtual int SetColor(float r, float g, float b);
  virtual int SetBlend(int mode);
  virtual int SetScissor(int x, int y, int w, int h);
  virtual int SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);
  virtual int DrawPoint(float x, float y);
  virtual int DrawRect(float x, float y, float w, float h);
  virtual int DrawLine(float x1, float y1, float x2, float y2);
  virtual int DrawOval(float x, float y, float w, float h);
  virtual int DrawPoly(Array<float> verts);
  virtual int DrawPoly2(Array<float> verts, gxtkSurface* surface, int srcx, int srcy);
  virtual int DrawSurface(gxtkSurface* surface, float x, float y);
  virtual int DrawSurface2(gxtkSurface* surface, float x, float y, int srcx, int srcy, int srcw,
                           int srch);
  // Copies a window rectangle into pixels as 0xAARRGGBB, top row first, clipped to the window
  // and to the array.
  virtual int ReadPixels(Array<int> pixels, int x, int y, int w, int h, int offset, int pitch);
  virtual int WritePixels2(gxtkSurface* surface, Array<int> pixels, int x, int y, int w, int h,
                           int offset, int pitch);

  // Makes room for `count` vertices of `kind` using `surface` and returns where to write them.
  // The colour is packed here, once, rather than at every colour change: game code changes
  // alpha far more often than it draws untextured shapes.
  gxtkVertex* Begin(int kind, int count, gxtkSurface* surface) {
    if (colorStale) PackColor();
    if (primType != kind || primSurf != surface || primCount + count > kMaxVertices) {
      if (primCount) Flush();
      primType = kind;
      primSurf = surface;
    }
    gxtkVertex* out = vertices + primCount;
    primCount += count;
    return out;
  }
  // Sends the batch to OpenGL; the batch must hold vertices.
  void Flush();
  // Packs r, g, b and alpha into `color`.
  void PackColor();

 protected:
  // Stores a corner through the current matrix with the current colour.
  void Put(gxtkVertex* v, float x, float y) const {
    if (tformed) {
      v->x = x * ix + y * jx + tx;
      v->y = x * iy + y * jy + ty;
    } else {
      v->x = x;
      v->y = y;
    }
    v->color = color;
  }
  void PutTextured(gxtkVertex* v, float x, float y, float u, float tv) const {
    Put(v, x, y);
    v->u = u;
    v->v = tv;
  }
  // Reads the window's size from the host, when there is one.
  void ReadWindowSize();
  // A new RGBA surface of the size without pixels or texture.
  static gxtkSurface* NewRgbaSurface(int width, int height);
};
