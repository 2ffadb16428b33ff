// The batcher: where a run ends and what each end of a run sends to OpenGL,
// the blend-mode transitions, the Batch_Open / Batch_Close protocol, and the
// guards against calls outside that protocol.
#include <limits.h>

#include <functional>

#include "drawing_fixture.h"
#include "renderer/run_end.h"

namespace {

const std::string kTexEnvAdd = "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD)";
const std::string kTexEnvModulate = "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)";
const std::string kBlendAlpha = "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)";
const std::string kBlendAdditive = "glBlendFunc(GL_SRC_ALPHA, GL_ONE)";
const Strings kDepthOn = {"glEnable(GL_DEPTH_TEST)", "glDepthMask(GL_TRUE)"};
const Strings kDepthOff = {"glDisable(GL_DEPTH_TEST)", "glDepthMask(GL_FALSE)"};

// Hands one primitive of `type` to the renderer and returns its vertices.
// Lines take no surface or mode.
std::vector<Vertex> Submit(ORVO* api, int32_t type, SurfaceId surface, int32_t blend,
                           uint32_t seed) {
  if (type == PRIM_LINES) {
    Vertex a = MakeVertex(seed, 0), b = MakeVertex(seed, 1);
    a.u = a.v = b.u = b.v = 0.0f;
    b.z = a.z;
    b.colour = a.colour;
    api->Draw_Line(a.x, a.y, b.x, b.y, a.colour, a.z);
    return {a, b};
  }
  if (type == PRIM_TRIANGLES) {
    Triangle triangle = MakeTriangle(surface, blend, seed);
    api->Draw_Triangle(&triangle);
    return {triangle.vertices, triangle.vertices + 3};
  }
  Quad quad = MakeQuad(surface, blend, seed);
  api->Draw_Quad(&quad);
  return {quad.vertices, quad.vertices + 4};
}

struct RunLimit {
  int32_t type;
  int32_t limit;
  const char* mode;
};

const RunLimit kRunLimits[] = {
    {PRIM_LINES, 2000, "GL_LINES"},
    {PRIM_TRIANGLES, 1333, "GL_TRIANGLES"},
    {PRIM_QUADS, 1000, "GL_QUADS"},
};

// The rule that ends a run, on its own: the first of another type, the run
// full, another texture and another blend mode is why.
struct RuleCase {
  const char* name;
  RunState run;
  int32_t queued;
  RunState next;
  RunEnd end;
};

constexpr RunState kTexturedQuads = {PRIM_QUADS, 5, MIX_ALPHA};

const RuleCase kRuleCases[] = {
    {"the same state", kTexturedQuads, 1, kTexturedQuads, RunEnd::None},
    {"nothing queued, the same state", kTexturedQuads, 0, kTexturedQuads, RunEnd::None},
    {"999 quads", kTexturedQuads, 999, kTexturedQuads, RunEnd::None},
    {"1000 quads", kTexturedQuads, 1000, kTexturedQuads, RunEnd::Full},
    {"1332 triangles", {PRIM_TRIANGLES, 0, 2}, 1332, {PRIM_TRIANGLES, 0, 2}, RunEnd::None},
    {"1333 triangles", {PRIM_TRIANGLES, 0, 2}, 1333, {PRIM_TRIANGLES, 0, 2}, RunEnd::Full},
    {"1999 lines", {PRIM_LINES, 0, 2}, 1999, {PRIM_LINES, 0, 2}, RunEnd::None},
    {"2000 lines", {PRIM_LINES, 0, 2}, 2000, {PRIM_LINES, 0, 2}, RunEnd::Full},
    {"a Batch_Open run above its type's limit", {5, 0, 2}, 801, {5, 0, 2}, RunEnd::Full},
    {"a line after quads, full, of another texture and mode", kTexturedQuads, 1000,
     {PRIM_LINES, 0, 7}, RunEnd::Type},
    {"a line after as many triangles as lines fill a run", {PRIM_TRIANGLES, 0, 2}, 2000,
     {PRIM_LINES, 0, 2}, RunEnd::Type},
    {"full, and another texture and mode", kTexturedQuads, 1000, {PRIM_QUADS, 6, 3},
     RunEnd::Full},
    {"another texture and mode", kTexturedQuads, 1, {PRIM_QUADS, 6, 3}, RunEnd::Texture},
    {"no texture after a texture", kTexturedQuads, 1, {PRIM_QUADS, 0, MIX_ALPHA},
     RunEnd::Texture},
    {"another mode", kTexturedQuads, 1, {PRIM_QUADS, 5, 3}, RunEnd::BlendMode},
    {"a mode that differs in a bit OpenGL never sees", kTexturedQuads, 1,
     {PRIM_QUADS, 5, MIX_ALPHA | 0x100}, RunEnd::BlendMode},
    {"a mode that differs in the sign bit", kTexturedQuads, 1, {PRIM_QUADS, 5, MIX_ALPHA | INT_MIN},
     RunEnd::BlendMode},
};

TEST(RunRule, TheFirstDifferenceInTheOrderTypeLimitTextureBlendIsWhyARunEnds) {
  for (const RuleCase& row : kRuleCases) {
    EXPECT_EQ(static_cast<int>(WhyRunEnds(row.run, row.queued, row.next)),
              static_cast<int>(row.end))
        << row.name;
  }
}

TEST_F(InFrameTest, AFullRunIsOneDrawAndThePrimitivePastItStartsTheNextRun) {
  for (const RunLimit& run : kRunLimits) {
    SCOPED_TRACE(run.mode);
    size_t mark = Mark();
    std::vector<Vertex> full;
    for (int32_t i = 0; i < run.limit; ++i) {
      std::vector<Vertex> vertices = Submit(api, run.type, 0, MIX_ALPHA, i);
      full.insert(full.end(), vertices.begin(), vertices.end());
    }
    EXPECT_TRUE(DrawsSince(mark).empty());

    std::vector<Vertex> next = Submit(api, run.type, 0, MIX_ALPHA, 4000);
    EXPECT_EQ(DrawsSince(mark), Strings{DrawText(run.mode, run.limit * run.type)});
    EXPECT_EQ(LastDrawnBytes(), OpenGlBytes(full.data(), full.size()));
    EXPECT_EQ(renderer->block.primCount(), 1);
    EXPECT_TRUE(StateCallsSince(mark).empty());

    Flush();
    EXPECT_EQ(LastDrawnBytes(), OpenGlBytes(next.data(), next.size()));
  }
}

TEST_F(InFrameTest, QuadsAlternatingBetweenTwoSurfacesAreOneBindAndOneDrawEach) {
  for (SurfaceId surface : {1u, 2u, 1u, 2u}) Submit(api, PRIM_QUADS, surface, MIX_ALPHA, 1);
  api->Frame_End();
  std::string quad = DrawText("GL_QUADS", 4);
  EXPECT_EQ(BindsAndDrawsSince(0), (Strings{BindText(1), quad, BindText(2), quad, BindText(1),
                                            quad, BindText(2), quad}));
}

TEST_F(InFrameTest, ALineAfterATexturedQuadBindsNoTextureAndALineAfterLinesBindsNothing) {
  Submit(api, PRIM_QUADS, 5, MIX_ALPHA, 1);
  Submit(api, PRIM_LINES, 0, MIX_ALPHA, 2);
  Submit(api, PRIM_LINES, 0, MIX_ALPHA, 3);
  api->Frame_End();
  EXPECT_EQ(BindsAndDrawsSince(0), (Strings{BindText(5), DrawText("GL_QUADS", 4), BindText(0),
                                            DrawText("GL_LINES", 4)}));
}

TEST_F(InFrameTest, AnUntexturedTriangleAfterLinesEndsTheRunWithoutAStateCall) {
  Submit(api, PRIM_LINES, 0, MIX_ALPHA, 1);
  Submit(api, PRIM_TRIANGLES, 0, MIX_ALPHA, 2);
  EXPECT_EQ(DrawsSince(0), Strings{DrawText("GL_LINES", 2)});
  api->Frame_End();
  EXPECT_EQ(DrawsSince(0), (Strings{DrawText("GL_LINES", 2), DrawText("GL_TRIANGLES", 3)}));
  EXPECT_TRUE(StateCallsSince(0).empty());
}

struct BlendChange {
  int32_t from;
  int32_t to;
  Strings calls;  // what the change from `from` to `to` sends, in order
  int runs;       // of the two quads
};

const BlendChange kBlendChanges[] = {
    {2, 3, {kTexEnvAdd}, 2},
    {2, 6, kDepthOn, 2},
    {6, 1, Concat({kBlendAdditive, kTexEnvAdd}, kDepthOff), 2},
    {1, 2, {kBlendAlpha, kTexEnvModulate}, 2},
    {3, 3, {}, 1},
    {2, 2, {}, 1},
    // Bits other than 1, 2 and 4 end the run and reach OpenGL in no call.
    {2, 2 | 8, {}, 2},
    {2, 2 | 0x100, {}, 2},
    {7, 7 | INT_MIN, {}, 2},
};

TEST_F(DrawingTest, ABlendModeChangeCallsOpenGLOnlyForTheBitsThatDiffer) {
  for (const BlendChange& change : kBlendChanges) {
    SCOPED_TRACE(testing::Message() << change.from << " -> " << change.to);
    ASSERT_TRUE(api->Frame_Begin(0));
    Submit(api, PRIM_QUADS, 0, change.from, 1);
    size_t mark = Mark();
    Submit(api, PRIM_QUADS, 0, change.to, 2);
    EXPECT_EQ(StateCallsSince(mark), change.calls);
    EXPECT_EQ(renderer->blendMode, change.to);
    api->Frame_End();
    EXPECT_EQ(DrawsSince(mark).size(), static_cast<size_t>(change.runs));
  }
}

// Each way of ending a run, from a textured quad with one blend mode to a
// primitive with another texture and mode: the old run is drawn with the old
// state, then the blend mode changes, then the texture.
struct RunEnding {
  const char* name;
  int32_t fromBlend;
  std::function<void(ORVO*)> end;
  Strings stateCalls;
};

const RunEnding kRunEndings[] = {
    {"Draw_Quad", 2, [](ORVO* api) { Submit(api, PRIM_QUADS, 2, 5, 2); },
     Concat({kBlendAdditive, kTexEnvAdd}, Concat(kDepthOn, {BindText(2)}))},
    {"Draw_Triangle", 2, [](ORVO* api) { Submit(api, PRIM_TRIANGLES, 2, 5, 2); },
     Concat({kBlendAdditive, kTexEnvAdd}, Concat(kDepthOn, {BindText(2)}))},
    {"Batch_Open", 2,
     [](ORVO* api) {
       int32_t capacity = 0;
       api->Batch_Open(PRIM_TRIANGLES, 2, 5, &capacity);
     },
     Concat({kBlendAdditive, kTexEnvAdd}, Concat(kDepthOn, {BindText(2)}))},
    {"Draw_Line", 5, [](ORVO* api) { Submit(api, PRIM_LINES, 0, MIX_ALPHA, 2); },
     Concat({kBlendAlpha, kTexEnvModulate}, Concat(kDepthOff, {BindText(0)}))},
};

TEST_F(DrawingTest, EveryEndOfARunDrawsFirstThenSetsTheBlendModeThenTheTexture) {
  for (const RunEnding& runEnd : kRunEndings) {
    SCOPED_TRACE(runEnd.name);
    ASSERT_TRUE(api->Frame_Begin(0));
    Submit(api, PRIM_QUADS, 1, runEnd.fromBlend, 1);
    size_t mark = Mark();
    runEnd.end(api);
    EXPECT_EQ(TextsSince(mark), Concat(FlushCalls(DrawText("GL_QUADS", 4)), runEnd.stateCalls));
    api->Frame_End();
  }
}

TEST_F(InFrameTest, BatchOpenDrawsEvenARunOfItsOwnStateAndHandsOutAZeroedBuffer) {
  for (uint32_t i = 0; i < 5; ++i) Submit(api, PRIM_QUADS, 3, MIX_ALPHA, i + 1);
  size_t mark = Mark();
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(PRIM_QUADS, 3, MIX_ALPHA, &capacity);

  EXPECT_EQ(TextsSince(mark), FlushCalls(DrawText("GL_QUADS", 20)));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer, renderer->block.vertexBuffer());
  EXPECT_EQ(renderer->block.primCount(), 0);
  EXPECT_TRUE(AllZero(buffer, VERTEX_BUFFER_BYTES));
}

