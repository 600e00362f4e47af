// The drawing context, images and frames, and the drawing module's functions.
#include "graphics/graphics.h"

#include <cmath>
#include <string>

#include "host/data_files.h"
#include "host/game.h"
#include "runtime/error.h"
#include "runtime/kxmath.h"

// Reset to 0 by kx_graphics_Init along with the module's other globals.
int c_Image::m_DefaultFlags = 0;

// kx_graphics_device is set by kx_graphics_SetGraphicsDevice. kx_graphics_renderDevice is copied
// from it by kx_graphics_BeginRender and nulled by kx_graphics_EndRender. Every setter and draw
// below checks the render device, so outside a frame only the context changes and draws do
// nothing.
gc_global<gxtkGraphics*> kx_graphics_device;
gc_global<gxtkGraphics*> kx_graphics_renderDevice;
gc_global<c_GraphicsContext*> kx_graphics_context;

namespace {

// The stack starts at 32 * 6 = 192 floats. kx_graphics_PushMatrix doubles it when a 33rd matrix
// needs room.
constexpr int kSavedMatrices = 32;  // room on a new matrix stack
constexpr double kDegreesToRadians = 0.017453292;

// This is the single context made by kx_graphics_Init, so every caller relies on Init having run
// first.
c_GraphicsContext* Context() { return kx_graphics_context; }

// The frame to draw, or null when the image is missing or the index is outside its frames.
c_Frame* FrameOf(c_Image* image, int frame) {
  // A null image, an image never given a surface, and a negative or too-large index all give null,
  // so the draw is skipped. For example, frame 4 of a 4-frame image is rejected.
  if (!image || !image->m_surface || frame < 0 || frame >= image->m_frames.Length()) {
    return nullptr;
  }
  return image->m_frames[frame];
}

// "Image frame outside surface", with the file, its size and the frame that does not fit.
[[noreturn]] void FailFrameOutside(gxtkSurface* surface, int source_width, int source_height,
                                   int frame, int frame_count, int frame_width, int frame_height) {
  const std::string file =
      surface->path.Length() ? KXShownPath(surface->path) : std::string("an image made in memory");
  // The frame is shown counting from 1: index 2 of a 5-frame image reads "frame 3 of 5".
  const std::string detail = ": " + file + " is " + std::to_string(source_width) + " x " +
                             std::to_string(source_height) + " pixels, too small for frame " +
                             std::to_string(frame + 1) + " of " + std::to_string(frame_count) +
                             " at " + std::to_string(frame_width) + " x " +
                             std::to_string(frame_height) + " pixels";
  kxError(String(kxMessageText(kxMessage::ImageFrameOutsideSurface)) +
          String::FromUtf8(detail.data(), detail.size()));
}

}  // namespace

gxtkGraphics* (*kx_graphics_deviceMaker)() = nullptr;

gxtkGraphics* kx_graphics_CreateDevice() {
  // kx_graphics_UseRecordingDevice installs a maker here; without one, a plain gxtkGraphics is
  // made.
  return kx_graphics_deviceMaker ? kx_graphics_deviceMaker() : gc_new<gxtkGraphics>();
}

void kx_graphics_Init() {
  // Calling this again replaces the context, so the font, saved matrices and drawing state of the
  // old one are dropped.
  kx_graphics_device = nullptr;
  kx_graphics_renderDevice = nullptr;
  kx_graphics_context = gc_new<c_GraphicsContext>()->m_new();
  c_Image::m_DefaultFlags = 0;
}

// [SECTION] Images

void c_Image::mark() {
  // Keeps the surface, the frame array and the source image alive across a collection.
  gc_mark_q(m_surface.get());
  gc_mark_q(m_frames);
  gc_mark_q(m_source.get());
}

