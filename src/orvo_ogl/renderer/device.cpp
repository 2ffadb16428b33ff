// Device set-up: pixel format, rendering context, the driver log lines, the
// initial OpenGL state and the batch defaults.
#include <stdlib.h>
#include <string.h>

#include "orvo_ogl.h"
#include "report.h"

namespace {

// Sides up to which NextPowerOfTwo has a result; also the limit when the
// driver names none.
constexpr int32_t kLargestPowerOfTwoSide = 1 << 30;

const PIXELFORMATDESCRIPTOR kPixelFormat = {
    40,  // nSize
    1,   // nVersion
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA,
    16,                      // cColorBits
    0, 0, 0, 0, 0, 0, 0, 0,  // colour bits and shifts: any
    0, 0, 0, 0, 0,           // no accumulation buffer
    16,                      // cDepthBits
    0,                       // cStencilBits
    0,                       // cAuxBuffers
    PFD_MAIN_PLANE,
    0,        // bReserved
    0, 0, 0,  // layer, visible and damage masks
};

// glGetString gives null without a current context or on a driver fault;
// "%s" must never see that.
const char* DriverString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "unknown";
}

// A driver that answers nothing sensible leaves the limit of NextPowerOfTwo.
int32_t MaxTextureSide() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side > 0 && side < kLargestPowerOfTwoSide ? side : kLargestPowerOfTwoSide;
}

}  // namespace

// Set-up is made once per object: a second call would make another
// context and another vertex buffer and lose the first ones. A call after a
// failed one tries again from the start.
bool ORVO_OGL::Core_Setup() {
  ORVO_ENTRY();
  if (phase != Phase::NotSetUp) {
    ORVO_REPORT(CoreSetupAgain);
    return true;
  }
  return SetupDevice();
}

bool ORVO_OGL::SetupDevice() {
  // A window handle of 0 would give the device context of the whole screen.
  HWND window = reinterpret_cast<HWND>(host->State_Get(STATE_WINDOW));
  if (!window) {
    ORVO_REPORT(CoreSetupNoWindow);
    return false;
  }

  HDC earlierDc = hdc;
  hdc = GetDC(window);
  if (!hdc) ORVO_REPORT(CoreSetupNoDeviceContext, ReportHex(window));
  int format = ChoosePixelFormat(hdc, &kPixelFormat);
  if (format == 0) {
    ORVO_REPORT(CoreSetupNoPixelFormat);
    return false;
  }
  if (!SetPixelFormat(hdc, format, &kPixelFormat)) {
    ORVO_REPORT(CoreSetupPixelFormatRefused, format);
    return false;
  }
  // A context an earlier, failed attempt made on this device context is
  // taken again rather than lost.
  if (!hglrc || hdc != earlierDc) hglrc = wglCreateContext(hdc);
  if (!hglrc) {
    ORVO_REPORT(CoreSetupNoContext);
    return false;
  }
  if (!wglMakeCurrent(hdc, hglrc)) {
    ORVO_REPORT(CoreSetupNotCurrent);
    return false;
  }

  host->Core_Log("OGL Driver: %s (hrmmm)", DriverString(GL_RENDERER));
  host->Core_Log("Description: %s", DriverString(GL_VENDOR));
  host->Core_Log("Version: %s", DriverString(GL_VERSION));
  // Through our own operation 16, which the forwarding base passes on.
  int32_t height = State_Get(STATE_HEIGHT);
  int32_t width = State_Get(STATE_WIDTH);
  host->Core_Log("Mode: %d x %d\n", static_cast<int>(width), static_cast<int>(height));

  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  maxTextureSide = MaxTextureSide();

  surfaceList = nullptr;
  if (!ResetBatchState()) {
    ORVO_REPORT(CoreSetupNoVertexBuffer, VERTEX_BUFFER_BYTES);
    return false;
  }

  // Opaque black, depth 1 and an identity model-view matrix; the first
  // Frame_End shows the first picture.
  phase = Phase::BeforeFirstFrame;
  Frame_Clear(0);
  return true;
}

// The batch defaults are recorded, not applied: the first Frame_Begin sets
// the blend function.
bool ORVO_OGL::ResetBatchState() {
  primType = PRIM_QUADS;
  blendMode = DEFAULT_BLEND_MODE;
  boundSurface = 0;
  return block.Take();
}