struct Capacity {
  int32_t type;
  int32_t capacity;  // 4000 vertices divided by the type
};

const Capacity kCapacities[] = {{PRIM_LINES, 2000}, {PRIM_TRIANGLES, 1333}, {PRIM_QUADS, 1000},
                                {5, 800},          {1, 4000},             {4001, 0}};

TEST_F(InFrameTest, BatchOpenReportsTheCapacityOfItsType) {
  for (const Capacity& expected : kCapacities) {
    int32_t capacity = -1;
    EXPECT_NE(api->Batch_Open(expected.type, 0, MIX_ALPHA, &capacity), nullptr);
    EXPECT_EQ(capacity, expected.capacity) << "type " << expected.type;
    EXPECT_EQ(renderer->primType, expected.type);
  }
}

// A run written to its whole capacity leaves nothing behind after its flush,
// for every type: the next Batch_Open hands out a zero buffer again.
TEST_F(InFrameTest, ARunWrittenToItsWholeCapacityIsClearedByItsFlush) {
  for (const Capacity& expected : kCapacities) {
    SCOPED_TRACE(testing::Message() << "type " << expected.type);
    int32_t capacity = 0;
    Vertex* buffer = api->Batch_Open(expected.type, 0, MIX_ALPHA, &capacity);
    ASSERT_NE(buffer, nullptr);
    for (int32_t i = 0; i < capacity * expected.type; ++i) buffer[i] = MakeVertex(i, 1);
    api->Batch_Close(capacity);
    Flush();
    buffer = api->Batch_Open(expected.type, 0, MIX_ALPHA, &capacity);
    EXPECT_TRUE(AllZero(buffer, VERTEX_BUFFER_BYTES));
    api->Batch_Close(0);
  }
}

