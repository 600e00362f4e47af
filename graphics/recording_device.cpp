// The recording renderer device: draw calls become records, surfaces keep their pixels only.
#include "graphics/recording_device.h"

#include <algorithm>

#include "graphics/graphics.h"

// The reserve lets a frame with up to 4096 draws record without reallocating.
gxtkRecordingGraphics::gxtkRecordingGraphics() { records.reserve(kReservedRecords); }

// Marking each record's surface keeps every surface a record points to alive until
// kx_graphics_BeginRender clears the records.
void gxtkRecordingGraphics::mark() {
  gxtkGraphics::mark();
  for (const gxtkDrawRecord& record : records) gc_mark_q(record.surface);
}

// The returned reference is valid only until the next record, because emplace_back may reallocate.
// Colour, alpha, blend and matrix are copied as they stand at the call.
gxtkDrawRecord& gxtkRecordingGraphics::Record(gxtkDrawOp op, gxtkSurface* surface) {
  gxtkDrawRecord& record = records.emplace_back();  // value-initialised: args and count 0
  record.op = op;
  // The records are this object's references: storing one goes through the barrier.
  gc_mark_q(surface);
  record.surface = surface;
  record.r = r;
  record.g = g;
  record.b = b;
  record.alpha = alpha;
  record.blend = blend;
  record.ix = ix;
  record.iy = iy;
  record.jx = jx;
  record.jy = jy;
  record.tx = tx;
  record.ty = ty;
  return record;
}

// [SECTION] Frames and surfaces

int gxtkRecordingGraphics::BeginRender() {
  // The window size is read first, so that ReadPixels and SetScissor compare against this frame's
  // size. The call always returns 1.
  ReadWindowSize();
  records.clear();  // keeps the capacity
  ++frames;
  return 1;
}

gxtkSurface* gxtkRecordingGraphics::LoadSurface(String path) {
  gxtkSurface* surface = gc_new<gxtkSurface>();
  // When loading fails, the new surface object is dropped and null is returned.
  return LoadSurface__UNSAFE__(surface, path) ? surface : nullptr;
}

gxtkSurface* gxtkRecordingGraphics::CreateSurface(int w, int h) { return NewRgbaSurface(w, h); }

int gxtkRecordingGraphics::WritePixels2(gxtkSurface* surface, Array<int> pixels, int x, int y,
                                        int w, int h, int offset, int pitch) {
  // A surface with a texture (made by an OpenGL device) would be uploaded to; this device's
  // surfaces never have one.
  if (surface && surface->seq == -1) surface->SetSubData(x, y, w, h, pixels, offset, pitch);
  return 0;
}

int gxtkRecordingGraphics::ReadPixels(Array<int> pixels, int x, int y, int w, int h, int offset,
                                      int pitch) {
  constexpr int kOpaqueBlack = static_cast<int>(0xFF000000u);
  const int64_t length = pixels.Length();
  // Positions and indices are computed in 64 bits so that y + i and offset + i * pitch cannot
  // overflow. Slots outside the window or the array keep their values. For example, with x -2 and
  // w 4, only j 2 and 3 are written.
  for (int i = 0; i < h; ++i) {
    const int64_t wy = int64_t{y} + i;
    if (wy < 0 || wy >= Height()) continue;
    for (int j = 0; j < w; ++j) {
      const int64_t wx = int64_t{x} + j;
      const int64_t k = int64_t{offset} + int64_t{i} * pitch + j;
      if (wx >= 0 && wx < Width() && k >= 0 && k < length) pixels.begin()[k] = kOpaqueBlack;
    }
  }
  return 0;
}

// [SECTION] State

int gxtkRecordingGraphics::Cls(float cr, float cg, float cb) {
  gxtkDrawRecord& record = Record(kOpCls);
  // The clear colour goes into args. The record's r, g and b still hold the drawing colour.
  record.args[kArgRed] = cr;
  record.args[kArgGreen] = cg;
  record.args[kArgBlue] = cb;
  return 0;
}

