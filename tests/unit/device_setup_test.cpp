// Device set-up on the fake platform and the recording OpenGL: the order of
// its steps, what each failure leaves behind, the log lines, the pixel
// format, the initial state; and Frame_Clear's colour layouts.
#include <string>
#include <utility>
#include <vector>

#include "expectations.h"
#include "renderer_fixture.h"

namespace {

using fake_platform::Step;
using Trace = std::vector<std::string>;

const Trace kPlatformSteps = {
    "GetDC(window)",         "ChoosePixelFormat(dc)",  "SetPixelFormat(dc, 7)",
    "wglCreateContext(dc)",  "wglMakeCurrent(dc, rc)",
};
const Trace kDriverQueries = {
    "glGetString(GL_RENDERER)",
    "glGetString(GL_VENDOR)",
    "glGetString(GL_VERSION)",
};
const Trace kInitialState = {
    "glEnable(GL_TEXTURE_2D)",
    "glShadeModel(GL_SMOOTH)",
    "glClearColor(0, 0, 0, 0)",
    "glClearDepth(1)",
    "glEnable(GL_DEPTH_TEST)",
    "glDepthFunc(GL_LEQUAL)",
    "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
    "glGetIntegerv(GL_MAX_TEXTURE_SIZE)",
};
const Trace kFirstClear = {
    "glClearColor(0, 0, 0, 1)",
    "glPushAttrib(GL_DEPTH_BUFFER_BIT)",
    "glDepthMask(GL_TRUE)",
    "glClear(GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT)",
    "glPopAttrib()",
    "glLoadIdentity()",
};
const std::vector<std::string> kLogLines = {
    "OGL Driver: Recording renderer (hrmmm)",
    "Description: Tests",
    "Version: 1.1 recorded",
    "Mode: 800 x 600\n",
};

Trace FirstSteps(size_t count) {
  return Trace(kPlatformSteps.begin(), kPlatformSteps.begin() + count);
}

Trace Joined(std::initializer_list<Trace> parts) {
  Trace joined;
  for (const Trace& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Every field of a descriptor by name, so a difference names its field.
std::vector<std::pair<std::string, unsigned>> Fields(const PIXELFORMATDESCRIPTOR& d) {
  return {
      {"nSize", d.nSize},
      {"nVersion", d.nVersion},
      {"dwFlags", d.dwFlags},
      {"iPixelType", d.iPixelType},
      {"cColorBits", d.cColorBits},
      {"cRedBits", d.cRedBits},
      {"cRedShift", d.cRedShift},
      {"cGreenBits", d.cGreenBits},
      {"cGreenShift", d.cGreenShift},
      {"cBlueBits", d.cBlueBits},
      {"cBlueShift", d.cBlueShift},
      {"cAlphaBits", d.cAlphaBits},
      {"cAlphaShift", d.cAlphaShift},
      {"cAccumBits", d.cAccumBits},
      {"cAccumRedBits", d.cAccumRedBits},
      {"cAccumGreenBits", d.cAccumGreenBits},
      {"cAccumBlueBits", d.cAccumBlueBits},
      {"cAccumAlphaBits", d.cAccumAlphaBits},
      {"cDepthBits", d.cDepthBits},
      {"cStencilBits", d.cStencilBits},
      {"cAuxBuffers", d.cAuxBuffers},
      {"iLayerType", d.iLayerType},
      {"bReserved", d.bReserved},
      {"dwLayerMask", d.dwLayerMask},
      {"dwVisibleMask", d.dwVisibleMask},
      {"dwDamageMask", d.dwDamageMask},
  };
}

using DeviceSetupTest = RendererTest;

// The batch fields as construction left them.
void ExpectBatchFieldsUntouched(const ORVO_OGL& renderer) {
  EXPECT_EQ(renderer.block.vertexBuffer(), nullptr);
  EXPECT_EQ(renderer.block.primCount(), 0);
  EXPECT_EQ(renderer.primType, 0);
  EXPECT_EQ(renderer.blendMode, 0);
  EXPECT_EQ(renderer.boundSurface, 0u);
}

}  // namespace

TEST_F(DeviceSetupTest, RunsItsStepsInOrderAndEndsWithTheFirstClear) {
  ASSERT_TRUE(api->Core_Setup());

  EXPECT_EQ(call_trace::Texts(),
            Joined({kPlatformSteps, kDriverQueries, kInitialState, kFirstClear}));
  EXPECT_EQ(renderer->hdc, fake_platform::DeviceContext());
  EXPECT_EQ(renderer->hglrc, fake_platform::RenderingContext());
  EXPECT_TRUE(fake_platform::ContextCurrent());
}

// The blend mode is recorded, not applied: no glBlendFunc and no
// glEnable(GL_BLEND) in the trace above, and the first Frame_Begin sets it.
TEST_F(DeviceSetupTest, LeavesTheBatchDefaultsAndABuffer) {
  ASSERT_TRUE(api->Core_Setup());

  EXPECT_EQ(renderer->blendMode, MIX_ALPHA);
  EXPECT_EQ(renderer->primType, PRIM_QUADS);
  EXPECT_EQ(renderer->block.primCount(), 0);
  EXPECT_EQ(renderer->boundSurface, 0u);
  EXPECT_NE(renderer->block.vertexBuffer(), nullptr);
  EXPECT_EQ(renderer->surfaceList, nullptr);
  EXPECT_EQ(call_trace::TextsStartingWith("glBlend"), Trace{});
}

TEST_F(DeviceSetupTest, WritesFourLogLinesAskingTheHeightBeforeTheWidth) {
  ASSERT_TRUE(api->Core_Setup());

  EXPECT_EQ(host.logLines, kLogLines);
  // The window, the three driver lines, height, width, the mode line; never
  // the host's own set-up (operation 1).
  EXPECT_EQ(OperationsCalled(host), (std::vector<int>{15, 5, 5, 5, 16, 16, 5}));
  EXPECT_EQ(host.calls[4].argumentBytes, ArgumentBytes(STATE_HEIGHT));
  EXPECT_EQ(host.calls[5].argumentBytes, ArgumentBytes(STATE_WIDTH));
  EXPECT_EQ(host.CallsTo(1), 0);
}

TEST_F(DeviceSetupTest, ADriverStringOfNullIsLoggedAsUnknown) {
  struct Case {
    GLenum name;
    size_t line;
    const char* logged;
  };
  const Case cases[] = {
      {GL_RENDERER, 0, "OGL Driver: unknown (hrmmm)"},
      {GL_VENDOR, 1, "Description: unknown"},
      {GL_VERSION, 2, "Version: unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Set-up is made once per object: each case gets a new one.
    GiveBackWhatReleaseKeeps();
    api->Core_Release();
    host.logLines.clear();
    api = StartRecordedRenderer(host);
    renderer = instance;
    recording_gl::SetString(c.name, nullptr);

    ASSERT_TRUE(api->Core_Setup());

    std::vector<std::string> expected = kLogLines;
    expected[c.line] = c.logged;
    EXPECT_EQ(host.logLines, expected);
  }
}

TEST_F(DeviceSetupTest, AsksForOnePixelFormatAndSetsTheSame) {
  PIXELFORMATDESCRIPTOR expected = {};
  expected.nSize = 40;
  expected.nVersion = 1;
  expected.dwFlags = 0x25;  // draw to window, OpenGL, double buffer
  expected.iPixelType = PFD_TYPE_RGBA;
  expected.cColorBits = 16;
  expected.cDepthBits = 16;
  expected.iLayerType = PFD_MAIN_PLANE;

  ASSERT_TRUE(api->Core_Setup());

  EXPECT_EQ(sizeof(PIXELFORMATDESCRIPTOR), 40u);
  EXPECT_EQ(Fields(fake_platform::ChosenDescriptor()), Fields(expected));
  EXPECT_EQ(Fields(fake_platform::SetDescriptor()), Fields(expected));
}

// Each platform step failing in turn: false at once, no log line, no OpenGL
// call, and only what the steps so far stored.
TEST_F(DeviceSetupTest, APlatformStepThatFailsEndsSetUpAtOnce) {
  struct Case {
    Step failing;
    Trace calls;
    HDC hdc;
    HGLRC hglrc;
  };
  const HDC dc = fake_platform::DeviceContext();
  const HGLRC rc = fake_platform::RenderingContext();
  const Case cases[] = {
      // A null device context is stored and makes the next step fail.
      {Step::GetDC, {"GetDC(window)", "ChoosePixelFormat(0)"}, nullptr, nullptr},
      {Step::ChoosePixelFormat, {"GetDC(window)", "ChoosePixelFormat(dc)"}, dc, nullptr},
      {Step::SetPixelFormat, FirstSteps(3), dc, nullptr},
      {Step::CreateContext, FirstSteps(4), dc, nullptr},
      // Created and stored, but not current, and not deleted either.
      {Step::MakeCurrent, kPlatformSteps, dc, rc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls.back());
    fake_platform::Reset();
    call_trace::Clear();
    host.calls.clear();
    renderer->hdc = nullptr;
    renderer->hglrc = nullptr;
    fake_platform::FailAt(c.failing);

    EXPECT_FALSE(api->Core_Setup());

    EXPECT_EQ(call_trace::Texts(), c.calls);
    EXPECT_EQ(renderer->hdc, c.hdc);
    EXPECT_EQ(renderer->hglrc, c.hglrc);
    EXPECT_FALSE(fake_platform::ContextCurrent());
    EXPECT_EQ(OperationsCalled(host), std::vector<int>{15});
    EXPECT_TRUE(host.logLines.empty());
    ExpectBatchFieldsUntouched(*renderer);
  }
}

// Window 0 would give the device context of the whole screen.
TEST_F(DeviceSetupTest, WindowZeroFailsBeforeAnyPlatformCall) {
  host.window = 0;

  EXPECT_FALSE(api->Core_Setup());

  EXPECT_EQ(call_trace::Texts(), Trace{});
  EXPECT_EQ(OperationsCalled(host), std::vector<int>{15});
  EXPECT_EQ(renderer->hdc, nullptr);
  ExpectBatchFieldsUntouched(*renderer);
}

// The buffer fails after the context, the log lines and the initial state:
// set-up reports it, skips the first clear, and the batcher queues nothing.
TEST_F(DeviceSetupTest, AVertexBufferThatCannotBeHadFailsSetUp) {
  failing_malloc::FailNext(VERTEX_BUFFER_BYTES);

  EXPECT_FALSE(api->Core_Setup());

  EXPECT_EQ(failing_malloc::Failures(), 1);
  EXPECT_EQ(call_trace::Texts(), Joined({kPlatformSteps, kDriverQueries, kInitialState}));
  EXPECT_EQ(host.logLines, kLogLines);
  EXPECT_TRUE(fake_platform::ContextCurrent());
  EXPECT_EQ(renderer->block.vertexBuffer(), nullptr);
  EXPECT_EQ(renderer->surfaceList, nullptr);

  call_trace::Clear();
  Quad quad = {};
  api->Draw_Quad(&quad);
  EXPECT_EQ(renderer->block.primCount(), 0);
  EXPECT_EQ(call_trace::Texts(), Trace{});
}

using FrameClearTest = ReadyRendererTest;

// How Frame_Clear reads its colour is tested in a frame, with the queue
// (tests/drawing/frame_view_test.cpp).
TEST_F(FrameClearTest, LeavesTheQueuedRunQueued) {
  api->Frame_Begin(0);
  Quad quad = QuadAt(5.0f, 0);
  api->Draw_Quad(&quad);
  call_trace::Clear();

  api->Frame_Clear(0x00FF0000u);

  EXPECT_EQ(call_trace::TextsStartingWith("glDrawArrays"), Trace{});
  EXPECT_EQ(renderer->block.primCount(), 1);

  api->Frame_End();
  EXPECT_EQ(call_trace::TextsStartingWith("glDrawArrays"),
            Trace{"glDrawArrays(GL_QUADS, 0, 4)"});
  EXPECT_EQ(FirstVertexXOfEachDraw(), std::vector<float>{5.0f});
}
