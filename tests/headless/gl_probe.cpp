// Counts calls of the OpenGL entry points the renderer device uses. The test program is linked
// with --wrap for each, so every call from the libraries reaches the counter before OpenGL.
#include "tests/headless/gl_probe.h"

#include <GL/gl.h>

namespace {
// One counter is shared by every wrapper that KX_GL_PROBE defines below.
int64_t gl_calls = 0;
}  // namespace

// The total counts calls since the program started, so a test compares a value taken before its
// own calls with one taken after them.
int64_t GlCallsMade() { return gl_calls; }

// With --wrap, the linker sends each call of name to __wrap_name and binds __real_name to the true
// entry point, so the wrapper counts the call and then forwards it unchanged.
#define KX_GL_PROBE(ret, name, params, args) \
  extern "C" ret __real_##name params;       \
  extern "C" ret __wrap_##name params {      \
    ++gl_calls;                              \
    return __real_##name args;               \
  }

// Only names that are also given to --wrap at link time are counted; calls of any other entry
// point go straight to OpenGL.
KX_GL_PROBE(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
KX_GL_PROBE(void, glMatrixMode, (GLenum mode), (mode))
KX_GL_PROBE(void, glEnableClientState, (GLenum array), (array))
KX_GL_PROBE(void, glEnable, (GLenum cap), (cap))
KX_GL_PROBE(void, glDisable, (GLenum cap), (cap))
KX_GL_PROBE(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
KX_GL_PROBE(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
KX_GL_PROBE(void, glClear, (GLbitfield mask), (mask))
KX_GL_PROBE(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
KX_GL_PROBE(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),
            (mode, count, type, indices))
KX_GL_PROBE(void, glReadPixels,
            (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),
            (x, y, w, h, format, type, pixels))
KX_GL_PROBE(void, glGenTextures, (GLsizei n, GLuint* names), (n, names))
KX_GL_PROBE(void, glBindTexture, (GLenum target, GLuint name), (target, name))
KX_GL_PROBE(void, glTexSubImage2D,
            (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
             GLenum type, const void* pixels),
            (target, level, x, y, w, h, format, type, pixels))
KX_GL_PROBE(void, glDeleteTextures, (GLsizei n, const GLuint* names), (n, names))
