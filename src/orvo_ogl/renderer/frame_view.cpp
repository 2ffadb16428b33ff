// Frames, clearing, clipping and the view transform.
//
// A frame owns one level of three OpenGL stacks: the projection matrix, the
// model-view matrix and the depth and lighting attributes, pushed by
// Frame_Begin and popped by Frame_End. What Frame_Begin enables and Frame_End
// does not restore (blending, the texture environment, the scissor settings,
// the batcher's texture) stays after the frame.
#include <math.h>

#include "frame_figures.h"
#include "orvo_ogl.h"
#include "report.h"

namespace {

struct ClearColour {
  uint32_t red, green, blue, alpha;
};

// A value that fits in 24 bits is opaque 0xRRGGBB; a larger one is
// 0xRRGGBBAA. This is not the layout of vertex colours.
ClearColour SplitClearColour(uint32_t colour) {
  if (colour < 0x1000000u) {
    return {(colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu, 255u};
  }
  return {colour >> 24, (colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu};
}

// A clear obeys the depth mask, which a primitive without MIX_DEPTH turns
// off (and which, turned off before the first frame, every Frame_End puts
// back off): depth writes are on for the clear alone. This changes the mask
// behind the batcher's record of the blend mode, so the attribute stack
// gives it back as it was, without a record of its own.
void ClearColourAndDepth() {
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPopAttrib();
}

// An identity in whichever matrix is current, with no glMatrixMode of its
// own: in a frame the model-view (Frame_Begin leaves GL_MODELVIEW current),
// between frames the projection (the pops of the frame's end leave
// GL_PROJECTION current), before the first frame OpenGL's initial
// model-view.
void LoadIdentityIntoCurrentMatrix() { glLoadIdentity(); }

}  // namespace

bool ORVO_OGL::Frame_Begin(CanvasId canvas) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(FrameBeginNotSetUp, ReportHex(canvas));
    return false;
  }
  // A second level of the stacks would never be popped: the open frame's
  // level goes first, and its queue is dropped with its buffer below.
  if (phase == Phase::InFrame) {
    ORVO_REPORT(FrameBeginInFrame, ReportHex(canvas));
    PopFrameState();
  }

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  if (canvas == 0) {
    // One unit per pixel, y running down from the window's top-left corner.
    int32_t width = host->State_Get(STATE_WIDTH);
    int32_t height = host->State_Get(STATE_HEIGHT);
    if (width > 0 && height > 0) {
      glOrtho(0, width, height, 0, -1, 1);
      glViewport(0, 0, width, height);
    } else {
      // A minimised window's client area is 0 x 0. glOrtho refuses equal
      // bounds and glViewport a negative side, each with an OpenGL error
      // that the engine's own checks would take for theirs: a screen
      // without pixels keeps the identity projection and gets a viewport
      // of none, on which nothing is drawn.
      glViewport(0, 0, 0, 0);
    }
  }
  // A canvas leaves the identity projection and the viewport as they were;
  // the frame is still drawn to the window.

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);

  // From 0, only the alpha bit differs: one glBlendFunc. The texture
  // environment and the depth state are left as they are.
  blendMode = 0;
  ApplyBlendMode(DEFAULT_BLEND_MODE);
  glDepthFunc(GL_LEQUAL);

  // Whatever was queued is dropped with the block's runs, so nothing
  // counts as queued in it.
  if (block.primCount() != 0 || block.RunOpen()) {
    ORVO_REPORT(FrameBeginQueued, ReportHex(canvas), block.primCount(),
                ReportPrimitiveName(primType), block.RunOpen() ? " and a Batch_Open run open" : "");
  }
  // Set-up made the block, and from then on it is in hand or kept between
  // frames: taking it again allocates nothing, so it cannot fail.
  block.Take();
  phase = Phase::InFrame;
  return true;
}

// Without an open frame there is nothing to pop, and a swap would show a
// back buffer that no frame drew.
void ORVO_OGL::Frame_End() {
  ORVO_ENTRY();
  if (phase != Phase::InFrame) {
    ORVO_REPORT(FrameEndNoFrame);
    return;
  }
  ORVO_FIGURES_RUN_ENDS(RunEnd::FrameEnd);
  FlushBatchForNextFrame();
  PopFrameState();
  phase = Phase::BetweenFrames;
  SwapBuffers(hdc);
  ORVO_REPORT_OPENGL_ERRORS("at the end of the frame");
  ORVO_REPORT_FRAME_END();
  ORVO_FIGURES_FRAME_END();
}

// The frame's level of the stacks, in the reverse order of Frame_Begin's
// pushes; the matrix mode stays GL_PROJECTION.
void ORVO_OGL::PopFrameState() {
  glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

// Does not flush: what is queued stays queued.
void ORVO_OGL::Frame_Clear(uint32_t colour) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(FrameClearNotSetUp, colour);
    return;
  }
  ClearColour c = SplitClearColour(colour);
  glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
  ClearColourAndDepth();
  LoadIdentityIntoCurrentMatrix();
}

// The rectangle is in OpenGL's window coordinates, y measured up from the
// bottom edge, while the frame's projection has y = 0 at the top; it is
// passed on unconverted, as hosts expect.
// A negative size, which OpenGL refuses with an error, clips to nothing.
void ORVO_OGL::View_SetClip(int32_t x, int32_t y, int32_t width, int32_t height) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(ViewSetClipNotSetUp, x, y, width, height);
    return;
  }
  ORVO_FIGURES_RUN_ENDS(RunEnd::Clip);
  FlushBatch();
  if (x == 0 && y == 0 && width == 0 && height == 0) {
    int32_t screenHeight = host->State_Get(STATE_HEIGHT);
    int32_t screenWidth = host->State_Get(STATE_WIDTH);
    glScissor(0, 0, screenWidth, screenHeight);
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  if (width < 0 || height < 0) {
    ORVO_REPORT(ViewSetClipNegative, x, y, width, height);
    if (width < 0) width = 0;
    if (height < 0) height = 0;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
}

// A point is rotated about the origin by angle degrees, then scaled, then
// moved by (-x, -y). The third and fourth values have no effect. A value
// that is not finite would make every later vertex not a number: it resets
// the view as a vertical scale of 0 does.
void ORVO_OGL::View_SetTransform(float x, float y, float unusedA, float unusedB, float angle,
                                 float scaleX, float scaleY) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(ViewSetTransformNotSetUp, x, y, unusedA, unusedB, angle, scaleX, scaleY);
    return;
  }
  ORVO_FIGURES_RUN_ENDS(RunEnd::Transform);
  FlushBatch();
  bool finite = isfinite(x) && isfinite(y) && isfinite(angle) && isfinite(scaleX) &&
                isfinite(scaleY);
  if (!finite) {
    ORVO_REPORT(ViewSetTransformNotFinite, x, y, unusedA, unusedB, angle, scaleX, scaleY);
  }
  if (scaleY == 0.0f || !finite) {
    LoadIdentityIntoCurrentMatrix();
    return;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-x, -y, 0.0f);
  glScalef(scaleX, scaleY, 1.0f);
  glRotatef(angle, 0.0f, 0.0f, 1.0f);
}

void ORVO_OGL::Op_94(OrvoWord) { ORVO_ENTRY(); }
void ORVO_OGL::Op_95(OrvoWord) { ORVO_ENTRY(); }
OrvoWord ORVO_OGL::Op_108(OrvoWord) {
  ORVO_ENTRY();
  return 0;
}
