// Calls out of protocol on the recording OpenGL and the fake platform: each
// gets its defined, harmless answer, nothing that OpenGL would refuse
// happens (recording_gl::Faults), and the next correct call works as usual.
#include <limits.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "renderer/texture_records.h"
#include "expectations.h"
#include "renderer_fixture.h"
#include "tga_image.h"

namespace {

using Trace = std::vector<std::string>;

bool Drew(const Trace& texts) {
  for (const std::string& text : texts) {
    if (text.rfind("glDrawArrays", 0) == 0) return true;
  }
  return false;
}

// One operation the renderer answers, called with ordinary arguments; the
// text of what it answered when that is not its empty answer.
struct EmptyAnswer {
  const char* operation;
  std::function<std::string(ORVO*)> call;
};

std::string Expect(bool empty, const char* what) { return empty ? "" : what; }

const TgaImage kImage = MakeTgaImage(4, 2);

const EmptyAnswer kEmptyAnswers[] = {
    {"Frame_Begin", [](ORVO* api) { return Expect(!api->Frame_Begin(0), "returned true"); }},
    {"Frame_End", [](ORVO* api) { api->Frame_End(); return std::string(); }},
    {"Frame_Clear", [](ORVO* api) { api->Frame_Clear(0x00FF00u); return std::string(); }},
    {"Draw_Line", [](ORVO* api) { api->Draw_Line(1, 2, 3, 4, ~0u, 0); return std::string(); }},
    {"Draw_Triangle",
     [](ORVO* api) {
       Triangle triangle = {};
       triangle.blend = MIX_ALPHA;
       api->Draw_Triangle(&triangle);
       return std::string();
     }},
    {"Draw_Quad",
     [](ORVO* api) {
       Quad quad = {};
       quad.blend = MIX_ALPHA;
       api->Draw_Quad(&quad);
       return std::string();
     }},
    {"Batch_Open",
     [](ORVO* api) {
       int32_t capacity = -7;
       Vertex* buffer = api->Batch_Open(PRIM_QUADS, 0, MIX_ALPHA, &capacity);
       return Expect(buffer == nullptr && capacity == -7, "a buffer or a capacity");
     }},
    {"Batch_Close", [](ORVO* api) { api->Batch_Close(5); return std::string(); }},
    {"View_SetClip", [](ORVO* api) { api->View_SetClip(0, 0, 0, 0); return std::string(); }},
    {"View_SetTransform",
     [](ORVO* api) { api->View_SetTransform(1, 2, 0, 0, 30, 2, 2); return std::string(); }},
    {"Canvas_Create",
     [](ORVO* api) { return Expect(api->Canvas_Create(8, 8, false) == 0, "a canvas"); }},
    {"Canvas_Free", [](ORVO* api) { api->Canvas_Free(0x5000); return std::string(); }},
    {"Canvas_GetSurface",
     [](ORVO* api) { return Expect(api->Canvas_GetSurface(0x5000) == 0, "a surface"); }},
    {"Surface_Create",
     [](ORVO* api) { return Expect(api->Surface_Create(8, 8) == 0, "a surface"); }},
    {"Surface_Load from memory",
     [](ORVO* api) {
       SurfaceId surface = api->Surface_Load(kImage.encoded.data(),
                                             static_cast<uint32_t>(kImage.encoded.size()), false);
       return Expect(surface == 0, "a surface");
     }},
    {"Surface_Load of an asset",
     [](ORVO* api) { return Expect(api->Surface_Load("image.tga", 0, false) == 0, "a surface"); }},
    {"Surface_Free", [](ORVO* api) { api->Surface_Free(1); return std::string(); }},
    {"Surface_GetWidth",
     [](ORVO* api) {
       return Expect(api->Surface_GetWidth(1, false) == 0 && api->Surface_GetWidth(1, true) == 0,
                     "a width");
     }},
    {"Surface_GetHeight",
     [](ORVO* api) {
       return Expect(api->Surface_GetHeight(1, false) == 0 && api->Surface_GetHeight(1, true) == 0,
                     "a height");
     }},
    {"Surface_Map",
     [](ORVO* api) { return Expect(api->Surface_Map(1, true, 0, 0, 1, 1) == nullptr, "memory"); }},
};

// How the renderer came to be without a successful set-up, and how the
// obstacle goes away again.
struct NotSetUp {
  const char* name;
  std::function<void(ORVO*)> prepare;
};

const NotSetUp kNotSetUp[] = {
    {"never set up", [](ORVO*) {}},
    {"set-up failed at wglMakeCurrent",
     [](ORVO* api) {
       fake_platform::FailAt(fake_platform::Step::MakeCurrent);
       EXPECT_FALSE(api->Core_Setup());
       fake_platform::Reset();
     }},
    {"set-up found no vertex buffer",
     [](ORVO* api) {
       failing_malloc::FailNext(VERTEX_BUFFER_BYTES);
       EXPECT_FALSE(api->Core_Setup());
     }},
};

class OutOfProtocolTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    host.assets["image.tga"] = kImage.encoded;
  }

  void BindQuad(SurfaceId surface) {
    Quad quad = {};
    quad.surface = surface;
    quad.blend = MIX_ALPHA;
    api->Draw_Quad(&quad);
  }

  // A frame with one quad on `surface`: the binds and whether it was drawn.
  Trace QuadFrame(SurfaceId surface) {
    size_t mark = call_trace::Calls().size();
    EXPECT_TRUE(api->Frame_Begin(0));
    Quad quad = {};
    quad.surface = surface;
    quad.blend = MIX_ALPHA;
    api->Draw_Quad(&quad);
    api->Frame_End();
    Trace binds;
    for (const std::string& text : call_trace::TextsSince(mark)) {
      if (text.rfind("glBindTexture", 0) == 0 || text.rfind("glDrawArrays", 0) == 0) {
        binds.push_back(text);
      }
    }
    return binds;
  }
};