struct CloseThenQuad {
  int32_t closed;
  Strings draws;  // after the matching quad and a flush
};

const CloseThenQuad kClosesThenQuad[] = {
    {0, {DrawText("GL_QUADS", 4)}},
    {3, {DrawText("GL_QUADS", 16)}},
    {999, {DrawText("GL_QUADS", 4000)}},
    // A full run: the quad starts the next.
    {1000, {DrawText("GL_QUADS", 4000), DrawText("GL_QUADS", 4)}},
};

TEST_F(InFrameTest, AQuadMatchingAClosedRunIsAppendedBehindItAndDrawnWithIt) {
  for (const CloseThenQuad& row : kClosesThenQuad) {
    SCOPED_TRACE(testing::Message() << "closed " << row.closed);
    size_t mark = Mark();
    int32_t capacity = 0;
    api->Batch_Open(PRIM_QUADS, 4, 3, &capacity);
    api->Batch_Close(row.closed);
    Quad quad = MakeQuad(4, 3, 7);
    api->Draw_Quad(&quad);
    Flush();

    EXPECT_EQ(DrawsSince(mark), row.draws);
    Bytes drawn = LastDrawnBytes();
    size_t quadBytes = 4 * sizeof(Vertex);
    ASSERT_GE(drawn.size(), quadBytes);
    Bytes tail(drawn.end() - quadBytes, drawn.end());
    EXPECT_EQ(tail, OpenGlBytes(quad.vertices, 4));
    EXPECT_TRUE(AllZero(drawn.data(), drawn.size() - quadBytes));
  }
}