c_Image* c_Image::p_Init(gxtkSurface* surface, int frameCount, int flags) {
  // An image is initialised once; a set surface means p_Init or p_Init2 has already run.
  if (m_surface) kxFail(kxMessage::ImageAlreadyInitialized);
  if (frameCount < 1) frameCount = 1;  // a strip has at least one frame
  m_surface = surface;
  // Integer division drops the remainder. A 100-pixel surface in 3 frames gives width 33 with
  // frames at x 0, 33 and 66, and the last column is never drawn.
  m_width = surface->Width() / frameCount;
  m_height = surface->Height();
  m_frames = Array<c_Frame*>(frameCount);
  for (int i = 0; i < frameCount; ++i) m_frames[i] = gc_new<c_Frame>()->m_new(i * m_width, 0);
  p_ApplyFlags(flags);
  return this;
}

c_Image* c_Image::p_Init2(gxtkSurface* surface, int x, int y, int frameWidth, int frameHeight,
                          int frameCount, int flags, c_Image* source, int srcX, int srcY,
                          int srcWidth, int srcHeight) {
  if (m_surface) kxFail(kxMessage::ImageAlreadyInitialized);
  if (frameCount < 1) frameCount = 1;
  m_surface = surface;
  m_source = source;
  m_width = frameWidth;
  m_height = frameHeight;
  m_frames = Array<c_Frame*>(frameCount);
  // cx and cy are relative to the source rectangle's corner (srcX, srcY). Only the first row
  // starts at x; a wrapped row starts at 0.
  int cx = x, cy = y;
  for (int i = 0; i < frameCount; ++i) {
    // Wrapping example: srcWidth 100, frameWidth 40, x 0 gives frames at cx 0 and 40. The third
    // would end at 120, so it wraps to cx 0 on the next row.
    if (cx + m_width > srcWidth) {
      // A frame wider than the source rectangle cannot fit on any row, so it fails here rather
      // than wrapping.
      if (m_width > srcWidth) {
        FailFrameOutside(surface, srcWidth, srcHeight, i, frameCount, m_width, m_height);
      }
      cx = 0;
      cy += m_height;
    }
    // The rows ran out. With srcHeight 50 and frameHeight 40, the first wrapped row at cy 40 would
    // end at 80 and fails at that frame's index.
    if (cy + m_height > srcHeight) {
      FailFrameOutside(surface, srcWidth, srcHeight, i, frameCount, m_width, m_height);
    }
    m_frames[i] = gc_new<c_Frame>()->m_new(srcX + cx, srcY + cy);
    cx += m_width;
  }
  p_ApplyFlags(flags);
  return this;
}

void c_Image::p_ApplyFlags(int flags) {
  // The flags are replaced, not merged, so WholeSurface is only ever set by the check below.
  m_flags = flags;
  // Padding comes before the handle so that a centred handle uses the inner size. A 34-pixel frame
  // with PadX draws 32 pixels starting 1 pixel in, and its centred handle is 16.
  if (m_flags & PadX) {
    for (c_Frame* f : m_frames) f->m_x += 1;
    m_width -= 2;
  }
  if (m_flags & PadY) {
    for (c_Frame* f : m_frames) f->m_y += 1;
    m_height -= 2;
  }
  if (m_flags & CentreHandle) {
    // p_SetHandle clears CentreHandle again, so p_Flags never reports it after loading.
    p_SetHandle(static_cast<float>(m_width) * 0.5f, static_cast<float>(m_height) * 0.5f);
  }
  // Only a single frame at the origin that covers the surface after padding qualifies. Padding
  // moves the frame off (0, 0), so a padded image never does. DrawFrame then uses the plain
  // DrawSurface call.
  if (m_frames.Length() == 1 && m_frames[0]->m_x == 0 && m_frames[0]->m_y == 0 &&
      m_width == m_surface->Width() && m_height == m_surface->Height()) {
    m_flags |= WholeSurface;
  }
}

void c_Image::p_SetHandle(float x, float y) {
  m_handleX = x;
  m_handleY = y;
  m_flags &= ~CentreHandle;
}