TEST_F(OutOfProtocolTest, WithoutASuccessfulSetUpEveryOperationGivesItsEmptyAnswerAndCallsNothing) {
  for (const NotSetUp& state : kNotSetUp) {
    SCOPED_TRACE(state.name);
    GiveBackWhatReleaseKeeps();
    api->Core_Release();
    api = StartRecordedRenderer(host);
    renderer = instance;
    state.prepare(api);
    ForgetCalls();

    for (const EmptyAnswer& row : kEmptyAnswers) {
      EXPECT_EQ(row.call(api), "") << row.operation;
      EXPECT_EQ(call_trace::Texts(), Trace{}) << row.operation;
      EXPECT_TRUE(host.calls.empty()) << row.operation;
      ForgetCalls();
    }

    // Set-up now succeeds, and so does the frame after it.
    ASSERT_TRUE(api->Core_Setup());
    EXPECT_EQ(QuadFrame(0), (Trace{"glDrawArrays(GL_QUADS, 0, 4)"}));
    EXPECT_EQ(recording_gl::Faults(), Trace{});
  }
}

// The context the failed attempt made is taken again, not made a second
// time and lost.
TEST_F(OutOfProtocolTest, SetUpAfterAFailedOneTakesTheContextItMade) {
  fake_platform::FailAt(fake_platform::Step::MakeCurrent);
  ASSERT_FALSE(api->Core_Setup());
  fake_platform::Reset();
  ForgetCalls();

  ASSERT_TRUE(api->Core_Setup());
  EXPECT_EQ(call_trace::TextsStartingWith("wglCreateContext"), Trace{});
  EXPECT_EQ(call_trace::TextsStartingWith("wglMakeCurrent"), Trace{"wglMakeCurrent(dc, rc)"});
  EXPECT_EQ(host.logLines.size(), 4u);
}