// What the application wrote beyond its count is never drawn, and the next
// run is handed out clean of it.
TEST_F(InFrameTest, ARunClosedWithNoPrimitivesMakesNoCallAndLeavesNothingBehind) {
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  buffer[0] = MakeVertex(9, 0);
  api->Batch_Close(0);
  size_t mark = Mark();
  Flush();
  EXPECT_EQ(TextsSince(mark), Strings{"glLoadIdentity()"});
  buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  EXPECT_TRUE(AllZero(buffer, VERTEX_BUFFER_BYTES));
}

TEST_F(InFrameTest, VerticesWithinTheClosedCountThatWereNotWrittenAreDrawnAsZeros) {
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  Quad written = MakeQuad(0, MIX_ALPHA, 3);
  memcpy(buffer, written.vertices, sizeof written.vertices);
  api->Batch_Close(3);
  api->Frame_End();

  EXPECT_EQ(DrawsSince(0), Strings{DrawText("GL_QUADS", 12)});
  Bytes expected = OpenGlBytes(written.vertices, 4);
  expected.resize(12 * sizeof(Vertex), 0);
  EXPECT_EQ(LastDrawnBytes(), expected);
}

struct ColourBytes {
  uint32_t colour;
  uint8_t bytes[4];  // as OpenGL reads them: R, G, B, A
};

const ColourBytes kColourBytes[] = {{0x80FF0000u, {0xFF, 0x00, 0x00, 0x80}},
                                    {0x11223344u, {0x22, 0x33, 0x44, 0x11}},
                                    {0xFF0000FFu, {0x00, 0x00, 0xFF, 0xFF}}};

TEST_F(InFrameTest, VertexColoursReachOpenGLAsRedGreenBlueAlphaBytes) {
  for (const ColourBytes& row : kColourBytes) {
    api->Draw_Line(1, 2, 3, 4, row.colour, 0);
    Flush();
    Bytes drawn = LastDrawnBytes();
    ASSERT_EQ(drawn.size(), 2 * sizeof(Vertex));
    for (size_t vertex = 0; vertex < 2; ++vertex) {
      const uint8_t* colour = drawn.data() + vertex * sizeof(Vertex) + offsetof(Vertex, colour);
      EXPECT_EQ(Bytes(colour, colour + 4), Bytes(row.bytes, row.bytes + 4))
          << std::hex << row.colour;
    }
  }
}