int gxtkRecordingGraphics::SetBlend(int mode) {
  // The mode is only stored, and each later record copies it.
  blend = mode;
  return 0;
}

int gxtkRecordingGraphics::SetScissor(int x, int y, int w, int h) {
  scissorX = x;
  scissorY = y;
  scissorW = w;
  scissorH = h;
  // The comparison uses the window size read at BeginRender. In a 640 x 480 window, SetScissor(0,
  // 0, 640, 480) leaves scissored false.
  scissored = !(x == 0 && y == 0 && w == Width() && h == Height());
  return 0;
}

// [SECTION] Draws

namespace {
void SetArgs(gxtkDrawRecord& record, float a, float b, float c = 0, float d = 0, float e = 0,
             float f = 0) {
  // Unused slots are zero; a point, for example, fills only two.
  const float values[] = {a, b, c, d, e, f};
  std::copy(std::begin(values), std::end(values), record.args);
}
}  // namespace

int gxtkRecordingGraphics::DrawPoint(float x, float y) {
  SetArgs(Record(kOpPoint), x, y);
  return 0;
}

int gxtkRecordingGraphics::DrawRect(float x, float y, float w, float h) {
  SetArgs(Record(kOpRect), x, y, w, h);
  return 0;
}

int gxtkRecordingGraphics::DrawLine(float x1, float y1, float x2, float y2) {
  SetArgs(Record(kOpLine), x1, y1, x2, y2);
  return 0;
}

int gxtkRecordingGraphics::DrawOval(float x, float y, float w, float h) {
  SetArgs(Record(kOpOval), x, y, w, h);
  return 0;
}

// Polygons with a vertex count the OpenGL device would not draw are not recorded either.
int gxtkRecordingGraphics::DrawPoly(Array<float> verts) {
  // An odd count drops the last float: 5 floats give 2 vertices. Only the first 8 floats are kept,
  // while count holds the real number of vertices.
  const int n = verts.Length() / 2;
  if (n < 1 || n > kMaxVertices) return 0;
  gxtkDrawRecord& record = Record(kOpPoly);
  record.count = n;
  std::copy_n(verts.begin(), std::min(verts.Length(), kDrawArgs), record.args);
  return 0;
}

int gxtkRecordingGraphics::DrawPoly2(Array<float> verts, gxtkSurface* surface, int srcx, int srcy) {
  // Each vertex has 4 floats. The kept values are vertex 0 and x, y of vertex 1, with slots 6 and
  // 7 taken by srcx and srcy. A null surface is not recorded.
  const int n = verts.Length() / 4;
  if (n < 1 || n > kMaxVertices || !surface) return 0;
  gxtkDrawRecord& record = Record(kOpPoly2, surface);
  record.count = n;
  std::copy_n(verts.begin(), std::min(verts.Length(), kPoly2VertexArgs), record.args);
  record.args[kArgPolySrcX] = static_cast<float>(srcx);
  record.args[kArgPolySrcY] = static_cast<float>(srcy);
  return 0;
}

int gxtkRecordingGraphics::DrawSurface(gxtkSurface* surface, float x, float y) {
  // A null surface is not recorded.
  if (!surface) return 0;
  SetArgs(Record(kOpSurface, surface), x, y);
  return 0;
}

int gxtkRecordingGraphics::DrawSurface2(gxtkSurface* surface, float x, float y, int srcx, int srcy,
                                        int srcw, int srch) {
  if (!surface) return 0;
  SetArgs(Record(kOpSurface2, surface), x, y, static_cast<float>(srcx), static_cast<float>(srcy),
          static_cast<float>(srcw), static_cast<float>(srch));
  return 0;
}

void kx_graphics_UseRecordingDevice() {
  // Only devices made after this call are recording devices; one already made stays as it is.
  kx_graphics_deviceMaker = [] {
    return static_cast<gxtkGraphics*>(gc_new<gxtkRecordingGraphics>());
  };
}
