// Frames and the view: the exact OpenGL sequences of Frame_Begin and
// Frame_End, the state every frame starts from, clearing, the clip
// rectangle and the view transform.
#include <math.h>

#include <functional>

#include "drawing_fixture.h"

namespace {

const Strings kProjectionStart = {"glMatrixMode(GL_PROJECTION)", "glPushMatrix()",
                                  "glLoadIdentity()"};
const Strings kWindowProjection = {"glOrtho(0, 640, 480, 0, -1, 1)",
                                   "glViewport(0, 0, 640, 480)"};
const Strings kFrameStateStart = {"glMatrixMode(GL_MODELVIEW)",
                                  "glPushMatrix()",
                                  "glLoadIdentity()",
                                  "glPushAttrib(GL_DEPTH_BUFFER_BIT|GL_LIGHTING_BIT)",
                                  "glDisable(GL_LIGHTING)",
                                  "glDisable(GL_SCISSOR_TEST)",
                                  "glEnable(GL_BLEND)",
                                  "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
                                  "glDepthFunc(GL_LEQUAL)"};
const Strings kWindowFrameBegin = Concat(Concat(kProjectionStart, kWindowProjection),
                                         kFrameStateStart);
const Strings kCanvasFrameBegin = Concat(kProjectionStart, kFrameStateStart);
const Strings kFrameEndAfterFlush = {"glPopAttrib()",  "glMatrixMode(GL_MODELVIEW)",
                                     "glPopMatrix()",  "glMatrixMode(GL_PROJECTION)",
                                     "glPopMatrix()",  "SwapBuffers(dc)"};

TEST_F(DrawingTest, FrameBeginForTheWindowSetsAPixelProjectionFromTheHostsSize) {
  EXPECT_TRUE(api->Frame_Begin(0));
  EXPECT_EQ(TextsSince(0), kWindowFrameBegin);
  EXPECT_EQ(HostValueQueries(), (Strings{"width", "height"}));
}

// A minimised window: Windows gives a client area of 0 x 0, and the host
// answers that size. glOrtho refuses equal bounds and glViewport a negative
// side, each leaving an OpenGL error the engine's own checks would take for
// theirs: a screen with no pixels on a side keeps the identity projection
// and gets a viewport of none, and the frame after it is the usual one.
struct ScreenSize {
  int32_t width, height;
};

const ScreenSize kScreensWithoutPixels[] = {
    {0, 0}, {0, kScreenHeight}, {kScreenWidth, 0}, {-1, kScreenHeight}, {kScreenWidth, -480},
    {INT32_MIN, INT32_MIN},
};

TEST_F(DrawingTest, AScreenWithoutPixelsGetsAViewportOfNoneAndTheNextFrameIsAsUsual) {
  const Strings kNoPixels = Concat(Concat(kProjectionStart, {"glViewport(0, 0, 0, 0)"}),
                                   kFrameStateStart);
  for (const ScreenSize& screen : kScreensWithoutPixels) {
    SCOPED_TRACE(testing::Message() << screen.width << " x " << screen.height);
    host.width = screen.width;
    host.height = screen.height;
    size_t mark = Mark();
    EXPECT_TRUE(api->Frame_Begin(0));
    EXPECT_EQ(TextsSince(mark), kNoPixels);
    Quad quad = MakeQuad(0, MIX_ALPHA);
    api->Draw_Quad(&quad);
    api->Frame_End();
    EXPECT_EQ(recording_gl::Faults(), Strings{});

    host.width = kScreenWidth;
    host.height = kScreenHeight;
    mark = Mark();
    EXPECT_TRUE(api->Frame_Begin(0));
    EXPECT_EQ(TextsSince(mark), kWindowFrameBegin);
    api->Frame_End();
  }
}

TEST_F(DrawingTest, FrameBeginForACanvasLeavesTheProjectionIdentityAndTheViewport) {
  CanvasId canvas = api->Canvas_Create(16, 16, false);
  ASSERT_NE(canvas, 0u);
  size_t mark = Mark();
  EXPECT_TRUE(api->Frame_Begin(canvas));
  EXPECT_EQ(TextsSince(mark), kCanvasFrameBegin);
  EXPECT_TRUE(HostValueQueries().empty());
  api->Frame_End();
  api->Canvas_Free(canvas);
}

// Frame_End draws what is queued, restores what Frame_Begin pushed in the
// reverse order and swaps, for every kind of frame and also between frames.
struct FrameEnd {
  const char* name;
  std::function<void(ORVO*)> before;
  Strings flush;  // what the flush sends before the pops
};

const FrameEnd kFrameEnds[] = {
    {"window frame with a quad queued",
     [](ORVO* api) {
       api->Frame_Begin(0);
       Quad quad = MakeQuad(0, MIX_ALPHA);
       api->Draw_Quad(&quad);
     },
     FlushCalls(DrawText("GL_QUADS", 4))},
    {"canvas frame with a triangle queued",
     [](ORVO* api) {
       api->Frame_Begin(0x5000);  // Frame_Begin only tells a canvas from 0
       Triangle triangle = MakeTriangle(0, MIX_ALPHA);
       api->Draw_Triangle(&triangle);
     },
     FlushCalls(DrawText("GL_TRIANGLES", 3))},
    {"frame with nothing queued", [](ORVO* api) { api->Frame_Begin(0); }, {}},
};

TEST_F(DrawingTest, FrameEndDrawsWhatIsQueuedThenPopsThenSwaps) {
  for (const FrameEnd& row : kFrameEnds) {
    SCOPED_TRACE(row.name);
    row.before(api);
    size_t mark = Mark();
    api->Frame_End();
    EXPECT_EQ(TextsSince(mark), Concat(row.flush, kFrameEndAfterFlush));
    EXPECT_EQ(renderer->block.vertexBuffer(), nullptr);
  }
  // Between frames there is nothing to draw, pop or show.
  size_t mark = Mark();
  api->Frame_End();
  EXPECT_TRUE(TextsSince(mark).empty());
}

// The phases of a renderer's life, in the order it goes through them: in
// each, drawing queues (a change of texture draws the run before it, a
// clip the run after) or does nothing at all.
struct PhaseCase {
  const char* name;
  std::function<void(ORVO*)> enter;  // from the phase of the row before
  bool queues;
};

const PhaseCase kPhases[] = {
    {"after Core_Setup, before the first Frame_Begin", [](ORVO*) {}, true},
    {"in the first frame", [](ORVO* api) { api->Frame_Begin(0); }, true},
    {"between frames", [](ORVO* api) { api->Frame_End(); }, false},
    {"a Frame_End between frames", [](ORVO* api) { api->Frame_End(); }, false},
    {"in the next frame", [](ORVO* api) { api->Frame_Begin(0); }, true},
    {"in a frame begun again", [](ORVO* api) { api->Frame_Begin(0); }, true},
    {"after the last frame", [](ORVO* api) { api->Frame_End(); }, false},
};

TEST_F(DrawingTest, DrawingQueuesBeforeTheFirstFrameAndInFramesAndNowhereElse) {
  for (const PhaseCase& phase : kPhases) {
    SCOPED_TRACE(phase.name);
    phase.enter(api);
    size_t mark = Mark();
    Quad first = MakeQuad(1, MIX_ALPHA, 1);
    Quad second = MakeQuad(2, MIX_ALPHA, 2);
    api->Draw_Quad(&first);
    api->Draw_Quad(&second);
    EXPECT_EQ(renderer->block.primCount(), phase.queues ? 1 : 0);
    api->View_SetClip(0, 0, 0, 0);
    const std::string quad = DrawText("GL_QUADS", 4);
    const Strings queued = {BindText(1), quad, BindText(2), quad};
    EXPECT_EQ(BindsAndDrawsSince(mark), phase.queues ? queued : Strings{});
    int32_t capacity = 0;
    EXPECT_EQ(api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity) != nullptr, phase.queues);
    api->Batch_Close(0);
  }
}

