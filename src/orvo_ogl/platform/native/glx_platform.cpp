// The Windows calls of the renderer over Xlib and GLX, with the results the
// renderer expects of them:
//   GetDC             a device context for an X11 window id: one record per
//                     window, so the same window gives the same HDC;
//   ChoosePixelFormat a GLXFBConfig that matches the descriptor and the
//                     window's own visual (X fixes it at window creation),
//                     numbered from 1 in the display's list of configs;
//   SetPixelFormat    fixes that number for the window, once;
//   wglCreateContext, wglMakeCurrent, SwapBuffers over GLX.
// Every failure gives the Windows failure value (null, 0 or FALSE); no X
// error may end the process, so the calls that can raise one run under a
// temporary error handler, and errors that OpenGL raises on the layer's own
// connection by itself are dropped.
//
// What it does not do: it never closes its display connection, never frees
// a device context record and never destroys a GLX context, as the renderer
// releases none of them either.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdlib.h>

#include "win_types.h"

struct HDC__ {
  Window window;    // None once the window is destroyed
  VisualID visual;  // the window's visual, fixed when the window was made
  int pixelFormat;  // 0 until SetPixelFormat
  HDC__* next;
};

struct HGLRC__ {
  GLXContext context;
  int pixelFormat;  // of the device context it was made on
  HGLRC__* next;
};

namespace {

constexpr int kNoPixelFormat = 0;

// The renderer's own connection, opened by the first GetDC; windows of other
// connections on the same server are reached through it by their ids.
Display* display;
HDC__* deviceContexts;  // newest first
// Every context made, as the system keeps its contexts: a host may drop the
// renderer that holds the only handle, and the record must not be lost.
HGLRC__* renderingContexts;  // newest first

// The handler that was in force when the connection was opened: errors of
// other connections still go to it.
XErrorHandler hostErrorHandler;

// OpenGL raises X errors on our connection of its own accord once the host
// has destroyed its window (Mesa asks for the size of a window that is
// gone), and Xlib's default handler would end the process: our
// connection's errors are dropped.
int DropOwnConnectionErrors(Display* connection, XErrorEvent* event) {
  if (connection == display) return 0;
  return hostErrorHandler ? hostErrorHandler(connection, event) : 0;
}

Display* OpenDisplayOnce() {
  if (display) return display;
  display = XOpenDisplay(nullptr);
  if (display) hostErrorHandler = XSetErrorHandler(&DropOwnConnectionErrors);
  return display;
}

// Collects the X errors of the requests made while it lives instead of
// letting Xlib's default handler end the process.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* connection) : connection_(connection) {
    XSync(connection_, False);  // errors of earlier requests are not ours
    errorSeen = false;
    previous_ = XSetErrorHandler(&XErrorTrap::Record);
  }
  ~XErrorTrap() { XSetErrorHandler(previous_); }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server's answers to everything sent, then tells whether
  // any of them was an error.
  bool Failed() {
    XSync(connection_, False);
    return errorSeen;
  }

 private:
  static int Record(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
  }

  static inline bool errorSeen = false;
  Display* connection_;
  int (*previous_)(Display*, XErrorEvent*);
};

HDC__* FindDeviceContext(Window window) {
  for (HDC__* dc = deviceContexts; dc; dc = dc->next) {
    if (dc->window == window) return dc;
  }
  return nullptr;
}

// X hands a destroyed window's id out again, so a record must not outlive
// its window: the display tells of each destruction, and the record of that
// window is retired (not freed: a renderer may still hold it). This takes
// the news that has arrived, without waiting for the server.
void RetireWindowsReportedDestroyed() {
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != DestroyNotify) continue;
    if (HDC__* dc = FindDeviceContext(event.xdestroywindow.window)) dc->window = None;
  }
}

// Every destruction up to now, after a round trip to the server.
void RetireDestroyedWindows() {
  XSync(display, False);
  RetireWindowsReportedDestroyed();
}

// The visual of an existing window, which from now on reports its
// destruction to us; 0 when no window has that id.
VisualID WatchWindow(Window window) {
  XWindowAttributes attributes;
  XErrorTrap trap(display);
  Status found = XGetWindowAttributes(display, window, &attributes);
  XSelectInput(display, window, StructureNotifyMask);
  if (trap.Failed() || !found) return 0;
  return XVisualIDFromVisual(attributes.visual);
}

// Every frame-buffer configuration of the display's default screen; a pixel
// format number is a position in this list, counted from 1.
class ConfigList {
 public:
  ConfigList() : configs_(glXGetFBConfigs(display, DefaultScreen(display), &count_)) {}
  ~ConfigList() {
    if (configs_) XFree(configs_);
  }
  ConfigList(const ConfigList&) = delete;
  ConfigList& operator=(const ConfigList&) = delete;

  int Count() const { return configs_ ? count_ : 0; }
  GLXFBConfig At(int pixelFormat) const { return configs_[pixelFormat - 1]; }
  bool Holds(int pixelFormat) const { return pixelFormat >= 1 && pixelFormat <= Count(); }

 private:
  int count_ = 0;
  GLXFBConfig* configs_;
};

int ConfigAttribute(GLXFBConfig config, int attribute) {
  int value = 0;
  glXGetFBConfigAttrib(display, config, attribute, &value);
  return value;
}