// A retry on another window, so another device context, makes a context
// for that device context: the one the failed attempt made belongs to the
// old device context and cannot be made current on the new one.
TEST_F(OutOfProtocolTest, SetUpRetriedOnAnotherDeviceContextMakesAContextForIt) {
  fake_platform::FailAt(fake_platform::Step::MakeCurrent);
  ASSERT_FALSE(api->Core_Setup());
  EXPECT_EQ(call_trace::TextsStartingWith("wglCreateContext"), Trace{"wglCreateContext(dc)"});
  fake_platform::Reset();
  host.window = reinterpret_cast<OrvoWord>(fake_platform::OtherWindow());
  ForgetCalls();

  ASSERT_TRUE(api->Core_Setup());
  EXPECT_EQ(call_trace::TextsStartingWith("wglCreateContext"), Trace{"wglCreateContext(dc2)"});
  EXPECT_EQ(call_trace::TextsStartingWith("wglMakeCurrent"), Trace{"wglMakeCurrent(dc2, rc2)"});
  EXPECT_TRUE(fake_platform::ContextCurrent());
  EXPECT_EQ(renderer->hdc, fake_platform::OtherDeviceContext());
  EXPECT_EQ(renderer->hglrc, fake_platform::OtherRenderingContext());
  EXPECT_EQ(host.logLines.size(), 4u);

  ASSERT_TRUE(api->Frame_Begin(0));
  api->Frame_End();
  EXPECT_EQ(call_trace::TextsStartingWith("SwapBuffers"), Trace{"SwapBuffers(dc2)"});
}

// Once set up, Core_Setup changes nothing: the first vertex buffer and the
// surfaces stay, nothing is made twice (the leak checker sees the rest).
TEST_F(OutOfProtocolTest, SetUpTwiceReturnsTrueAndRedoesNothing) {
  ASSERT_TRUE(api->Core_Setup());
  SurfaceId surface = api->Surface_Load(kImage.encoded.data(),
                                        static_cast<uint32_t>(kImage.encoded.size()), false);
  ASSERT_NE(surface, 0u);
  Vertex* buffer = renderer->block.vertexBuffer();
  ForgetCalls();

  EXPECT_TRUE(api->Core_Setup());
  EXPECT_EQ(call_trace::Texts(), Trace{});
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(renderer->block.vertexBuffer(), buffer);
  EXPECT_EQ(api->Surface_GetWidth(surface, true), 4);
}

struct FrameCase {
  const char* name;
  std::function<void(ORVO*)> calls;
  bool drawn;  // whether the quad queued in the first frame is drawn
  size_t swaps;
};

void QueueQuad(ORVO* api) {
  Quad quad = {};
  quad.blend = MIX_ALPHA;
  api->Draw_Quad(&quad);
}

const FrameCase kFrameCases[] = {
    {"Frame_End without a frame", [](ORVO* api) { api->Frame_End(); }, false, 0},
    {"Frame_End twice",
     [](ORVO* api) {
       api->Frame_Begin(0);
       QueueQuad(api);
       api->Frame_End();
       api->Frame_End();
     },
     true, 1},
    // The open frame is ended unshown, its queue dropped, and begun again.
    {"Frame_Begin twice",
     [](ORVO* api) {
       api->Frame_Begin(0);
       QueueQuad(api);
       api->Frame_Begin(0);
       api->Frame_End();
     },
     false, 1},
    {"Frame_Begin forty times, then one Frame_End",
     [](ORVO* api) {
       for (int i = 0; i < 40; ++i) api->Frame_Begin(0);
       api->Frame_End();
     },
     false, 1},
};

// The stacks never overflow or underflow, only the end of an open frame
// swaps, and the next frame is as usual.
TEST_F(OutOfProtocolTest, FramesOutOfOrderKeepTheStacksBalanced) {
  ASSERT_TRUE(api->Core_Setup());
  for (const FrameCase& row : kFrameCases) {
    SCOPED_TRACE(row.name);
    ForgetCalls();
    row.calls(api);
    EXPECT_EQ(recording_gl::Faults(), Trace{});
    EXPECT_EQ(Drew(call_trace::Texts()), row.drawn);
    EXPECT_EQ(call_trace::TextsStartingWith("SwapBuffers").size(), row.swaps);
    EXPECT_EQ(QuadFrame(0), (Trace{"glDrawArrays(GL_QUADS, 0, 4)"}));
    EXPECT_EQ(recording_gl::Faults(), Trace{});
  }
}

