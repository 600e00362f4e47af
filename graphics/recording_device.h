// A renderer device that draws nothing: each draw call becomes one record of what was asked
// for, with the colour, alpha, blend and matrix in force at the call, so renders run with no
// display and no OpenGL context. It never calls OpenGL. Surfaces are decoded with their
// pixels but never get a texture. Depends on the renderer device's interface.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/device.h"

// What a record draws: one kind per draw operation of the device.
enum gxtkDrawOp {
  kOpPoint,
  kOpRect,
  kOpLine,
  kOpOval,
  kOpPoly,
  kOpPoly2,
  kOpSurface,
  kOpSurface2,
  kOpCls
};

// Slots of gxtkDrawRecord::args, by op:
//   op           args
//   kOpPoint     x, y
//   kOpRect      x, y, w, h
//   kOpOval      x, y, w, h (bounding box)
//   kOpLine      x1, y1, x2, y2
//   kOpSurface   x, y
//   kOpSurface2  x, y, srcx, srcy, srcw, srch
//   kOpPoly      the first 8 of x0, y0, x1, y1, ... (zeros past the end)
//   kOpPoly2     the first 6 of x0, y0, u0, v0, x1, y1, ..., then srcx, srcy
//   kOpCls       r, g, b (0..255)
enum gxtkDrawArg {
  kArgX = 0,
  kArgY = 1,
  kArgW = 2,
  kArgH = 3,
  kArgX2 = 2,
  kArgY2 = 3,
  kArgSrcX = 2,
  kArgSrcY = 3,
  kArgSrcW = 4,
  kArgSrcH = 5,
  kArgPolySrcX = 6,
  kArgPolySrcY = 7,
  kArgRed = 0,
  kArgGreen = 1,
  kArgBlue = 2,
};
constexpr int kDrawArgs = 8;
constexpr int kPoly2VertexArgs = 6;  // vertex values kept for kOpPoly2 before srcx, srcy

struct gxtkDrawRecord {
  gxtkDrawOp op;
  float args[kDrawArgs];         // the call's numbers (table above)
  int count;                     // polygon vertices (kOpPoly, kOpPoly2), else 0
  gxtkSurface* surface;          // textured ops, else null
  float r, g, b, alpha;          // context colour 0..255 and alpha 0..1 at the call
  int blend;                     // blend mode at the call (gxtkBlend)
  float ix, iy, jx, jy, tx, ty;  // device matrix at the call
};

class gxtkRecordingGraphics : public gxtkGraphics {
 public:
  // Records kept without growing; a frame with more grows the vector once, and it keeps that
  // capacity from then on.
  static constexpr size_t kReservedRecords = 4096;

  std::vector<gxtkDrawRecord> records;  // this frame's draws, in order
  int64_t frames = 0;                   // BeginRender calls
  int blend = kBlendAlpha;              // as last set
  // The scissor rectangle as last set (top-left origin, window pixels); `scissored` is false
  // when it is the whole window, which turns the scissor off.
  int scissorX = 0, scissorY = 0, scissorW = 0, scissorH = 0;
  bool scissored = false;

  gxtkRecordingGraphics();
  // The surfaces of this frame's records stay alive as long as the records do.
  void mark() override;

  // Reads the window size from the host, forgets the last frame's records, counts the frame.
  int BeginRender() override;
  void EndRender() override {}
  void DiscardGraphics() override {}
  gxtkSurface* LoadSurface(String path) override;
  gxtkSurface* CreateSurface(int width, int height) override;
  int Cls(float r, float g, float b) override;
  int SetBlend(int mode) override;
  int SetScissor(int x, int y, int w, int h) override;
  int DrawPoint(float x, float y) override;
  int DrawRect(float x, float y, float w, float h) override;
  int DrawLine(float x1, float y1, float x2, float y2) override;
  int DrawOval(float x, float y, float w, float h) override;
  int DrawPoly(Array<float> verts) override;
  int DrawPoly2(Array<float> verts, gxtkSurface* surface, int srcx, int srcy) override;
  int DrawSurface(gxtkSurface* surface, float x, float y) override;
  int DrawSurface2(gxtkSurface* surface, float x, float y, int srcx, int srcy, int srcw,
                   int srch) override;
  // Nothing was drawn: the window rectangle reads as opaque black (0xFF000000, as a window
  // without alpha bits reads back), clipped to the window and to the array.
  int ReadPixels(Array<int> pixels, int x, int y, int w, int h, int offset, int pitch) override;
  // Writes into the surface's pixels; with no texture there is nothing to upload.
  int WritePixels2(gxtkSurface* surface, Array<int> pixels, int x, int y, int w, int h, int offset,
                   int pitch) override;

 private:
  // A new record of `op` with the state in force; args zeroed.
  gxtkDrawRecord& Record(gxtkDrawOp op, gxtkSurface* surface = nullptr);
};

// Makes the game delegate create a gxtkRecordingGraphics from now on.
void kx_graphics_UseRecordingDevice();