TEST_F(DrawingTest, EveryFrameStartsFromTheSameBatcherState) {
  // A frame that leaves every blend bit set, a texture bound and a run of
  // triangles behind.
  ASSERT_TRUE(api->Frame_Begin(0));
  Triangle triangle = MakeTriangle(3, MIX_COLOR_ADD | MIX_ALPHA | MIX_DEPTH);
  api->Draw_Triangle(&triangle);
  api->Frame_End();

  size_t mark = Mark();
  ASSERT_TRUE(api->Frame_Begin(0));
  EXPECT_EQ(TextsSince(mark), kWindowFrameBegin);
  EXPECT_EQ(renderer->blendMode, MIX_ALPHA);
  EXPECT_EQ(renderer->block.primCount(), 0);
  EXPECT_NE(renderer->block.vertexBuffer(), nullptr);
  // Type and texture carry over from the frame before.
  EXPECT_EQ(renderer->primType, PRIM_TRIANGLES);
  EXPECT_EQ(renderer->boundSurface, 3u);
}

// The blend record starts each frame at 2 while the texture environment the
// last frame left and the depth state of device set-up stay in force: only a
// mode with the bit and then one without it changes them.
TEST_F(InFrameTest, TextureEnvironmentAndDepthChangeOnlyThroughAModeWithTheBit) {
  struct Step {
    int32_t blend;
    Strings calls;
  };
  const Step steps[] = {
      {MIX_ALPHA, {}},
      {MIX_ALPHA | MIX_DEPTH, {"glEnable(GL_DEPTH_TEST)", "glDepthMask(GL_TRUE)"}},
      {MIX_ALPHA, {"glDisable(GL_DEPTH_TEST)", "glDepthMask(GL_FALSE)"}},
      {MIX_ALPHA | MIX_COLOR_ADD, {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD)"}},
  };
  for (const Step& step : steps) {
    size_t mark = Mark();
    Quad quad = MakeQuad(0, step.blend);
    api->Draw_Quad(&quad);
    EXPECT_EQ(StateCallsSince(mark), step.calls) << "blend " << step.blend;
  }
  api->Frame_End();

  // The next frame records 2 and leaves GL_ADD in force for a mode-2 quad.
  ASSERT_TRUE(api->Frame_Begin(0));
  size_t mark = Mark();
  Quad quad = MakeQuad(0, MIX_ALPHA);
  api->Draw_Quad(&quad);
  EXPECT_TRUE(StateCallsSince(mark).empty());
}

struct ClearColour {
  uint32_t colour;
  const char* clearColour;
};

// Up to 0xFFFFFF the value is opaque 0xRRGGBB; above it, 0xRRGGBBAA.
const ClearColour kClearColours[] = {
    {0x00000000u, "glClearColor(0, 0, 0, 1)"},
    {0x00FFFFFFu, "glClearColor(1, 1, 1, 1)"},
    {0x000000FFu, "glClearColor(0, 0, 1, 1)"},
    {0x00123456u, "glClearColor(0.0705882, 0.203922, 0.337255, 1)"},
    {0x01000000u, "glClearColor(0.00392157, 0, 0, 0)"},
    {0xFF000000u, "glClearColor(1, 0, 0, 0)"},
    {0x80808080u, "glClearColor(0.501961, 0.501961, 0.501961, 0.501961)"},
    {0x12345678u, "glClearColor(0.0705882, 0.203922, 0.337255, 0.470588)"},
    {0xFFFFFFFFu, "glClearColor(1, 1, 1, 1)"},
};

TEST_F(InFrameTest, FrameClearReadsItsColourByItsSizeAndLeavesTheQueueAlone) {
  Quad quad = MakeQuad(0, MIX_ALPHA);
  api->Draw_Quad(&quad);
  for (const ClearColour& row : kClearColours) {
    size_t mark = Mark();
    api->Frame_Clear(row.colour);
    EXPECT_EQ(TextsSince(mark),
              (Strings{row.clearColour, "glPushAttrib(GL_DEPTH_BUFFER_BIT)",
                       "glDepthMask(GL_TRUE)", "glClear(GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT)",
                       "glPopAttrib()", "glLoadIdentity()"}))
        << std::hex << row.colour;
  }
  EXPECT_EQ(renderer->block.primCount(), 1);
}

// A primitive without MIX_DEPTH turns depth writes off, and OpenGL's clear
// obeys them; drawn before the first frame, it leaves them off in the state
// every frame's end puts back. Frame_Clear clears the depth all the same and
// leaves depth writes as they were, in each phase the renderer goes through
// in turn.
struct DepthBeforeClear {
  const char* name;
  std::function<void(ORVO*)> enter;  // from the phase of the row before
  bool depthWrites;                  // what that leaves
};

void DrawQuadWithBlend(ORVO* api, int32_t blend) {
  Quad quad = MakeQuad(0, blend);
  api->Draw_Quad(&quad);
}

const DepthBeforeClear kDepthBeforeClears[] = {
    {"after Core_Setup", [](ORVO*) {}, true},
    {"before the first frame, after a primitive without MIX_DEPTH",
     [](ORVO* api) {
       DrawQuadWithBlend(api, MIX_ALPHA | MIX_DEPTH);
       DrawQuadWithBlend(api, MIX_ALPHA);
     },
     false},
    {"at the start of the first frame", [](ORVO* api) { api->Frame_Begin(0); }, false},
    {"after a primitive with MIX_DEPTH",
     [](ORVO* api) { DrawQuadWithBlend(api, MIX_ALPHA | MIX_DEPTH); }, true},
    {"after a primitive without MIX_DEPTH", [](ORVO* api) { DrawQuadWithBlend(api, MIX_ALPHA); },
     false},
    {"between frames", [](ORVO* api) { api->Frame_End(); }, false},
    {"at the start of the next frame", [](ORVO* api) { api->Frame_Begin(0); }, false},
};

TEST_F(DrawingTest, FrameClearClearsTheDepthWhateverTheDepthWritesAndLeavesThemAsTheyWere) {
  for (const DepthBeforeClear& row : kDepthBeforeClears) {
    SCOPED_TRACE(row.name);
    row.enter(api);
    ASSERT_EQ(recording_gl::DepthWrites(), row.depthWrites);
    int32_t blendMode = renderer->blendMode;
    api->Frame_Clear(0);
    EXPECT_EQ(recording_gl::Faults(), Strings{});
    EXPECT_EQ(recording_gl::DepthWrites(), row.depthWrites);
    EXPECT_EQ(renderer->blendMode, blendMode);
  }
}

TEST_F(InFrameTest, ClipOfFourZerosDrawsThenCoversTheScreenAndSwitchesClippingOff) {
  Quad quad = MakeQuad(0, MIX_ALPHA);
  api->Draw_Quad(&quad);
  api->View_SetClip(0, 0, 0, 0);
  EXPECT_EQ(TextsSince(0), Concat(FlushCalls(DrawText("GL_QUADS", 4)),
                                  {"glScissor(0, 0, 640, 480)", "glDisable(GL_SCISSOR_TEST)"}));
  EXPECT_EQ(HostValueQueries(), (Strings{"height", "width"}));
}

struct ClipRectangle {
  int32_t x, y, width, height;
  const char* scissor;
};

const ClipRectangle kClipRectangles[] = {
    {10, 20, 30, 40, "glScissor(10, 20, 30, 40)"},
    {0, 0, 0, 10, "glScissor(0, 0, 0, 10)"},
    {-5, 0, 0, 0, "glScissor(-5, 0, 0, 0)"},
};

TEST_F(InFrameTest, ClipRectangleDrawsThenSwitchesClippingOnWithItUnchanged) {
  for (const ClipRectangle& row : kClipRectangles) {
    Quad quad = MakeQuad(0, MIX_ALPHA);
    api->Draw_Quad(&quad);
    size_t mark = Mark();
    api->View_SetClip(row.x, row.y, row.width, row.height);
    EXPECT_EQ(TextsSince(mark), Concat(FlushCalls(DrawText("GL_QUADS", 4)),
                                       {"glEnable(GL_SCISSOR_TEST)", row.scissor}));
  }
  EXPECT_TRUE(HostValueQueries().empty());
}

struct Transform {
  float x, y, unusedA, unusedB, angle, scaleX, scaleY;
  Strings calls;
};

const Strings kFullTransform = {"glMatrixMode(GL_MODELVIEW)", "glLoadIdentity()",
                                "glTranslatef(-10, -20, 0)", "glScalef(3, 2, 1)",
                                "glRotatef(45, 0, 0, 1)"};

const Transform kTransforms[] = {
    {10, 20, 7, 8, 45, 3, 0.0f, {"glLoadIdentity()"}},
    {10, 20, 7, 8, 45, 3, -0.0f, {"glLoadIdentity()"}},
    {10, 20, 0, 0, 45, 3, 2, kFullTransform},
    // The third and fourth values have no effect.
    {10, 20, -99, 1e30f, 45, 3, 2, kFullTransform},
    // A value that is not finite resets the view as a vertical scale of 0;
    // the unused ones may be anything.
    {10, 20, 0, 0, 45, 3, NAN, {"glLoadIdentity()"}},
    {INFINITY, 20, 0, 0, 45, 3, 2, {"glLoadIdentity()"}},
    {10, -INFINITY, 0, 0, 45, 3, 2, {"glLoadIdentity()"}},
    {10, 20, 0, 0, NAN, 3, 2, {"glLoadIdentity()"}},
    {10, 20, 0, 0, 45, -INFINITY, 2, {"glLoadIdentity()"}},
    {10, 20, NAN, INFINITY, 45, 3, 2, kFullTransform},
};

TEST_F(InFrameTest, TransformDrawsThenResetsOrSetsTheModelViewMatrix) {
  for (const Transform& row : kTransforms) {
    SCOPED_TRACE(testing::Message() << "scaleY " << row.scaleY << " unused " << row.unusedA
                                    << ", " << row.unusedB);
    Quad quad = MakeQuad(0, MIX_ALPHA);
    api->Draw_Quad(&quad);
    size_t mark = Mark();
    api->View_SetTransform(row.x, row.y, row.unusedA, row.unusedB, row.angle, row.scaleX,
                            row.scaleY);
    EXPECT_EQ(TextsSince(mark), Concat(FlushCalls(DrawText("GL_QUADS", 4)), row.calls));
  }
}

TEST_F(InFrameTest, OperationsNinetyFourNinetyFiveAndOneHundredEightChangeNothing) {
  api->Op_94(1);
  api->Op_95(2);
  EXPECT_EQ(renderer->Op_108(3), 0u);
  EXPECT_TRUE(TextsSince(0).empty());
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
