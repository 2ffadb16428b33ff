#include "screenshot.h"

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>

#include <algorithm>

// The renderer queues primitives and draws them only at a flush, so the
// frame is complete in the back buffer only once the queue is drawn:
// View_SetClip(0, 0, 0, 0) draws it (and leaves clipping off, which changes
// nothing at the end of a frame). The back buffer is then read before
// Frame_End swaps it. Reading the front buffer after the swap is not
// reliable: it holds what the window shows, which another window or the
// window system may have covered, and after the swap the back buffer's
// content is undefined.
Picture ReadFrameBeforeSwap(ORVO& renderer, int width, int height) {
  renderer.View_SetClip(0, 0, 0, 0);

  Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  glReadBuffer(GL_BACK);
  // Four bytes per pixel: every row is aligned whatever the pack alignment.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());

  // OpenGL's rows run bottom first; a picture's run top first.
  size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(picture.rgba.begin() + top * rowBytes,
                     picture.rgba.begin() + (top + 1) * rowBytes,
                     picture.rgba.begin() + bottom * rowBytes);
  }
  return picture;
}