namespace {
// The surface of an image file at a data path, or null.
gxtkSurface* LoadDataSurface(String path) {
  // Null when no device has been set yet. The path goes through kx_data_FixDataPath before the
  // device sees it.
  gxtkGraphics* device = kx_graphics_device;
  return device ? device->LoadSurface(kx_data_FixDataPath(path)) : nullptr;
}
}  // namespace

c_Image* kx_graphics_LoadImage(String path, int frameCount, int flags) {
  gxtkSurface* surface = LoadDataSurface(path);
  // A surface that cannot be loaded gives a null image, with no error raised here.
  if (!surface) return nullptr;
  return gc_new<c_Image>()->m_new()->p_Init(surface, frameCount, flags);
}

c_Image* kx_graphics_LoadImage2(String path, int frameWidth, int frameHeight, int frameCount,
                                int flags) {
  gxtkSurface* surface = LoadDataSurface(path);
  if (!surface) return nullptr;
  // The whole surface is the source rectangle, there is no source image, and frames are read from
  // its top-left corner.
  return gc_new<c_Image>()->m_new()->p_Init2(surface, 0, 0, frameWidth, frameHeight, frameCount,
                                             flags, nullptr, 0, 0, surface->Width(),
                                             surface->Height());
}

void kx_graphics_SetFont(c_Image* font, int firstChar) {
  c_GraphicsContext* context = Context();
  if (font) {
    context->m_font = font;
    context->m_firstChar = firstChar;
    return;
  }
  // Loaded once. If loading fails the default font stays null, the current font becomes null, and
  // the next null call tries to load it again.
  if (!context->m_defaultFont) {
    context->m_defaultFont = kx_graphics_LoadImage(String("kiwi_font.png"), 96, c_Image::PadX);
  }
  context->m_font = context->m_defaultFont.get();
  // With 96 frames, the default font starting at code 32 covers codes 32 to 127.
  context->m_firstChar = 32;
}

// [SECTION] The context and frames

c_GraphicsContext* c_GraphicsContext::m_new() {
  // The six matrix fields start as the identity and m_matrixTop as 0.
  m_matrixStack = Array<float>(kSavedMatrices * 6);
  return this;
}

void c_GraphicsContext::mark() {
  gc_mark_q(m_defaultFont.get());
  gc_mark_q(m_font.get());
  gc_mark_q(m_matrixStack);
}

void c_GraphicsContext::SendMatrix() {
  // The dirty flag is cleared even when there is no render device to send to. p_Validate only
  // calls this when the flag is set.
  m_matrixDirty = false;
  if (gxtkGraphics* device = kx_graphics_renderDevice) {
    device->SetMatrix(m_ix, m_iy, m_jx, m_jy, m_tx, m_ty);
  }
}

void kx_graphics_SetGraphicsDevice(gxtkGraphics* device) { kx_graphics_device = device; }

void kx_graphics_BeginRender() {
  kx_graphics_renderDevice = kx_graphics_device.get();
  gxtkGraphics* device = kx_graphics_renderDevice;
  c_GraphicsContext* c = Context();
  // Matrices pushed in the last frame and never popped are dropped.
  c->m_matrixTop = 0;
  // This only marks the matrix dirty. The first draw sends the identity, which also replaces any
  // matrix that kx_graphics_DrawImage2 left on the device.
  kx_graphics_SetMatrix(1, 0, 0, 1, 0, 0);  // sent with the first draw
  c->m_red = c->m_green = c->m_blue = 255;
  c->m_alpha = 1;
  c->m_blend = 0;
  // The whole window. The device read the window's size as its frame began, which is the size
  // the app module took from the host for this render.
  const int width = device ? device->Width() : 0, height = device ? device->Height() : 0;
  c->m_scissorX = 0;
  c->m_scissorY = 0;
  c->m_scissorW = static_cast<float>(width);
  c->m_scissorH = static_cast<float>(height);
  // The context is reset even with no device. The device is only told the same values when there
  // is one.
  if (!device) return;
  device->SetColor(255, 255, 255);
  device->SetAlpha(1);
  device->SetBlend(0);
  device->SetScissor(0, 0, width, height);
}