TEST_F(InFrameTest, AfterFrameEndDrawingDoesNothingAndBatchOpenLeavesCapacityUnwritten) {
  api->Frame_End();
  size_t mark = Mark();
  Quad quad = MakeQuad(3, 7);
  Triangle triangle = MakeTriangle(3, 7);
  api->Draw_Line(1, 2, 3, 4, 0xFFFFFFFFu, 0);
  api->Draw_Triangle(&triangle);
  api->Draw_Quad(&quad);
  int32_t capacity = -7;
  EXPECT_EQ(api->Batch_Open(PRIM_QUADS, 3, 7, &capacity), nullptr);

  EXPECT_EQ(capacity, -7);
  EXPECT_TRUE(TextsSince(mark).empty());
  EXPECT_EQ(renderer->block.primCount(), 0);
  EXPECT_EQ(renderer->blendMode, MIX_ALPHA);
  EXPECT_EQ(renderer->boundSurface, 0u);
}

TEST_F(InFrameTest, ARunOfAnUnknownTypeEnablesTheArraysButDrawsNothing) {
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(5, 0, MIX_ALPHA, &capacity);
  ASSERT_EQ(capacity, 800);
  for (uint32_t i = 0; i < 10; ++i) buffer[i] = MakeVertex(i, i);
  api->Batch_Close(2);
  size_t mark = Mark();
  Flush();
  EXPECT_EQ(TextsSince(mark), Concat(FlushCalls(""), {"glLoadIdentity()"}));
  EXPECT_EQ(renderer->block.primCount(), 0);
}

// Calls outside the protocol, and the answers the renderer gives them.

TEST_F(DrawingTest, FrameBeginDropsWhatWasQueuedBeforeIt) {
  // Queued into the buffer of Core_Setup, then a second Frame_Begin without
  // Frame_End: neither batch may be drawn from the new, uninitialised buffer.
  Submit(api, PRIM_QUADS, 0, MIX_ALPHA, 1);
  Submit(api, PRIM_QUADS, 0, MIX_ALPHA, 2);
  ASSERT_TRUE(api->Frame_Begin(0));
  EXPECT_EQ(renderer->block.primCount(), 0);
  Submit(api, PRIM_QUADS, 0, MIX_ALPHA, 3);
  ASSERT_TRUE(api->Frame_Begin(0));
  EXPECT_EQ(renderer->block.primCount(), 0);
  api->Frame_End();
  EXPECT_TRUE(DrawsSince(0).empty());
}

// Frames hand the block set-up made from one to the next: none allocates,
// so none can be refused a block, and what a frame wrote (a whole Batch_Open
// run, converted in place at its end) is zero in the run the next hands out.
TEST_F(DrawingTest, FramesUseTheSetUpBlockAndAllocateNothing) {
  Vertex* block = nullptr;
  failing_malloc::FailNext(VERTEX_BUFFER_BYTES, 3);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(api->Frame_Begin(0));
    if (frame == 0) block = renderer->block.vertexBuffer();
    ASSERT_EQ(renderer->block.vertexBuffer(), block) << "frame " << frame;
    int32_t capacity = 0;
    Vertex* run = api->Batch_Open(PRIM_QUADS, 1, MIX_ALPHA, &capacity);
    ASSERT_EQ(run, block);
    EXPECT_TRUE(AllZero(run, VERTEX_BUFFER_BYTES)) << "frame " << frame;
    for (int32_t i = 0; i < capacity * PRIM_QUADS; ++i) run[i] = {1, 2, 3, 0xFF8040C0u, 4, 5};
    api->Batch_Close(capacity);
    api->Frame_End();
    EXPECT_EQ(renderer->block.vertexBuffer(), nullptr);
  }
  EXPECT_EQ(failing_malloc::Failures(), 0);
}

TEST_F(InFrameTest, BatchOpenRefusesATypeOfZeroOrLessAndChangesNothing) {
  Submit(api, PRIM_QUADS, 1, MIX_ALPHA, 1);
  Submit(api, PRIM_QUADS, 1, MIX_ALPHA, 2);
  size_t mark = Mark();
  for (int32_t type : {0, -1, -4, INT_MIN}) {
    int32_t capacity = -7;
    EXPECT_EQ(api->Batch_Open(type, 2, 5, &capacity), nullptr) << "type " << type;
    EXPECT_EQ(capacity, -7);
  }
  EXPECT_TRUE(TextsSince(mark).empty());
  EXPECT_EQ(renderer->block.primCount(), 2);
  EXPECT_EQ(renderer->primType, PRIM_QUADS);
  EXPECT_EQ(renderer->blendMode, MIX_ALPHA);
  EXPECT_EQ(renderer->boundSurface, 1u);
  api->Frame_End();
  EXPECT_EQ(DrawsSince(mark), Strings{DrawText("GL_QUADS", 8)});
}