// A configuration serves a window only through that window's visual.
bool ServesVisual(GLXFBConfig config, VisualID visual) {
  return static_cast<VisualID>(ConfigAttribute(config, GLX_VISUAL_ID)) == visual;
}

// What the descriptor asks for, as GLX attributes with their least values;
// the bit counts of 0 ask for nothing.
bool MatchesDescriptor(GLXFBConfig config, const PIXELFORMATDESCRIPTOR& descriptor) {
  if (descriptor.iPixelType != PFD_TYPE_RGBA) return false;
  if (!(ConfigAttribute(config, GLX_RENDER_TYPE) & GLX_RGBA_BIT)) return false;
  if ((descriptor.dwFlags & PFD_DRAW_TO_WINDOW) &&
      !(ConfigAttribute(config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT)) {
    return false;
  }
  if ((descriptor.dwFlags & PFD_DOUBLEBUFFER) && !ConfigAttribute(config, GLX_DOUBLEBUFFER)) {
    return false;
  }
  const struct {
    int attribute;
    BYTE least;
  } kLeastSizes[] = {
      {GLX_BUFFER_SIZE, descriptor.cColorBits},    {GLX_RED_SIZE, descriptor.cRedBits},
      {GLX_GREEN_SIZE, descriptor.cGreenBits},     {GLX_BLUE_SIZE, descriptor.cBlueBits},
      {GLX_ALPHA_SIZE, descriptor.cAlphaBits},     {GLX_DEPTH_SIZE, descriptor.cDepthBits},
      {GLX_STENCIL_SIZE, descriptor.cStencilBits}, {GLX_AUX_BUFFERS, descriptor.cAuxBuffers},
  };
  for (const auto& size : kLeastSizes) {
    if (ConfigAttribute(config, size.attribute) < size.least) return false;
  }
  return true;
}

}  // namespace

extern "C" {

HDC GetDC(HWND window) {
  Window id = static_cast<Window>(reinterpret_cast<uintptr_t>(window));
  if (id == None || !OpenDisplayOnce()) return nullptr;
  RetireDestroyedWindows();
  if (HDC__* known = FindDeviceContext(id)) return known;
  VisualID visual = WatchWindow(id);
  if (visual == 0) return nullptr;
  // The C runtime's memory, as the plug-in's own: no exception to throw.
  auto* dc = static_cast<HDC__*>(malloc(sizeof(HDC__)));
  if (!dc) return nullptr;
  *dc = {id, visual, kNoPixelFormat, deviceContexts};
  deviceContexts = dc;
  return dc;
}

// The first configuration in the display's list that serves both the
// window and the descriptor.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
  if (!dc || !descriptor) return 0;
  ConfigList configs;
  for (int format = 1; format <= configs.Count(); ++format) {
    GLXFBConfig config = configs.At(format);
    if (ServesVisual(config, dc->visual) && MatchesDescriptor(config, *descriptor)) return format;
  }
  return 0;
}

// Like Windows, a window's format is set once: the same one again succeeds,
// another fails. The descriptor only documents the caller's intent.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
  if (!dc) return FALSE;
  if (dc->pixelFormat != kNoPixelFormat) return dc->pixelFormat == format;
  ConfigList configs;
  if (!configs.Holds(format) || !ServesVisual(configs.At(format), dc->visual)) return FALSE;
  dc->pixelFormat = format;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  if (!dc || dc->pixelFormat == kNoPixelFormat) return nullptr;
  ConfigList configs;
  if (!configs.Holds(dc->pixelFormat)) return nullptr;
  XErrorTrap trap(display);
  GLXContext context =
      glXCreateNewContext(display, configs.At(dc->pixelFormat), GLX_RGBA_TYPE, nullptr, True);
  if (trap.Failed() || !context) return nullptr;
  auto* made = static_cast<HGLRC__*>(malloc(sizeof(HGLRC__)));
  if (!made) {
    glXDestroyContext(display, context);
    return nullptr;
  }
  *made = {context, dc->pixelFormat, renderingContexts};
  renderingContexts = made;
  return made;
}

// A null context releases the thread's current one, whatever the dc. As on
// Windows, a context serves only windows of the pixel format it was made for.
BOOL wglMakeCurrent(HDC dc, HGLRC context) {
  if (!context) {
    if (!display) return TRUE;
    return glXMakeCurrent(display, None, nullptr) ? TRUE : FALSE;
  }
  if (!dc || dc->window == None || dc->pixelFormat != context->pixelFormat) return FALSE;
  XErrorTrap trap(display);
  Bool made = glXMakeCurrent(display, dc->window, context->context);
  return made && !trap.Failed() ? TRUE : FALSE;
}

// The host may destroy its window while the renderer still draws to it:
// once the display has said so, swaps fail at once, as on Windows. Until
// then a swap raises an X error on our connection, which is dropped; no
// round trip per frame is spent to find out sooner.
BOOL SwapBuffers(HDC dc) {
  if (!dc) return FALSE;
  RetireWindowsReportedDestroyed();
  if (dc->window == None) return FALSE;
  glXSwapBuffers(display, dc->window);
  return TRUE;
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}  // extern "C"
