#include "plain_gl.h"

#include <stddef.h>

#include <algorithm>

#if defined(_WIN32)
void PresentFrame() { SwapBuffers(wglGetCurrentDC()); }
#else
#include <GL/glx.h>
void PresentFrame() { glXSwapBuffers(glXGetCurrentDisplay(), glXGetCurrentDrawable()); }
#endif

std::vector<uint8_t> ReadBackBufferTopFirst(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glReadBuffer(GL_BACK);
  // Four bytes a pixel: every row is aligned whatever the pack alignment.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // OpenGL's rows run bottom first.
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(rgba.begin() + top * rowBytes, rgba.begin() + (top + 1) * rowBytes,
                     rgba.begin() + bottom * rowBytes);
  }
  return rgba;
}