// Ids that are no texture at all are drawn with none and never bound, not
// even to ask their size; OpenGL is asked about them, not bound. A texture
// made outside the renderer in its context is drawn with and measured like
// one of its own.
TEST_F(OutOfProtocolTest, OnlyIdsThatAreNoTextureAtAllAreNeverBound) {
  ASSERT_TRUE(api->Core_Setup());
  SurfaceId freed = api->Surface_Create(2, 2);
  api->Surface_Free(freed);
  CanvasId canvas = api->Canvas_Create(4, 4, false);
  SurfaceId canvasSurface = api->Canvas_GetSurface(canvas);
  GLuint hostMade = 0;
  glGenTextures(1, &hostMade);
  glBindTexture(GL_TEXTURE_2D, hostMade);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint generatedOnly = 0;
  glGenTextures(1, &generatedOnly);  // a name, but no texture until it is bound
  struct Row {
    const char* name;
    SurfaceId id;
    bool texture;
    bool renderers;  // made by the renderer: its record answers without OpenGL
  };
  const Row rows[] = {
      {"never made", 99, false, false},
      {"freed", freed, false, false},
      {"a canvas id", static_cast<SurfaceId>(canvas), false, false},
      {"the largest id", UINT32_MAX, false, false},
      {"generated, never bound", generatedOnly, false, false},
      {"a canvas's surface", canvasSurface, true, true},
      {"made by the host", hostMade, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Trace expected = {"glDrawArrays(GL_QUADS, 0, 4)"};
    if (row.texture) expected.insert(expected.begin(), BindText(row.id));
    EXPECT_EQ(QuadFrame(row.id), expected);

    ForgetCalls();
    int32_t width = api->Surface_GetWidth(row.id, false);
    EXPECT_EQ(width, row.texture ? 4 : 0);
    Trace asked = row.renderers ? Trace{} : Trace{"glIsTexture(" + std::to_string(row.id) + ")"};
    EXPECT_EQ(call_trace::TextsStartingWith("glIsTexture"), asked);
    EXPECT_EQ(call_trace::TextsStartingWith("glBindTexture").empty(), !row.texture);
    EXPECT_EQ(recording_gl::Faults(), Trace{});
  }
  api->Canvas_Free(canvas);
}

// Whether a name from elsewhere is a texture is asked where it would be
// bound, every time, never taken from an earlier answer: the host may make
// the name a texture after it was first drawn, or delete its own texture,
// within one frame. The bound surface needs no question, nor do the
// renderer's own.
TEST_F(OutOfProtocolTest, ANameFromElsewhereIsAskedAboutWhereItWouldBeBound) {
  ASSERT_TRUE(api->Core_Setup());
  SurfaceId own = api->Surface_Create(2, 2);
  ASSERT_TRUE(api->Frame_Begin(0));
  ForgetCalls();
  Quad owned = {};
  owned.surface = own;
  owned.blend = MIX_ALPHA;
  Quad hosts = owned;
  hosts.surface = own + 1;  // the name the host's glGenTextures will give
  const std::string askHost = "glIsTexture(" + std::to_string(hosts.surface) + ")";

  // Drawn before the host makes it: with no texture. Made a texture, it is
  // bound at the next change of surface, in the same frame.
  api->Draw_Quad(&hosts);
  GLuint hostMade = 0;
  glGenTextures(1, &hostMade);
  ASSERT_EQ(hostMade, hosts.surface);
  glBindTexture(GL_TEXTURE_2D, hostMade);
  glBindTexture(GL_TEXTURE_2D, 0);
  ForgetCalls();
  for (const Quad* quad : {&owned, &hosts, &hosts, &owned, &hosts}) api->Draw_Quad(quad);
  EXPECT_EQ(call_trace::TextsStartingWith("glIsTexture"), (Trace{askHost, askHost}));
  EXPECT_EQ(call_trace::TextsStartingWith("glBindTexture"),
            (Trace{BindText(own), BindText(hostMade), BindText(own), BindText(hostMade)}));

  // The host deletes it behind the renderer: the quads of the bound name
  // draw with none (OpenGL unbound it), and it is never bound again, which
  // would make a new, empty texture of the freed name.
  glDeleteTextures(1, &hostMade);
  ForgetCalls();
  for (const Quad* quad : {&hosts, &owned, &hosts}) api->Draw_Quad(quad);
  EXPECT_EQ(call_trace::TextsStartingWith("glIsTexture"), Trace{askHost});
  EXPECT_EQ(call_trace::TextsStartingWith("glBindTexture"), (Trace{BindText(own), BindText(0)}));
  api->Frame_End();
  EXPECT_EQ(recording_gl::Faults(), Trace{});
  api->Surface_Free(own);
}

// A canvas's texture is the canvas's: Surface_Free leaves it, so that the
// canvas's own Canvas_Free cannot later delete a name given to another
// texture. The kinds mixed the other way give 0 and change nothing.
TEST_F(OutOfProtocolTest, FreesOfTheOtherKindLeaveBothKindsWhole) {
  ASSERT_TRUE(api->Core_Setup());
  CanvasId canvas = api->Canvas_Create(4, 4, false);
  SurfaceId canvasSurface = api->Canvas_GetSurface(canvas);
  SurfaceId surface = api->Surface_Create(2, 2);
  ForgetCalls();

  api->Surface_Free(canvasSurface);
  api->Canvas_Free(static_cast<CanvasId>(surface));
  EXPECT_EQ(api->Canvas_GetSurface(static_cast<CanvasId>(surface)), 0u);
  EXPECT_EQ(call_trace::Texts(), Trace{});
  EXPECT_EQ(api->Canvas_GetSurface(canvas), canvasSurface);
  EXPECT_TRUE(recording_gl::TextureExists(canvasSurface));

  api->Canvas_Free(canvas);
  EXPECT_EQ(call_trace::TextsStartingWith("glDeleteTextures"),
            Trace{DeleteText(canvasSurface)});
  EXPECT_TRUE(recording_gl::TextureExists(surface));
  api->Surface_Free(surface);
}

// The host deletes textures of the renderer's itself, and the driver hands
// the names out again: each new texture replaces what the records held for
// its name, so nothing reads a freed record (the sanitizer build would
// find it), a canvas keeps no name to delete, and the batcher binds the
// new texture.
TEST_F(OutOfProtocolTest, ANameHandedOutAgainReplacesWhatTheRecordsHeldForIt) {
  recording_gl::SetNameReuse(true);
  ASSERT_TRUE(api->Core_Setup());
  SurfaceId loaded = api->Surface_Load("image.tga", 0, false);
  ASSERT_NE(loaded, 0u);
  glDeleteTextures(1, &loaded);  // the host's own call
  SurfaceId created = api->Surface_Create(2, 2);
  ASSERT_EQ(created, loaded) << "the name is handed out again";
  EXPECT_EQ(renderer->surfaceList, nullptr) << "the loaded surface's record went with it";
  EXPECT_EQ(api->Surface_GetWidth(created, true), 0);
  api->Surface_Free(created);
  EXPECT_EQ(api->Surface_GetWidth(created, true), 0);

  CanvasId canvas = api->Canvas_Create(4, 4, false);
  SurfaceId canvasSurface = api->Canvas_GetSurface(canvas);
  ASSERT_TRUE(api->Frame_Begin(0));
  BindQuad(canvasSurface);
  glDeleteTextures(1, &canvasSurface);
  SurfaceId reloaded = api->Surface_Load("image.tga", 0, false);
  ASSERT_EQ(reloaded, canvasSurface);
  EXPECT_EQ(api->Surface_GetWidth(reloaded, true), 4);
  EXPECT_EQ(api->Canvas_GetSurface(canvas), 0u) << "the canvas's texture is gone";
  EXPECT_EQ(renderer->boundSurface, 0u);
  ForgetCalls();
  BindQuad(reloaded);
  EXPECT_EQ(call_trace::TextsStartingWith("glBindTexture"), Trace{BindText(reloaded)});
  api->Frame_End();
  api->Canvas_Free(canvas);
  EXPECT_TRUE(recording_gl::TextureExists(reloaded)) << "the canvas deleted another's texture";
  EXPECT_EQ(api->Surface_GetWidth(reloaded, true), 4);
  api->Surface_Free(reloaded);
}

// A line's ends go to OpenGL as given, as every other primitive's vertices
// do, whatever their values.
TEST_F(OutOfProtocolTest, ALineWithAValueThatIsNotFiniteIsDrawnAsGiven) {
  ASSERT_TRUE(api->Core_Setup());
  ASSERT_TRUE(api->Frame_Begin(0));
  for (float strange : {NAN, INFINITY, -INFINITY}) {
    for (int argument = 0; argument < 5; ++argument) {
      SCOPED_TRACE(testing::Message() << "argument " << argument << " = " << strange);
      float values[5] = {1, 2, 3, 4, 0};
      values[argument] = strange;
      ForgetCalls();
      api->Draw_Line(values[0], values[1], values[2], values[3], ~0u, values[4]);
      EXPECT_EQ(renderer->block.primCount(), 1);
      api->View_SetClip(0, 0, 0, 0);
      ASSERT_EQ(call_trace::TextsStartingWith("glDrawArrays"),
                Trace{"glDrawArrays(GL_LINES, 0, 2)"});
      const call_trace::Call* draw = nullptr;
      for (const call_trace::Call& call : call_trace::Calls()) {
        if (call.text.rfind("glDrawArrays", 0) == 0) draw = &call;
      }
      ASSERT_EQ(draw->vertexBytes.size(), 2 * sizeof(Vertex));
      Vertex ends[2];
      memcpy(ends, draw->vertexBytes.data(), sizeof ends);
      const float drawn[5] = {ends[0].x, ends[0].y, ends[1].x, ends[1].y, ends[0].z};
      EXPECT_EQ(memcmp(drawn, values, sizeof drawn), 0);
      EXPECT_EQ(memcmp(&ends[1].z, &values[4], sizeof(float)), 0);
    }
  }
  api->Frame_End();
}

// A negative size, which OpenGL refuses, clips to an empty rectangle.
TEST_F(OutOfProtocolTest, ANegativeClipSizeClipsToNothing) {
  ASSERT_TRUE(api->Core_Setup());
  struct Row {
    int32_t x, y, width, height;
    const char* scissor;
  };
  const Row rows[] = {
      {1, 2, -3, 4, "glScissor(1, 2, 0, 4)"},
      {1, 2, 3, INT_MIN, "glScissor(1, 2, 3, 0)"},
      {-1, -1, -1, -1, "glScissor(-1, -1, 0, 0)"},
  };
  for (const Row& row : rows) {
    ForgetCalls();
    api->View_SetClip(row.x, row.y, row.width, row.height);
    EXPECT_EQ(call_trace::Texts(), (Trace{"glEnable(GL_SCISSOR_TEST)", row.scissor}));
  }
  EXPECT_EQ(recording_gl::Faults(), Trace{});
}

// Sides above the driver's largest texture are refused before any pixels
// are allocated; the largest itself is made.
TEST_F(OutOfProtocolTest, SidesAboveTheLargestTextureAreRefused) {
  ASSERT_TRUE(api->Core_Setup());
  const int32_t largest = recording_gl::kMaxTextureSize;
  ForgetCalls();
  EXPECT_EQ(api->Surface_Create(largest + 1, 1), 0u);
  EXPECT_EQ(api->Surface_Create(1, largest + 1), 0u);
  EXPECT_EQ(api->Canvas_Create(largest + 1, 2, false), 0u);
  EXPECT_EQ(call_trace::Texts(), Trace{});

  SurfaceId surface = api->Surface_Create(largest, 1);
  EXPECT_NE(surface, 0u);
  EXPECT_EQ(api->Surface_GetWidth(surface, false), largest);
  EXPECT_EQ(recording_gl::Faults(), Trace{});
  api->Surface_Free(surface);
}

// An allocation that fails passes to the caller, and leaves nothing made:
// every record a texture needs is taken before the texture exists.
// Every block an operation takes is the C runtime's, so a failure is a
// value and never an exception, which an engine built by another compiler
// could not catch. Each failure is met before a texture exists or the
// engine's asset is loaded: 0, nothing made, nothing leaked (the leak
// checker of the sanitizer build), and the next call works. The room of
// the record of textures grows at the 1st and the 17th texture.
TEST_F(OutOfProtocolTest, AFailedAllocationGivesZeroAndLeavesNothingBehind) {
  struct Row {
    const char* name;
    int liveBefore;  // textures made before the call
    size_t failingSize;
    std::function<bool(ORVO*)> made;  // what the call made is not 0
  };
  auto load = [](ORVO* api) { return api->Surface_Load("image.tga", 0, false) != 0; };
  auto canvas = [](ORVO* api) { return api->Canvas_Create(8, 8, false) != 0; };
  auto create = [](ORVO* api) { return api->Surface_Create(8, 8) != 0; };
  const size_t firstRoom = TextureRecords::kFirstRoom * sizeof(MadeTexture);
  const Row rows[] = {
      {"Surface_Load, its record", 0, sizeof(SurfaceRecord), load},
      {"Surface_Load, the 1st texture's room", 0, firstRoom, load},
      {"Surface_Load, the 17th texture's room", 16, 2 * firstRoom, load},
      {"Canvas_Create, its record", 0, sizeof(CanvasRecord), canvas},
      {"Canvas_Create, the 1st texture's room", 0, firstRoom, canvas},
      {"Canvas_Create, the 17th texture's room", 16, 2 * firstRoom, canvas},
      {"Surface_Create, the 17th texture's room", 16, 2 * firstRoom, create},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GiveBackWhatReleaseKeeps();
    api->Core_Release();
    api = StartRecordedRenderer(host);
    renderer = instance;
    ASSERT_TRUE(api->Core_Setup());
    std::vector<SurfaceId> made;
    for (int i = 0; i < row.liveBefore; ++i) made.push_back(api->Surface_Create(2, 2));
    ForgetCalls();

    failing_malloc::FailNext(row.failingSize);
    EXPECT_FALSE(row.made(api));
    EXPECT_EQ(failing_malloc::Failures(), 1);
    EXPECT_EQ(call_trace::TextsStartingWith("glGenTextures"), Trace{});
    EXPECT_TRUE(host.calls.empty()) << "the engine's asset was loaded";
    EXPECT_EQ(renderer->surfaceList, nullptr);
    EXPECT_EQ(renderer->canvasList, nullptr);

    // Nothing was lost on the way: the next call makes its texture.
    EXPECT_TRUE(row.made(api));
    EXPECT_EQ(host.assetLoads, host.assetFrees);
    for (SurfaceId surface : made) api->Surface_Free(surface);
  }
}

// The side compared with the driver's largest is the texture's, the power
// of two, which matters for a driver whose largest is none.
TEST_F(OutOfProtocolTest, TheSideComparedWithTheLargestIsTheTexturesPowerOfTwo) {
  recording_gl::SetMaxTextureSize(10000);
  ASSERT_TRUE(api->Core_Setup());
  ForgetCalls();
  EXPECT_EQ(api->Surface_Create(9000, 1), 0u) << "a texture 16384 wide";
  EXPECT_EQ(api->Surface_Create(1, 8193), 0u) << "a texture 16384 high";
  EXPECT_EQ(api->Canvas_Create(8193, 1, false), 0u);
  EXPECT_EQ(call_trace::Texts(), Trace{});

  SurfaceId surface = api->Surface_Create(8192, 1);
  EXPECT_NE(surface, 0u);
  EXPECT_EQ(recording_gl::Faults(), Trace{});
  api->Surface_Free(surface);
}

}  // namespace