// After this, setters change only the context and draws do nothing until the next
// kx_graphics_BeginRender, which resets colour, alpha, blend and scissor anyway.
void kx_graphics_EndRender() { kx_graphics_renderDevice = nullptr; }

// [SECTION] Colour, alpha, blend, scissor

void kx_graphics_SetColor(float r, float g, float b) {
  c_GraphicsContext* c = Context();
  c->m_red = r;
  c->m_green = g;
  c->m_blue = b;
  // Unlike the matrix, colour reaches the device at once, not at the next draw.
  if (gxtkGraphics* device = kx_graphics_renderDevice) device->SetColor(r, g, b);
}

void kx_graphics_SetAlpha(float alpha) {
  Context()->m_alpha = alpha;
  if (gxtkGraphics* device = kx_graphics_renderDevice) device->SetAlpha(alpha);
}

void kx_graphics_SetBlend(int mode) {
  Context()->m_blend = mode;
  if (gxtkGraphics* device = kx_graphics_renderDevice) device->SetBlend(mode);
}

void kx_graphics_SetScissor(float x, float y, float w, float h) {
  c_GraphicsContext* c = Context();
  c->m_scissorX = x;
  c->m_scissorY = y;
  c->m_scissorW = w;
  c->m_scissorH = h;
  if (gxtkGraphics* device = kx_graphics_renderDevice) {
    // The context keeps the float values, and the device gets them as ints from
    // kx_math_TruncToInt.
    device->SetScissor(kx_math_TruncToInt(x), kx_math_TruncToInt(y), kx_math_TruncToInt(w),
                       kx_math_TruncToInt(h));
  }
}

// [SECTION] Matrix

namespace {
// Cosine and sine of whole degrees 0..359, worked exactly as for any other angle.
struct WholeDegrees {
  float cos[360], sin[360];
  // The table is built once, during static initialisation, from double-precision cos and sin.
  WholeDegrees() {
    for (int a = 0; a < 360; ++a) {
      cos[a] = static_cast<float>(std::cos(a * kDegreesToRadians));
      sin[a] = static_cast<float>(std::sin(a * kDegreesToRadians));
    }
  }
};
const WholeDegrees kWholeDegrees;

// Sprites are mostly turned by whole degrees (tiles around a circle, fixed headings): those
// come from the table, the rest are computed in single precision.
void CosSinDegrees(float degrees, float& c, float& s) {
  // The bound keeps the int conversion inside int's range. A NaN fails the comparison and goes to
  // the general path.
  if (std::fabs(degrees) < 1e7f) {
    const int whole = static_cast<int>(degrees);
    if (static_cast<float>(whole) == degrees) {
      // This maps negative angles into 0..359: -90 gives (-90 + 360) % 360 = 270, and 720 gives 0.
      const int a = (whole % 360 + 360) % 360;
      c = kWholeDegrees.cos[a];
      s = kWholeDegrees.sin[a];
      return;
    }
  }
  // Single precision is all a sprite's corners keep; a large angle is brought into one turn
  // in double precision first.
  if (!(std::fabs(degrees) <= 360)) {
    degrees = static_cast<float>(std::remainder(double(degrees), 360.0));
  }
  ::sincosf(static_cast<float>(degrees * kDegreesToRadians), &s, &c);
}
}  // namespace

void kx_graphics_SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty) {
  c_GraphicsContext* c = Context();
  c->m_ix = ix;
  c->m_iy = iy;
  c->m_jx = jx;
  c->m_jy = jy;
  c->m_tx = tx;
  c->m_ty = ty;
  // This updates m_tformed and marks the matrix dirty. The device sees it only at the next
  // validated draw.
  c->MatrixChanged();
}

