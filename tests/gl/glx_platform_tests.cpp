// The GLX stand-ins for the Windows calls, on the X display of DISPLAY:
// what the renderer's set-up relies on, and the Windows failure values for
// everything it must survive.
#include <memory>

// Before the X headers, whose macros None and Bool would clash with it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "host_window.h"
#include "platform/native/win_types.h"
#include "window_pixels.h"

namespace {

// The descriptor the renderer asks with: RGBA, double-buffered, 16 colour
// and 16 depth bits, drawable to a window.
PIXELFORMATDESCRIPTOR RendererDescriptor() {
  PIXELFORMATDESCRIPTOR descriptor = {};
  descriptor.nSize = sizeof descriptor;
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cColorBits = 16;
  descriptor.cDepthBits = 16;
  descriptor.iLayerType = PFD_MAIN_PLANE;
  return descriptor;
}

// See pixel_tests.cpp: no window has this id.
constexpr uintptr_t kNoSuchWindow = 0x1FFFFFFE;

HWND AsHwnd(OrvoWord handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

// Windows made on a connection of the test's own, which the test destroys
// natively, as a host does, and whose ids it can choose: X lets a client
// give a new window any id of its own range, the id of one it destroyed
// included, and Xlib takes each new window's id from the display's id
// allocator. So the id of a gone window comes back on purpose, not only
// when the server happens to hand a new client the range of a gone one.
class OwnWindows {
 public:
  OwnWindows() : display_(XOpenDisplay(nullptr)) {}
  ~OwnWindows() {
    if (display_) XCloseDisplay(display_);
  }
  OwnWindows(const OwnWindows&) = delete;
  OwnWindows& operator=(const OwnWindows&) = delete;

  bool Usable() const { return display_ != nullptr; }

  ::Window Make() {
    ::Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0,
                                          0, 0);
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
  }

  // A new window with the id of one destroyed before.
  ::Window MakeWithId(::Window id) {
    auto* connection = reinterpret_cast<_XPrivDisplay>(display_);
    XID (*allocator)(Display*) = connection->resource_alloc;
    chosenId = id;
    connection->resource_alloc = [](Display*) -> XID { return chosenId; };
    ::Window window = Make();
    connection->resource_alloc = allocator;
    return window;
  }

  // Destroyed, and the server has done it when this returns.
  void Destroy(::Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }

 private:
  static inline XID chosenId = 0;
  Display* display_;
};

// Counts the X errors about one resource while it lives, in place of the
// handler in force (the layer's, which drops its connection's errors).
class ErrorsAbout {
 public:
  explicit ErrorsAbout(XID resource) {
    resource_ = resource;
    count_ = 0;
    previous_ = XSetErrorHandler(&ErrorsAbout::Record);
  }
  ~ErrorsAbout() { XSetErrorHandler(previous_); }
  ErrorsAbout(const ErrorsAbout&) = delete;
  ErrorsAbout& operator=(const ErrorsAbout&) = delete;

  int Count() const { return count_; }

 private:
  static int Record(Display*, XErrorEvent* error) {
    if (error->resourceid == resource_) ++count_;
    return 0;
  }

  static inline XID resource_ = 0;
  static inline int count_ = 0;
  XErrorHandler previous_;
};

class GlxPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = HostWindow::Open("platform test", 64, 64);
    if (!window_) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  }
  // The window goes with the test; no context may stay current on it.
  void TearDown() override { wglMakeCurrent(nullptr, nullptr); }

  HWND Window() const { return AsHwnd(window_->Handle()); }
  ::Window WindowId() const { return static_cast<::Window>(window_->Handle()); }

  // The window's device context with the renderer's pixel format set.
  HDC ReadyDeviceContext() { return ReadyDeviceContextOf(Window()); }
  HDC ReadyDeviceContextOf(HWND window) {
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR descriptor = RendererDescriptor();
    int format = ChoosePixelFormat(dc, &descriptor);
    EXPECT_NE(format, 0);
    EXPECT_TRUE(SetPixelFormat(dc, format, &descriptor));
    return dc;
  }

  std::unique_ptr<HostWindow> window_;
};

