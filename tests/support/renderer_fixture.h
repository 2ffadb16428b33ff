// The fixtures the unit and drawing tests share: a renderer made through the
// export with a recording host, on the recording OpenGL and the fake
// platform, torn down with a check that nothing OpenGL would refuse
// happened and with what release keeps given back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "call_trace.h"
#include "failing_malloc.h"
#include "fake_platform.h"
#include "frame/plugin_entry.h"
#include "recorded_renderer.h"
#include "recording_gl.h"
#include "recording_host.h"
#include "release_leftovers.h"
#include "renderer/orvo_ogl.h"

// A renderer from Plugin_Initialize, not yet set up. `api` is the object as
// the host sees it; `renderer` the same object with its fields in view.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api = StartRecordedRenderer(host);
    ASSERT_NE(api, nullptr);
    renderer = instance;
  }

  void TearDown() override {
    if (!api) return;
    EXPECT_EQ(recording_gl::Faults(), std::vector<std::string>{})
        << "calls OpenGL would refuse, or binds behind the renderer's record";
    GiveBackWhatReleaseKeeps();
    api->Core_Release();
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(refCount, 0);
  }

  // Core_Release frees the object alone, by design: the vertex buffer and
  // the records stay. The tests give them back here so that the leak checker
  // reports only what an operation itself loses.
  void GiveBackWhatReleaseKeeps() { ::GiveBackWhatReleaseKeeps(renderer); }

  // Forgets every OpenGL, platform and host call made so far.
  void ForgetCalls() {
    call_trace::Clear();
    host.calls.clear();
    host.logLines.clear();
  }

  RecordingHost host;
  ORVO* api = nullptr;
  ORVO_OGL* renderer = nullptr;
};

// The same renderer after a successful Core_Setup, with the calls of the
// set-up forgotten.
class ReadyRendererTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(api->Core_Setup());
    ForgetCalls();
  }

  // A quad whose first vertex sits at x, so a drawn run can be told apart.
  static Quad QuadAt(float x, SurfaceId surface, int32_t blend = DEFAULT_BLEND_MODE) {
    Quad quad = {};
    for (Vertex& vertex : quad.vertices) {
      vertex.x = x;
      vertex.colour = 0xFF808080u;
    }
    quad.surface = surface;
    quad.blend = blend;
    return quad;
  }

  // Queues a quad with `surface`, which makes the batcher bind it.
  void BindThroughBatcher(SurfaceId surface) {
    Quad quad = QuadAt(1.0f, surface);
    api->Draw_Quad(&quad);
    ASSERT_EQ(recording_gl::BoundTexture(), surface);
    ASSERT_EQ(renderer->boundSurface, surface);
  }
};

// x of the first vertex of each glDrawArrays, in order.
inline std::vector<float> FirstVertexXOfEachDraw() {
  std::vector<float> xs;
  for (const call_trace::Call& call : call_trace::Calls()) {
    if (call.text.rfind("glDrawArrays", 0) != 0 || call.vertexBytes.size() < sizeof(float)) {
      continue;
    }
    float x;
    memcpy(&x, call.vertexBytes.data(), sizeof x);
    xs.push_back(x);
  }
  return xs;
}

// Position of `text` in the trace; -1 when it is not there.
inline int TracePosition(const std::string& text) {
  std::vector<std::string> texts = call_trace::Texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<int>(i);
  }
  return -1;
}
