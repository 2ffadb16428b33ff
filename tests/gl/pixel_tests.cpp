// The native plug-in orvo_ogl.so on real OpenGL (Mesa on the X display of
// DISPLAY): every pixel scenario as its own test case, each on a new window
// and a fresh renderer object, plus the set-up failures only a native build
// can provoke.
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>

// Before the X headers, whose macros None and Bool would clash with it.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "host_window.h"
#include "pixel_scenarios.h"
#include "plugin_library.h"
#include "recording_host.h"
#include "window_pixels.h"

namespace pixel_scenarios {

// Names the scenario in gtest's messages.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

}  // namespace pixel_scenarios

namespace {

using pixel_scenarios::kWindowHeight;
using pixel_scenarios::kWindowWidth;
using pixel_scenarios::Scenario;

// No X client has this many connections open before it, so no window has
// this id (resource ids carry the client's number in their upper bits).
constexpr OrvoWord kNoSuchWindow = 0x1FFFFFFE;

// The plug-in stays loaded for the whole program: the renderer never
// releases its display connection or its contexts, so unloading it would
// leave them behind without their owner.
const PluginLibrary* Plugin() {
  static std::string error;
  static std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(ORVO_PLUGIN_PATH, &error);
  EXPECT_NE(plugin, nullptr) << error;
  return plugin.get();
}

class PixelScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(PixelScenario, DrawsWhatTheInterfacePromises) {
  std::unique_ptr<HostWindow> window =
      HostWindow::Open("pixel scenario", kWindowWidth, kWindowHeight);
  if (!window) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);

  RecordingHost host;
  host.window = window->Handle();
  host.width = kWindowWidth;
  host.height = kWindowHeight;
  ORVO* renderer = plugin->Initialize(&host);
  ASSERT_NE(renderer, nullptr);

  std::vector<std::string> failures = pixel_scenarios::RunScenario(GetParam(), *renderer, host);
  renderer->Core_Release();  // down to 0: the next test gets a new object
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Renderer, PixelScenario, ::testing::ValuesIn(pixel_scenarios::Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// An untextured square with its top-left corner at (left, top).
Quad OpaqueRedSquare(float left, float top, float side) {
  Quad quad = {};
  const float corners[4][2] = {{left, top}, {left + side, top}, {left + side, top + side},
                               {left, top + side}};
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i] = {corners[i][0], corners[i][1], 0, 0xFFFF0000u, 0, 0};
  }
  quad.blend = MIX_ALPHA;
  return quad;
}

// CTest runs this program once per OpenGL implementation, chosen by the
// environment, and names it in ORVO_TEST_DRIVER: the renderer must then be
// drawing on that one, not on another that Mesa fell back to.
TEST(Driver, IsTheOneTheTestIsNamedFor) {
  const char* driver = getenv("ORVO_TEST_DRIVER");
  if (!driver) GTEST_SKIP() << "ORVO_TEST_DRIVER names no driver";
  std::unique_ptr<HostWindow> window = HostWindow::Open("driver", 64, 64);
  if (!window) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);
  RecordingHost host;
  host.window = window->Handle();
  ORVO* renderer = plugin->Initialize(&host);
  ASSERT_TRUE(renderer->Core_Setup());

  const GLubyte* name = glGetString(GL_RENDERER);
  const std::string rendererName = name ? reinterpret_cast<const char*>(name) : "";
  EXPECT_EQ(rendererName.rfind(driver, 0), 0u)
      << "GL_RENDERER is \"" << rendererName << "\", expected it to start with " << driver;
  pixel_scenarios::ReleaseCurrentContext();
  renderer->Core_Release();
}

