#include "screenshot.h"

#include "plain_gl.h"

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
  return Picture{width, height, ReadBackBufferTopFirst(width, height)};
}
