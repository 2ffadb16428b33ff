// What the drawing tests share: the unit tests' renderer (renderer_fixture.h)
// after a successful Core_Setup, running over the recording OpenGL, the fake
// platform and a recording host, and small helpers to make primitives and
// read the call trace.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "call_trace.h"
#include "expectations.h"
#include "failing_malloc.h"
#include "fake_platform.h"
#include "recording_gl.h"
#include "recording_host.h"
#include "renderer/orvo_ogl.h"
#include "renderer_fixture.h"

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The screen the host reports; not the recording host's defaults, so a test
// sees that the renderer asked.
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// Operation number of the host's State_GetValue.
constexpr int kStateGetValueOp = 16;

// A vertex whose every field depends on `seed` and `corner`, so that two
// vertices made from different arguments differ in every field.
inline Vertex MakeVertex(uint32_t seed, uint32_t corner) {
  float base = static_cast<float>(seed % 4096) + 0.25f * static_cast<float>(corner);
  uint32_t colour = (seed * 2654435761u) ^ (corner * 0x01010101u) ^ 0x80000000u;
  return {base, -base, 0.5f + base, colour, 0.125f * corner, 1.0f + seed % 7};
}

inline Quad MakeQuad(SurfaceId surface, int32_t blend, uint32_t seed = 1) {
  Quad quad = {};
  for (uint32_t i = 0; i < 4; ++i) quad.vertices[i] = MakeVertex(seed, i);
  quad.surface = surface;
  quad.blend = blend;
  return quad;
}

inline Triangle MakeTriangle(SurfaceId surface, int32_t blend, uint32_t seed = 1) {
  Triangle triangle = {};
  for (uint32_t i = 0; i < 3; ++i) triangle.vertices[i] = MakeVertex(seed, i);
  triangle.surface = surface;
  triangle.blend = blend;
  return triangle;
}

// The bytes OpenGL must read for these vertices: each vertex as given, with
// its colour 0xAARRGGBB stored as the bytes R, G, B, A.
inline Bytes OpenGlBytes(const Vertex* vertices, size_t count) {
  Bytes bytes;
  for (size_t i = 0; i < count; ++i) {
    uint8_t raw[sizeof(Vertex)];
    memcpy(raw, &vertices[i], sizeof(Vertex));
    uint32_t c = vertices[i].colour;
    const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
    memcpy(raw + offsetof(Vertex, colour), rgba, sizeof rgba);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
  }
  return bytes;
}

inline std::string DrawText(const char* mode, int32_t vertexCount) {
  return std::string("glDrawArrays(") + mode + ", 0, " + std::to_string(vertexCount) + ")";
}

// Every call a flush makes when something is queued; `draw` is its
// glDrawArrays, or empty for a primitive type that draws nothing.
inline Strings FlushCalls(const std::string& draw) {
  Strings calls = {"glEnableClientState(GL_VERTEX_ARRAY)",
                   "glEnableClientState(GL_COLOR_ARRAY)",
                   "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
                   "glVertexPointer(3, GL_FLOAT, 24, p)",
                   "glColorPointer(4, GL_UNSIGNED_BYTE, 24, p+12)",
                   "glTexCoordPointer(2, GL_FLOAT, 24, p+16)"};
  if (!draw.empty()) calls.push_back(draw);
  for (const char* array : {"GL_VERTEX_ARRAY", "GL_COLOR_ARRAY", "GL_TEXTURE_COORD_ARRAY"}) {
    calls.push_back(std::string("glDisableClientState(") + array + ")");
  }
  return calls;
}

inline Strings Concat(Strings first, const Strings& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The calls of the batcher's state: texture binds and the blend function,
// texture environment and depth settings of a blend mode.
inline bool IsStateCall(const std::string& text) {
  for (const char* prefix : {"glBindTexture", "glBlendFunc", "glTexEnvi", "glDepthMask",
                             "glEnable(GL_DEPTH_TEST)", "glDisable(GL_DEPTH_TEST)"}) {
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The shared fixture's renderer (renderer_fixture.h) on a screen of
// kScreenWidth x kScreenHeight, set up, with textures 1 to kMadeSurfaces
// made; torn down after a Frame_End, since the renderer never frees its
// vertex buffer and a frame may be open.
class DrawingTest : public RendererTest {
 protected:
  void SetUp() override {
    host.width = kScreenWidth;
    host.height = kScreenHeight;
    RendererTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(api->Core_Setup());
    for (SurfaceId name = 1; name <= kMadeSurfaces; ++name) {
      ASSERT_EQ(api->Surface_Create(1, 1), name);
    }
    ForgetCalls();
  }

  void TearDown() override {
    if (api) api->Frame_End();
    RendererTest::TearDown();
  }

  // Textures 1 to kMadeSurfaces exist from the start, made by the renderer,
  // so that primitives naming them are drawn with them.
  static constexpr SurfaceId kMadeSurfaces = 5;

  // A position in the trace, to read what came after it.
  static size_t Mark() { return call_trace::Calls().size(); }

  static Strings TextsSince(size_t mark) { return call_trace::TextsSince(mark); }

  static Strings DrawsSince(size_t mark) {
    Strings draws;
    for (const std::string& text : TextsSince(mark)) {
      if (text.rfind("glDrawArrays", 0) == 0) draws.push_back(text);
    }
    return draws;
  }

  static Strings StateCallsSince(size_t mark) {
    Strings calls;
    for (const std::string& text : TextsSince(mark)) {
      if (IsStateCall(text)) calls.push_back(text);
    }
    return calls;
  }

  // The texture binds and draws since `mark`, in order.
  static Strings BindsAndDrawsSince(size_t mark) {
    Strings calls;
    for (const std::string& text : TextsSince(mark)) {
      if (text.rfind("glBindTexture", 0) == 0 || text.rfind("glDrawArrays", 0) == 0) {
        calls.push_back(text);
      }
    }
    return calls;
  }

  // The vertex bytes of the last glDrawArrays in the trace.
  static Bytes LastDrawnBytes() {
    const auto& calls = call_trace::Calls();
    for (size_t i = calls.size(); i-- > 0;) {
      if (calls[i].text.rfind("glDrawArrays", 0) == 0) return calls[i].vertexBytes;
    }
    ADD_FAILURE() << "nothing was drawn";
    return {};
  }

  // The state identifiers the renderer asked the host's State_GetValue for.
  Strings HostValueQueries() const {
    Strings ids;
    for (const HostCall& call : host.calls) {
      if (call.op != kStateGetValueOp) continue;
      uint32_t id = 0;
      memcpy(&id, call.argumentBytes.data(), sizeof id);
      ids.push_back(id == STATE_WIDTH ? "width" : id == STATE_HEIGHT ? "height" : "other");
    }
    return ids;
  }

  // Draws what is queued, through the one view change that adds nothing to
  // the trace but glLoadIdentity.
  void Flush() { api->View_SetTransform(0, 0, 0, 0, 0, 1, 0); }

};

// The same renderer inside a frame for the window.
class InFrameTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(api->Frame_Begin(0));
    ForgetCalls();
  }
};