TEST_F(InFrameTest, BatchOpenWithoutACapacityPointerStillOpensTheRun) {
  Vertex* buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, nullptr);
  ASSERT_NE(buffer, nullptr);
  Quad quad = MakeQuad(0, MIX_ALPHA, 5);
  memcpy(buffer, quad.vertices, sizeof quad.vertices);
  api->Batch_Close(1);
  api->Frame_End();
  EXPECT_EQ(DrawsSince(0), Strings{DrawText("GL_QUADS", 4)});
  EXPECT_EQ(LastDrawnBytes(), OpenGlBytes(quad.vertices, 4));
}

struct CloseCount {
  int32_t count;
  int32_t kept;  // the number of quads queued afterwards
};

const CloseCount kCloseCounts[] = {{-1, 0},        {INT_MIN, 0}, {1, 1},
                                   {1000, 1000},   {1001, 1000}, {INT_MAX, 1000}};

TEST_F(InFrameTest, BatchCloseKeepsItsCountWithinTheOpenRun) {
  for (const CloseCount& row : kCloseCounts) {
    SCOPED_TRACE(testing::Message() << "count " << row.count);
    int32_t capacity = 0;
    api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
    api->Batch_Close(row.count);
    EXPECT_EQ(renderer->block.primCount(), row.kept);
    size_t mark = Mark();
    Flush();
    EXPECT_EQ(DrawsSince(mark),
              row.kept ? Strings{DrawText("GL_QUADS", 4 * row.kept)} : Strings{});
  }
}

// With no run to close, Batch_Close changes nothing: what is queued is
// drawn by the next flush, whatever the count.
struct NoOpenRun {
  const char* name;
  std::function<void(ORVO*)> before;
  int32_t queued;  // quads, before and after the Batch_Close
};

// Ten quads written into a run and closed.
void CloseTenQuads(ORVO* api) {
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  for (int32_t i = 0; i < 10 * PRIM_QUADS; ++i) buffer[i] = MakeVertex(i, 2);
  api->Batch_Close(10);
}

const NoOpenRun kNoOpenRuns[] = {
    {"five quads drawn, no Batch_Open",
     [](ORVO* api) {
       for (uint32_t seed = 1; seed <= 5; ++seed) Submit(api, PRIM_QUADS, 0, MIX_ALPHA, seed);
     },
     5},
    {"a quad of the run's state appended behind the closed run",
     [](ORVO* api) {
       CloseTenQuads(api);
       Submit(api, PRIM_QUADS, 0, MIX_ALPHA, 1);
     },
     11},
    {"nothing queued, no Batch_Open", [](ORVO*) {}, 0},
    {"a quad of another state after the run",
     [](ORVO* api) {
       CloseTenQuads(api);
       Submit(api, PRIM_QUADS, 0, MIX_COLOR_ADD, 1);
     },
     1},
    {"after Frame_Begin",
     [](ORVO* api) {
       int32_t capacity = 0;
       api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
       api->Frame_Begin(0);
     },
     0},
};

TEST_F(InFrameTest, BatchCloseWithNoOpenRunChangesNothing) {
  for (const NoOpenRun& row : kNoOpenRuns) {
    for (int32_t count : {3, 10, 0, -1, 5000}) {
      SCOPED_TRACE(testing::Message() << row.name << ", Batch_Close(" << count << ")");
      row.before(api);
      size_t mark = Mark();
      api->Batch_Close(count);
      EXPECT_TRUE(TextsSince(mark).empty());
      EXPECT_EQ(renderer->block.primCount(), row.queued);
      Flush();
      EXPECT_EQ(DrawsSince(mark),
                row.queued ? Strings{DrawText("GL_QUADS", 4 * row.queued)} : Strings{});
    }
  }
}

// Batch_Close's count applies to the run the last Batch_Open handed out
// until anything else is appended: a flush inside the run does not end it,
// and a second count replaces the first. What is drawn is what the
// application wrote after the flush, as the letter's flush clears the
// whole buffer; so are the colours, converted once.
struct InsideTheRun {
  const char* name;
  std::function<void(ORVO*, SurfaceId, CanvasId)> between;  // after Batch_Open
  bool textured;  // the run's texture is still there to draw with
};