TEST_F(GlxPlatform, GetDcGivesOneRecordPerExistingWindow) {
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(kNoSuchWindow)), nullptr);

  HDC dc = GetDC(Window());
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDC(Window()), dc) << "the same window gives the same device context";

  std::unique_ptr<HostWindow> other = HostWindow::Open("other window", 64, 64);
  ASSERT_NE(other, nullptr);
  HDC otherDc = GetDC(AsHwnd(other->Handle()));
  EXPECT_NE(otherDc, nullptr);
  EXPECT_NE(otherDc, dc);
}

// X hands the id of a gone window out again; the new window must not
// inherit the old one's pixel format.
TEST_F(GlxPlatform, AWindowIdHandedOutAgainGetsAFreshDeviceContext) {
  OwnWindows windows;
  ASSERT_TRUE(windows.Usable());
  const ::Window gone = windows.Make();
  HDC old = ReadyDeviceContextOf(AsHwnd(gone));
  windows.Destroy(gone);
  const ::Window again = windows.MakeWithId(gone);
  ASSERT_EQ(again, gone) << "the new window has the gone one's id";

  HDC fresh = GetDC(AsHwnd(again));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(wglCreateContext(fresh), nullptr) << "no pixel format set on the new window yet";
  EXPECT_FALSE(SwapBuffers(old)) << "the old window is gone";
  windows.Destroy(again);
}

// The host destroys its window natively while the renderer draws to it.
// Once the X server has told the layer's connection (made sure here by a
// round trip on it), a swap on the window's device context fails and sends
// nothing: no request beyond the test's own round trip reaches the server,
// and no error names the dead window.
// The cases that read what the X server shows run alone (see
// CMakeLists.txt).
using OnTheWindow = GlxPlatform;

// Reads what the X server shows, so it runs alone (see CMakeLists.txt): a
// driver that presents from a thread of its own (zink) sends a frame's
// requests on the layer's connection after the swap returns, and they would
// be counted as the next swap's unless that frame has shown first.
TEST_F(OnTheWindow, SwapToAWindowTheHostDestroyedFailsAndSendsNothing) {
  OwnWindows windows;
  ASSERT_TRUE(windows.Usable());
  const ::Window doomed = windows.Make();
  HDC dc = ReadyDeviceContextOf(AsHwnd(doomed));
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  Display* layer = glXGetCurrentDisplay();  // the layer's own connection
  ASSERT_NE(layer, nullptr);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(SwapBuffers(dc)) << "while the window lives";
  EXPECT_EQ(window_pixels::AwaitShown(doomed, 10, 10, 0x00FF00u), 0x00FF00u)
      << "the last frame before the window goes";

  windows.Destroy(doomed);
  XSync(layer, False);  // the news of the destruction is now queued on it
  ErrorsAbout errors(doomed);
  const unsigned long before = NextRequest(layer);
  EXPECT_FALSE(SwapBuffers(dc));
  XSync(layer, False);  // sends one request, and brings any error in
  EXPECT_EQ(NextRequest(layer) - before, 1u) << "requests sent besides the round trip";
  EXPECT_EQ(errors.Count(), 0) << "errors about the destroyed window";
}

TEST_F(GlxPlatform, ChoosePixelFormatMatchesTheDescriptorOrGivesZero) {
  HDC dc = GetDC(Window());
  PIXELFORMATDESCRIPTOR descriptor = RendererDescriptor();
  EXPECT_NE(ChoosePixelFormat(dc, &descriptor), 0);
  EXPECT_EQ(ChoosePixelFormat(nullptr, &descriptor), 0);
  EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0);

  const struct {
    const char* what;
    void (*change)(PIXELFORMATDESCRIPTOR&);
  } kUnservable[] = {
      {"colour-index pixels", [](PIXELFORMATDESCRIPTOR& d) { d.iPixelType = 1; }},
      {"255 depth bits", [](PIXELFORMATDESCRIPTOR& d) { d.cDepthBits = 255; }},
      {"255 colour bits", [](PIXELFORMATDESCRIPTOR& d) { d.cColorBits = 255; }},
  };
  for (const auto& unservable : kUnservable) {
    PIXELFORMATDESCRIPTOR asked = RendererDescriptor();
    unservable.change(asked);
    EXPECT_EQ(ChoosePixelFormat(dc, &asked), 0) << unservable.what;
  }
}

