// The drawing module: one drawing context (colour, alpha, blend, scissor, a 2D matrix and its
// stack) in front of the renderer device, and images cut into frames. The matrix reaches the
// device lazily, only when a draw call finds it changed since the last draw.
// Depends on the renderer device and the host's data paths.
#pragma once

#include "graphics/device.h"

// One frame of an image: its top-left corner inside the surface, in pixels.
class c_Frame : public Object {
 public:
  int m_x = 0, m_y = 0;

  c_Frame* m_new(int x, int y) {
    m_x = x;
    m_y = y;
    return this;
  }
  c_Frame* m_new2() { return this; }
};

// An image file cut into one or more frames of one size.
class c_Image : public Object {
 public:
  // Flags.
  static constexpr int CentreHandle = 1;      // handle at the frame's centre (cleared once applied)
  static constexpr int PadX = 2;              // frames have a 1-pixel border left and right
  static constexpr int PadY = 4;              // frames have a 1-pixel border top and bottom
  static constexpr int WholeSurface = 65536;  // one frame exactly the surface; set by loading
  static int m_DefaultFlags;

  gc_ref<gxtkSurface> m_surface;
  int m_width = 0, m_height = 0;  // one frame's size in pixels, padding taken off
  Array<c_Frame*> m_frames;       // at least one
  int m_flags = 0;
  // The point of a frame that lands on the drawing position, in frame pixels.
  float m_handleX = 0, m_handleY = 0;
  gc_ref<c_Image> m_source;  // the image this one was cut from; none here

  c_Image* m_new() { return this; }
  void mark() override;

  // A horizontal strip of `frameCount` equal frames across the whole surface.
  c_Image* p_Init(gxtkSurface* surface, int frameCount, int flags);
  // `frameCount` frames of frameWidth x frameHeight read row by row from (x, y) of the source
  // rectangle, wrapping at its right edge.
  c_Image* p_Init2(gxtkSurface* surface, int x, int y, int frameWidth, int frameHeight,
                   int frameCount, int flags, c_Image* source, int srcX, int srcY, int srcWidth,
                   int srcHeight);
  void p_ApplyFlags(int flags);
  void p_SetHandle(float x, float y);

  int p_Width() const { return m_width; }
  int p_Height() const { return m_height; }
  int p_Frames() const { return m_frames.Length(); }
  int p_Flags() const { return m_flags; }
  float p_HandleX() const { return m_handleX; }
  float p_HandleY() const { return m_handleY; }
};

// The drawing state that game code sees; the device gets it as draws need it.
class c_GraphicsContext : public Object {
 public:
  gc_ref<c_Image> m_defaultFont;  // loaded on first need; may stay null
  gc_ref<c_Image> m_font;         // current font; may be null
  int m_firstChar = 0;            // character code of the font's first frame
  int m_matrixTop = 0;            // floats in use on the matrix stack, a multiple of 6
  float m_ix = 1, m_iy = 0, m_jx = 0, m_jy = 1, m_tx = 0, m_ty = 0;
  bool m_tformed = false;                    // the matrix is not the identity
  bool m_matrixDirty = false;                // the device has not been given the current matrix
  float m_red = 0, m_green = 0, m_blue = 0;  // 0..255
  float m_alpha = 0;                         // 0..1
  int m_blend = 0;                           // 0 alpha, 1 additive
  float m_scissorX = 0, m_scissorY = 0, m_scissorW = 0, m_scissorH = 0;
  Array<float> m_matrixStack;  // six floats per saved matrix; doubles when full

  // Identity matrix and room for 32 saved matrices.
  c_GraphicsContext* m_new();
  void mark() override;

  // Gives the render device the current matrix when it has changed since the last draw.
  void p_Validate() {
    if (m_matrixDirty) SendMatrix();
  }
  // Writes ix, iy, jx, jy, tx, ty to out[0..5].
  void StoreMatrix(float* out) const {
    out[0] = m_ix;
    out[1] = m_iy;
    out[2] = m_jx;
    out[3] = m_jy;
    out[4] = m_tx;
    out[5] = m_ty;
  }
  // After any change of the six values.
  void MatrixChanged() {
    m_tformed = !(m_ix == 1 && m_iy == 0 && m_jx == 0 && m_jy == 1 && m_tx == 0 && m_ty == 0);
    m_matrixDirty = true;
  }

 private:
  void SendMatrix();
};

// [SECTION] Module globals
extern gc_global<gxtkGraphics*> kx_graphics_device;        // set once at start
extern gc_global<gxtkGraphics*> kx_graphics_renderDevice;  // the device during a frame, else null
extern gc_global<c_GraphicsContext*> kx_graphics_context;  // the one context

// Gives the module's globals their initial values and makes the context.
void kx_graphics_Init();

// Makes the renderer device that the game delegate installs at start: an OpenGL device unless
// a host that draws without OpenGL (a test, a tool) has installed another maker here.
extern gxtkGraphics* (*kx_graphics_deviceMaker)();
gxtkGraphics* kx_graphics_CreateDevice();

// [SECTION] Module functions
void kx_graphics_SetGraphicsDevice(gxtkGraphics* device);
// Starts a frame: the render device is set and the context reset to white, opaque, alpha
// blending, the whole window and the identity matrix.
void kx_graphics_BeginRender();
void kx_graphics_EndRender();
// An image from a data path, or null when the file cannot be read or decoded.
c_Image* kx_graphics_LoadImage(String path, int frameCount, int flags);
c_Image* kx_graphics_LoadImage2(String path, int frameWidth, int frameHeight, int frameCount,
                                int flags);
// With null: the default font, loaded on first need ("kiwi_font.png", 96 frames, PadX).
void kx_graphics_SetFont(c_Image* font, int firstChar);
void kx_graphics_SetColor(float r, float g, float b);
void kx_graphics_SetAlpha(float alpha);
void kx_graphics_SetBlend(int mode);
void kx_graphics_SetScissor(float x, float y, float w, float h);
void kx_graphics_SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);
void kx_graphics_SetMatrix2(Array<float> m);
Array<float> kx_graphics_GetMatrix();
void kx_graphics_GetMatrix2(Array<float> m);
// Multiplies a matrix onto the current one: points go through the given matrix first.
void kx_graphics_Transform(float ix, float iy, float jx, float jy, float tx, float ty);
void kx_graphics_Transform2(Array<float> m);
void kx_graphics_Translate(float x, float y);
void kx_graphics_Rotate(float degrees);  // counter-clockwise on screen
void kx_graphics_Scale(float sx, float sy);
void kx_graphics_PushMatrix();
// Restores the last saved matrix; with nothing saved the matrix is left as it is.
void kx_graphics_PopMatrix();
void kx_graphics_DrawRect(float x, float y, float w, float h);
void kx_graphics_DrawLine(float x1, float y1, float x2, float y2);
void kx_graphics_DrawOval(float x, float y, float w, float h);
void kx_graphics_DrawPoly(Array<float> verts);
void kx_graphics_DrawPoly2(Array<float> verts, c_Image* image, int frame);
// One frame with its handle at (x, y). A frame index outside the image draws nothing.
void kx_graphics_DrawImage(c_Image* image, float x, float y, int frame);
// One frame rotated (degrees) and scaled about its handle, placed at (x, y).
void kx_graphics_DrawImage2(c_Image* image, float x, float y, float rotation, float scaleX,
                            float scaleY, int frame);