const InsideTheRun kInsideTheRun[] = {
    {"a clip", [](ORVO* api, SurfaceId, CanvasId) { api->View_SetClip(0, 0, 100, 100); }, true},
    {"a transform",
     [](ORVO* api, SurfaceId, CanvasId) { api->View_SetTransform(1, 2, 0, 0, 0, 1, 1); }, true},
    {"its texture freed", [](ORVO* api, SurfaceId surface, CanvasId) { api->Surface_Free(surface); },
     false},
    {"its canvas freed", [](ORVO* api, SurfaceId, CanvasId canvas) { api->Canvas_Free(canvas); },
     false},
    {"a close of five", [](ORVO* api, SurfaceId, CanvasId) { api->Batch_Close(5); }, true},
};

TEST_F(InFrameTest, BatchCloseAppliesToTheLastRunUntilSomethingElseIsAppended) {
  for (const InsideTheRun& row : kInsideTheRun) {
    for (bool writtenBefore : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.name << (writtenBefore ? ", written before" : ""));
      SurfaceId surface = api->Surface_Create(4, 4);
      CanvasId canvas = api->Canvas_Create(4, 4, false);
      bool ofCanvas = std::string(row.name) == "its canvas freed";
      SurfaceId runSurface = ofCanvas ? api->Canvas_GetSurface(canvas) : surface;
      int32_t capacity = 0;
      Vertex* buffer = api->Batch_Open(PRIM_QUADS, runSurface, MIX_ALPHA, &capacity);
      // Written before the flush, the quads are cleared by it, as the letter's.
      if (writtenBefore) {
        for (int32_t i = 0; i < 10 * PRIM_QUADS; ++i) buffer[i] = MakeVertex(i, 7);
      }
      row.between(api, surface, canvas);
      std::vector<Vertex> written(10 * PRIM_QUADS);
      for (int32_t i = 0; i < 10 * PRIM_QUADS; ++i) buffer[i] = written[i] = MakeVertex(i, 3);
      size_t mark = Mark();
      api->Batch_Close(10);
      Flush();
      EXPECT_EQ(DrawsSince(mark), Strings{DrawText("GL_QUADS", 40)});
      EXPECT_EQ(LastDrawnBytes(), OpenGlBytes(written.data(), written.size()));
      EXPECT_EQ(recording_gl::BoundTexture() != 0, row.textured);
      if (row.textured) api->Surface_Free(surface);
      if (!ofCanvas) api->Canvas_Free(canvas);
    }
  }
}

// What a run hands out counts as written to the largest run's end, for
// every type, so a later run of another type never holds a byte of an
// earlier one within its capacity: 1333 triangles leave vertex 3999 to the
// application, which a run of quads hands out again.
TEST_F(InFrameTest, BytesPastOneTypesCapacityAreClearedForEveryOtherType) {
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(PRIM_TRIANGLES, 0, MIX_ALPHA, &capacity);
  ASSERT_EQ(capacity, 1333);
  for (int32_t i = 0; i < BATCH_MAX_VERTICES; ++i) buffer[i] = MakeVertex(i, 1);
  api->Batch_Close(capacity);
  buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  EXPECT_TRUE(AllZero(buffer, static_cast<size_t>(capacity) * PRIM_QUADS * sizeof(Vertex)));
  api->Batch_Close(0);
}

// A line appended into an open run of lines lands in it, and reaches OpenGL
// with its colour converted once, like the application's own vertices.
TEST_F(InFrameTest, ALineDrawnIntoAnOpenRunOfLinesIsConvertedOnce) {
  int32_t capacity = 0;
  Vertex* buffer = api->Batch_Open(PRIM_LINES, 0, DEFAULT_BLEND_MODE, &capacity);
  api->Draw_Line(1, 2, 3, 4, 0x80FF0000u, 0.5f);
  buffer[2] = MakeVertex(5, 0);
  buffer[3] = MakeVertex(5, 1);
  api->Batch_Close(2);
  const Vertex line[2] = {{1, 2, 0.5f, 0x80FF0000u, 0, 0}, {3, 4, 0.5f, 0x80FF0000u, 0, 0}};
  Bytes expected = OpenGlBytes(line, 2);
  Bytes application = OpenGlBytes(buffer + 2, 2);
  expected.insert(expected.end(), application.begin(), application.end());
  Flush();
  EXPECT_EQ(DrawsSince(0).back(), DrawText("GL_LINES", 4));
  EXPECT_EQ(LastDrawnBytes(), expected);
}