TEST_F(GlxPlatform, PixelFormatIsSetOnceAndOnlyToOneOfTheWindowsVisual) {
  HDC dc = GetDC(Window());
  PIXELFORMATDESCRIPTOR descriptor = RendererDescriptor();
  int format = ChoosePixelFormat(dc, &descriptor);
  ASSERT_NE(format, 0);

  for (int outOfRange : {0, -1, 1 << 30}) {
    EXPECT_FALSE(SetPixelFormat(dc, outOfRange, &descriptor)) << "format " << outOfRange;
  }
  // A configuration of another visual could never be made current on this
  // window. Numbers are positions in the display's list of configurations.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, reinterpret_cast<uintptr_t>(Window()), &attributes);
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
  int foreign = 0;
  for (int i = 0; i < count && foreign == 0; ++i) {
    int visual = 0;
    glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual);
    if (static_cast<VisualID>(visual) != XVisualIDFromVisual(attributes.visual)) foreign = i + 1;
  }
  XFree(configs);
  XCloseDisplay(display);
  ASSERT_NE(foreign, 0);
  EXPECT_FALSE(SetPixelFormat(dc, foreign, &descriptor)) << "format of another visual";

  EXPECT_TRUE(SetPixelFormat(dc, format, &descriptor));
  EXPECT_TRUE(SetPixelFormat(dc, format, &descriptor)) << "the same format again";
  EXPECT_FALSE(SetPixelFormat(dc, foreign, &descriptor)) << "another format after the first";
  EXPECT_FALSE(SetPixelFormat(nullptr, format, &descriptor));
}

TEST_F(GlxPlatform, ContextNeedsAPixelFormat) {
  EXPECT_EQ(wglCreateContext(nullptr), nullptr);
  EXPECT_EQ(wglCreateContext(GetDC(Window())), nullptr) << "no pixel format set yet";
  EXPECT_NE(wglCreateContext(ReadyDeviceContext()), nullptr);
}

TEST_F(GlxPlatform, ContextDrawsWhenCurrentAndCanBeReleased) {
  HDC dc = ReadyDeviceContext();
  HGLRC context = wglCreateContext(dc);
  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(wglMakeCurrent(nullptr, context)) << "a context needs a device context";
  std::unique_ptr<HostWindow> other = HostWindow::Open("other window", 64, 64);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(wglMakeCurrent(GetDC(AsHwnd(other->Handle())), context))
      << "a window without the context's pixel format";

  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_NE(glGetString(GL_RENDERER), nullptr);
  GLint doubleBuffered = GL_FALSE;
  glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_TRUE(doubleBuffered);

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
}


TEST_F(OnTheWindow, SwapBuffersShowsTheBackBuffer) {
  HDC dc = ReadyDeviceContext();
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, context));

  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  EXPECT_EQ(window_pixels::Read(WindowId(), 10, 10), 0x000000u) << "before the swap";
  EXPECT_TRUE(SwapBuffers(dc));
  EXPECT_EQ(window_pixels::AwaitShown(WindowId(), 10, 10, 0x00FF00u), 0x00FF00u)
      << "after the swap";
}

TEST(GlxPlatformWithoutWindow, FailsWithWindowsValues) {
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_FALSE(SwapBuffers(nullptr));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr)) << "releasing nothing succeeds";
  EXPECT_TRUE(DisableThreadLibraryCalls(nullptr));
}

}  // namespace
