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
  HDC ReadyDeviceContext() {
    HDC dc = GetDC(Window());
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

// X gives a new client's first window the id of a gone one; the new window
// must not inherit the old one's pixel format.
TEST_F(GlxPlatform, AWindowIdHandedOutAgainGetsAFreshDeviceContext) {
  HDC old = ReadyDeviceContext();
  OrvoWord id = window_->Handle();
  window_.reset();
  window_ = HostWindow::Open("platform test, again", 64, 64);
  ASSERT_NE(window_, nullptr);
  if (window_->Handle() != id) GTEST_SKIP() << "the X server gave the new window another id";

  HDC fresh = GetDC(Window());
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(wglCreateContext(fresh), nullptr) << "no pixel format set on the new window yet";
  EXPECT_FALSE(SwapBuffers(old)) << "the old window is gone";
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

// Reads what the X server shows, so it runs alone (see CMakeLists.txt).
using OnTheWindow = GlxPlatform;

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