TEST_F(InFrameTest, BatchCloseBetweenFramesQueuesNothing) {
  int32_t capacity = 0;
  api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
  api->Frame_End();
  api->Batch_Close(5);
  EXPECT_EQ(renderer->block.primCount(), 0);
  ASSERT_TRUE(api->Frame_Begin(0));
  api->Frame_End();
  EXPECT_TRUE(DrawsSince(0).empty());
}

TEST_F(InFrameTest, ANullTriangleOrQuadDoesNothing) {
  Submit(api, PRIM_QUADS, 1, MIX_ALPHA, 1);
  size_t mark = Mark();
  api->Draw_Triangle(nullptr);
  api->Draw_Quad(nullptr);
  EXPECT_TRUE(TextsSince(mark).empty());
  EXPECT_EQ(renderer->block.primCount(), 1);
  EXPECT_EQ(renderer->primType, PRIM_QUADS);
}

// Freeing the texture the batcher has bound: OpenGL unbinds it and may hand
// its name to the next texture made, so the record must forget it, after
// the run that uses it is drawn.
struct TextureOwner {
  const char* name;
  std::function<SurfaceId(ORVO*, OrvoWord*)> make;  // the surface, and what to free
  std::function<void(ORVO*, OrvoWord)> free;
};

const TextureOwner kTextureOwners[] = {
    {"Surface_Free",
     [](ORVO* api, OrvoWord* handle) {
       SurfaceId surface = api->Surface_Create(4, 4);
       *handle = surface;
       return surface;
     },
     [](ORVO* api, OrvoWord handle) { api->Surface_Free(static_cast<SurfaceId>(handle)); }},
    {"Canvas_Free",
     [](ORVO* api, OrvoWord* handle) {
       CanvasId canvas = api->Canvas_Create(4, 4, false);
       *handle = canvas;
       return api->Canvas_GetSurface(canvas);
     },
     [](ORVO* api, OrvoWord handle) { api->Canvas_Free(handle); }},
};

TEST_F(InFrameTest, FreeingTheBoundTextureDrawsItsRunFirstAndForgetsTheBinding) {
  recording_gl::SetNameReuse(true);
  for (const TextureOwner& owner : kTextureOwners) {
    SCOPED_TRACE(owner.name);
    OrvoWord handle = 0;
    SurfaceId surface = owner.make(api, &handle);
    ASSERT_NE(surface, 0u);
    Submit(api, PRIM_QUADS, surface, MIX_ALPHA, 1);
    Submit(api, PRIM_QUADS, surface, MIX_ALPHA, 2);

    size_t mark = Mark();
    owner.free(api, handle);
    Strings calls = TextsSince(mark);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), DeleteText(surface));
    EXPECT_EQ(DrawsSince(mark), Strings{DrawText("GL_QUADS", 8)});
    EXPECT_EQ(renderer->boundSurface, 0u);

    // The name comes back for the next texture, which must be bound anew.
    OrvoWord again = 0;
    ASSERT_EQ(owner.make(api, &again), surface);
    mark = Mark();
    Submit(api, PRIM_QUADS, surface, MIX_ALPHA, 3);
    EXPECT_EQ(StateCallsSince(mark), Strings{BindText(surface)});
    Flush();
    owner.free(api, again);
  }
}

TEST_F(InFrameTest, FreeingATextureThatIsNotBoundLeavesTheQueuedRunAlone) {
  SurfaceId bound = api->Surface_Create(4, 4);
  SurfaceId other = api->Surface_Create(4, 4);
  Submit(api, PRIM_QUADS, bound, MIX_ALPHA, 1);
  size_t mark = Mark();
  api->Surface_Free(other);
  EXPECT_TRUE(DrawsSince(mark).empty());
  EXPECT_EQ(renderer->block.primCount(), 1);
  EXPECT_EQ(renderer->boundSurface, bound);
  api->Frame_End();
  api->Surface_Free(bound);
}

TEST_F(InFrameTest, MakingASurfaceKeepsTheBatchersTextureBound) {
  SurfaceId first = api->Surface_Create(4, 4);
  Submit(api, PRIM_QUADS, first, MIX_ALPHA, 1);
  SurfaceId second = api->Surface_Create(8, 8);
  EXPECT_EQ(recording_gl::BoundTexture(), first);

  size_t mark = Mark();
  Submit(api, PRIM_QUADS, first, MIX_ALPHA, 2);
  api->Frame_End();
  EXPECT_EQ(BindsAndDrawsSince(mark), Strings{DrawText("GL_QUADS", 8)});
  api->Surface_Free(first);
  api->Surface_Free(second);
}

}  // namespace