// The scenarios read each frame just before Frame_End; this shows that
// Frame_End itself draws what is still queued and swaps it onto the window.
// (OnTheWindow tests read what the X server shows, so they run alone.)
TEST(OnTheWindow, FrameEndShowsTheQueuedPrimitives) {
  std::unique_ptr<HostWindow> window = HostWindow::Open("frame end", kWindowWidth, kWindowHeight);
  if (!window) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);
  RecordingHost host;
  host.window = window->Handle();
  ORVO* renderer = plugin->Initialize(&host);
  ASSERT_TRUE(renderer->Core_Setup());

  Quad quad = OpaqueRedSquare(100, 100, 100);
  renderer->Frame_Begin(0);
  renderer->Frame_Clear(0x0000FFu);
  renderer->Draw_Quad(&quad);
  renderer->Frame_End();

  EXPECT_EQ(window_pixels::AwaitShown(host.window, 150, 150, 0xFF0000u), 0xFF0000u) << "the quad";
  EXPECT_EQ(window_pixels::AwaitShown(host.window, 50, 150, 0x0000FFu), 0x0000FFu)
      << "the cleared window";
  pixel_scenarios::ReleaseCurrentContext();
  renderer->Core_Release();
}

// The host destroys its window while the renderer still draws to it: every
// operation returns, the process lives on (an X error must not end it), and
// a new renderer object on a new window draws as usual.
TEST(WindowDestroyed, DrawingOnGoesNowhereAndANewWindowDrawsAsUsual) {
  std::unique_ptr<HostWindow> window = HostWindow::Open("destroyed", kWindowWidth, kWindowHeight);
  if (!window) GTEST_SKIP() << "no X display to open a window on (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);
  RecordingHost host;
  host.window = window->Handle();
  ORVO* renderer = plugin->Initialize(&host);
  ASSERT_TRUE(renderer->Core_Setup());
  Quad quad = OpaqueRedSquare(10, 10, 50);

  window.reset();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(renderer->Frame_Begin(0));
    renderer->Frame_Clear(0x0000FFu);
    renderer->Draw_Quad(&quad);
    renderer->Draw_Line(0, 0, 100, 100, 0xFFFFFFFFu, 0);
    renderer->View_SetClip(1, 2, 3, 4);
    renderer->Frame_End();
  }
  SurfaceId surface = renderer->Surface_Create(4, 4);
  renderer->Surface_Free(surface);
  EXPECT_TRUE(renderer->Core_Setup()) << "set up already, on the window that is gone";
  pixel_scenarios::ReleaseCurrentContext();
  renderer->Core_Release();

  std::unique_ptr<HostWindow> next = HostWindow::Open("after", kWindowWidth, kWindowHeight);
  ASSERT_NE(next, nullptr);
  RecordingHost nextHost;
  nextHost.window = next->Handle();
  ORVO* fresh = plugin->Initialize(&nextHost);
  ASSERT_TRUE(fresh->Core_Setup());
  fresh->Frame_Begin(0);
  fresh->Frame_Clear(0x0000FFu);
  fresh->Draw_Quad(&quad);
  fresh->View_SetTransform(0, 0, 0, 0, 0, 1, 0);  // draws what is queued
  uint8_t pixel[4] = {};
  glReadPixels(30, kWindowHeight - 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255) << "the quad, red";
  EXPECT_EQ(pixel[2], 0);
  fresh->Frame_End();
  pixel_scenarios::ReleaseCurrentContext();
  fresh->Core_Release();
}

// Core_Setup without a usable window fails and draws nothing; the process
// lives on (an X error must not end it).
class SetupWithoutAWindow : public ::testing::TestWithParam<OrvoWord> {};

TEST_P(SetupWithoutAWindow, Fails) {
  std::unique_ptr<HostWindow> window = HostWindow::Open("display probe", 16, 16);
  if (!window) GTEST_SKIP() << "no X display (DISPLAY is not usable)";
  const PluginLibrary* plugin = Plugin();
  ASSERT_NE(plugin, nullptr);

  RecordingHost host;
  host.window = GetParam();
  ORVO* renderer = plugin->Initialize(&host);
  ASSERT_NE(renderer, nullptr);
  EXPECT_FALSE(renderer->Core_Setup());
  EXPECT_TRUE(host.logLines.empty()) << "a failed set-up writes no log line";
  renderer->Core_Release();
}

INSTANTIATE_TEST_SUITE_P(Renderer, SetupWithoutAWindow,
                         ::testing::Values(OrvoWord{0}, kNoSuchWindow),
                         [](const ::testing::TestParamInfo<OrvoWord>& info) {
                           return std::string(info.param == 0 ? "window_0" : "unknown_window");
                         });

}  // namespace