void kx_graphics_SetMatrix2(Array<float> m) {
  // A shorter array is ignored without an error, and entries past the sixth are unused.
  if (m.Length() < 6) return;
  kx_graphics_SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

Array<float> kx_graphics_GetMatrix() {
  Array<float> m(6);
  kx_graphics_GetMatrix2(m);
  return m;
}

void kx_graphics_GetMatrix2(Array<float> m) {
  if (m.Length() < 6) return;
  // A shorter array is left untouched.
  Context()->StoreMatrix(m.begin());
}

void kx_graphics_Transform(float ix, float iy, float jx, float jy, float tx, float ty) {
  c_GraphicsContext* c = Context();
  // This computes current × given. For example, if the current matrix translates by (10, 0) and
  // the given one scales by 2, the point (1, 0) becomes (2, 0) and then (12, 0).
  const float ix2 = ix * c->m_ix + iy * c->m_jx;
  const float iy2 = ix * c->m_iy + iy * c->m_jy;
  const float jx2 = jx * c->m_ix + jy * c->m_jx;
  const float jy2 = jx * c->m_iy + jy * c->m_jy;
  const float tx2 = tx * c->m_ix + ty * c->m_jx + c->m_tx;
  const float ty2 = tx * c->m_iy + ty * c->m_jy + c->m_ty;
  kx_graphics_SetMatrix(ix2, iy2, jx2, jy2, tx2, ty2);
}

void kx_graphics_Transform2(Array<float> m) {
  if (m.Length() < 6) return;
  kx_graphics_Transform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void kx_graphics_Translate(float x, float y) { kx_graphics_Transform(1, 0, 0, 1, x, y); }

void kx_graphics_Rotate(float degrees) {
  float c, s;
  CosSinDegrees(degrees, c, s);
  // At 90 degrees, c is 0 and s is 1, so the x axis maps to (0, -1), which points up on a y-down
  // screen.
  kx_graphics_Transform(c, -s, s, c, 0, 0);
}

void kx_graphics_Scale(float sx, float sy) { kx_graphics_Transform(sx, 0, 0, sy, 0, 0); }

void kx_graphics_PushMatrix() {
  c_GraphicsContext* c = Context();
  if (c->m_matrixTop + 6 > c->m_matrixStack.Length()) {
    // The stack doubles, from 192 to 384 floats. The minimum of 6 covers a zero-length stack,
    // which doubling alone would never grow. Only the floats in use are copied.
    Array<float> grown(c->m_matrixStack.Length() * 2 < 6 ? 6 : c->m_matrixStack.Length() * 2);
    for (int i = 0; i < c->m_matrixTop; ++i) grown[i] = c->m_matrixStack[i];
    c->m_matrixStack = grown;
  }
  c->StoreMatrix(c->m_matrixStack.begin() + c->m_matrixTop);
  c->m_matrixTop += 6;
}

void kx_graphics_PopMatrix() {
  c_GraphicsContext* c = Context();
  // Popping with nothing saved leaves the matrix as it is.
  if (c->m_matrixTop < 6) return;  // nothing saved
  c->m_matrixTop -= 6;
  const float* top = c->m_matrixStack.begin() + c->m_matrixTop;
  kx_graphics_SetMatrix(top[0], top[1], top[2], top[3], top[4], top[5]);
}

// [SECTION] Drawing

namespace {
// The render device with the current matrix, or null outside a frame.
gxtkGraphics* ValidatedDevice() {
  gxtkGraphics* device = kx_graphics_renderDevice;
  // Outside a frame nothing is validated, so the matrix stays dirty until a draw inside a frame.
  if (device) Context()->p_Validate();
  return device;
}
}  // namespace

void kx_graphics_DrawRect(float x, float y, float w, float h) {
  if (gxtkGraphics* device = ValidatedDevice()) device->DrawRect(x, y, w, h);
}

void kx_graphics_DrawLine(float x1, float y1, float x2, float y2) {
  if (gxtkGraphics* device = ValidatedDevice()) device->DrawLine(x1, y1, x2, y2);
}

void kx_graphics_DrawOval(float x, float y, float w, float h) {
  if (gxtkGraphics* device = ValidatedDevice()) device->DrawOval(x, y, w, h);
}

void kx_graphics_DrawPoly(Array<float> verts) {
  if (gxtkGraphics* device = ValidatedDevice()) device->DrawPoly(verts);
}

void kx_graphics_DrawPoly2(Array<float> verts, c_Image* image, int frame) {
  // A missing frame is checked before the device. The frame's corner is passed as the source
  // offset for the polygon's texture.
  c_Frame* f = FrameOf(image, frame);
  if (!f) return;
  if (gxtkGraphics* device = ValidatedDevice()) {
    device->DrawPoly2(verts, image->m_surface, f->m_x, f->m_y);
  }
}

namespace {
void DrawFrame(gxtkGraphics* device, c_Image* image, c_Frame* f, float x, float y) {
  // The frame's corner and its padded-off size pick the source rectangle. For example, frame 1 of
  // a PadX strip of 34-pixel frames reads from x 35 with width 32.
  if (image->m_flags & c_Image::WholeSurface) {
    device->DrawSurface(image->m_surface, x, y);
  } else {
    device->DrawSurface2(image->m_surface, x, y, f->m_x, f->m_y, image->m_width, image->m_height);
  }
}
}  // namespace

void kx_graphics_DrawImage(c_Image* image, float x, float y, int frame) {
  c_Frame* f = FrameOf(image, frame);
  if (!f) return;
  if (gxtkGraphics* device = ValidatedDevice()) {
    // A handle of (16, 16) drawn at (100, 50) puts the frame's top-left at (84, 34), before the
    // context's matrix applies.
    DrawFrame(device, image, f, x - image->m_handleX, y - image->m_handleY);
  }
}

void kx_graphics_DrawImage2(c_Image* image, float x, float y, float rotation, float scaleX,
                            float scaleY, int frame) {
  c_Frame* f = FrameOf(image, frame);
  // The device is not validated here because its matrix is overwritten just below.
  gxtkGraphics* device = kx_graphics_renderDevice;
  if (!f || !device) return;
  c_GraphicsContext* m = Context();
  // Translate to (x, y), rotate, scale, and move the handle to the origin: one local matrix,
  // applied after the context's. The device gets the product for this one draw; the context
  // keeps its own matrix and gives it back to the device before the next draw that needs it.
  float c = 1, s = 0;
  if (rotation != 0) CosSinDegrees(rotation, c, s);
  const float ix = c * scaleX, iy = -s * scaleX, jx = s * scaleY, jy = c * scaleY;
  const float hx = image->m_handleX, hy = image->m_handleY;
  // tx and ty make the handle land on (x, y). For example, with scale 2, no rotation and handle
  // (8, 8) at (100, 100), tx is 100 - 16 = 84, and the handle maps to 84 + 16 = 100.
  const float tx = x - (ix * hx + jx * hy), ty = y - (iy * hx + jy * hy);
  // This uses the same product as kx_graphics_Transform: context × local.
  device->SetMatrix(ix * m->m_ix + iy * m->m_jx, ix * m->m_iy + iy * m->m_jy,
                    jx * m->m_ix + jy * m->m_jx, jx * m->m_iy + jy * m->m_jy,
                    tx * m->m_ix + ty * m->m_jx + m->m_tx, tx * m->m_iy + ty * m->m_jy + m->m_ty);
  // The frame is drawn at (0, 0) because the position is already in the matrix.
  DrawFrame(device, image, f, 0, 0);
  // The device now holds a matrix the context does not. Marking it dirty makes the next validated
  // draw send the context's matrix again.
  m->m_matrixDirty = true;
}
