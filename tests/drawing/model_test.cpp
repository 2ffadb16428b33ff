// A randomized model test of the batcher, frames and view.
//
// Each case is a random sequence of drawing, batch, view, frame and
// texture-freeing operations, including counts and types outside the batch
// protocol. The sequence runs on the renderer, over the recording OpenGL, and
// on a small reference model of the batching rules; after every operation the
// calls that reached OpenGL must agree: every draw with its mode, vertex
// count and vertex bytes, texture binds and deletes, blend function, texture
// environment and depth calls, scissor and matrix calls, clears and swaps;
// so must the batcher's fields and what Batch_Open answered, and the
// recording OpenGL must have met nothing it would refuse or not do as asked
// (recording_gl::Faults). The rule the capture and the replayer follow to
// know which run a Batch_Close counts (capture_format/closable_run.h) runs
// beside them and must agree with the renderer's block on whether a run
// takes a count, and on how much. So must the replayer's follower of the
// runs (replay/replay_runs.h), which decides by the renderer's own rule where
// a run ends: on each run drawn, at the operation that draws it, with its
// vertex count.
//
// Seeds (model_sequences.h): CI runs a fixed seed. To run others:
//   ORVO_MODEL_SEED=1234    cases from seed 1234 on
//   ORVO_MODEL_SEED=random  a seed from the system, printed
//   ORVO_MODEL_CASES=20000  the number of cases (default 2000)
// A failing case is shrunk, by dropping operations while it still fails, and
// printed with its seed and its operations.
#include <inttypes.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <optional>
#include <set>
#include <sstream>

#include "capture_format/closable_run.h"
#include "replay/replay_runs.h"
#include "drawing_fixture.h"
#include "model_sequences.h"

namespace {

using namespace model_sequences;

// The vertices of one primitive of `type` of an operation, into `out`;
// lines have the shape Draw_Line gives them.
void PrimitiveVertices(const Op& op, int32_t index, int32_t type, Vertex* out) {
  uint32_t seed = op.seed * 7919u + static_cast<uint32_t>(index);
  for (int32_t corner = 0; corner < type; ++corner) out[corner] = MakeVertex(seed, corner);
  if (op.kind != Kind::Lines) return;
  out[1].z = out[0].z;
  out[1].colour = out[0].colour;
  out[0].u = out[0].v = out[1].u = out[1].v = 0.0f;
}

// A call the model expects, in the trace's own text.
struct Expected {
  std::string text;
  Bytes vertexBytes;  // glDrawArrays only
};

// A float as the trace writes it.
std::string Number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// The calls the model speaks for; the rest of the trace (matrix stacks,
// client arrays, clear colour) is checked by the table tests.
bool Modelled(const std::string& text) {
  for (const char* prefix :
       {"glDrawArrays", "glBindTexture", "glDeleteTextures", "glBlendFunc", "glTexEnvi",
        "glDepthMask", "glEnable(GL_DEPTH_TEST)", "glDisable(GL_DEPTH_TEST)",
        "glEnable(GL_SCISSOR_TEST)", "glDisable(GL_SCISSOR_TEST)", "glScissor",
        "glLoadIdentity", "glTranslatef", "glScalef", "glRotatef", "glClear(", "SwapBuffers"}) {
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The blend-mode bits in the order they are applied, with the calls that
// set and clear each.
struct BlendBit {
  int32_t bit;
  Strings set;
  Strings clear;
};

const BlendBit kBlendBits[] = {
    {MIX_ALPHA, {"glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"},
     {"glBlendFunc(GL_SRC_ALPHA, GL_ONE)"}},
    {MIX_COLOR_ADD, {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD)"},
     {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)"}},
    {MIX_DEPTH, {"glEnable(GL_DEPTH_TEST)", "glDepthMask(GL_TRUE)"},
     {"glDisable(GL_DEPTH_TEST)", "glDepthMask(GL_FALSE)"}},
};

// The OpenGL mode of each primitive type, by its number of vertices; other
// types draw nothing.
const char* DrawMode(int32_t type) {
  switch (type) {
    case PRIM_LINES: return "GL_LINES";
    case PRIM_TRIANGLES: return "GL_TRIANGLES";
    case PRIM_QUADS: return "GL_QUADS";
    default: return nullptr;
  }
}

// The reference: the batching, frame and view rules, written down plainly.
// The buffer holds the first 4000 vertices, all that a run uses, in
// 0xAARRGGBB; the colour conversion is done when the bytes of a draw are
// worked out.
class Model {
 public:
  static constexpr int32_t kRunVertices = 4000;

  bool hasBuffer = true;  // Core_Setup made one
  bool keptBuffer = false;  // by the last Frame_End, for the next Frame_Begin
  bool frameOpen = false;
  // The textures the renderer made and has not deleted; others are drawn as
  // 0. The runner makes 1 to 3 after Core_Setup.
  std::set<SurfaceId> live = {1, 2, 3};
  int32_t primCount = 0;
  int32_t primType = PRIM_QUADS;
  int32_t blendMode = MIX_ALPHA;
  SurfaceId boundSurface = 0;
  // The run the last Batch_Open handed out takes a Batch_Close count until
  // anything else is appended (a primitive behind its closed count, another
  // state, Batch_Open, Frame_Begin, Frame_End); a flush inside it does not
  // end it.
  bool runOpen = false;
  bool runClosed = false;    // Batch_Close was called for it
  int32_t openCapacity = 0;  // of that run
  std::vector<Vertex> buffer = std::vector<Vertex>(kRunVertices, Vertex{});
  std::vector<Expected> calls;  // of the current operation

  SurfaceId Drawable(SurfaceId surface) const { return live.count(surface) ? surface : 0; }

  void Append(int32_t type, const Vertex* vertices, SurfaceId surface, int32_t blend) {
    if (!hasBuffer) return;
    surface = Drawable(surface);
    bool runEnds = primType != type || primCount >= kRunVertices / type ||
                   boundSurface != surface || blendMode != blend;
    // Before its close, a primitive of the run's state lands in the run.
    if (runEnds || runClosed) runOpen = false;
    if (runEnds) StartRun(type, surface, blend);
    std::copy(vertices, vertices + type, buffer.begin() + primCount * type);
    ++primCount;
  }

  // Null, or the capacity to write.
  std::optional<int32_t> BatchOpen(int32_t type, SurfaceId surface, int32_t blend) {
    if (!hasBuffer || type <= 0) return std::nullopt;
    runOpen = false;
    StartRun(type, Drawable(surface), blend);
    openCapacity = kRunVertices / type;
    runOpen = true;
    runClosed = false;
    return openCapacity;
  }

  // With no run to close, what is queued stays queued.
  void BatchClose(int32_t count) {
    if (!runOpen) return;
    primCount = std::min(std::max(count, 0), openCapacity);
    runClosed = true;
  }

  void Flush(bool final) {
    if (!hasBuffer) return;
    if (primCount != 0) {
      int32_t vertices = primCount * primType;
      if (const char* mode = DrawMode(primType)) {
        calls.push_back({DrawText(mode, vertices),
                         OpenGlBytes(buffer.data(), static_cast<size_t>(vertices))});
      }
      primCount = 0;
    }
    if (final) {
      runOpen = false;
      keptBuffer = true;
      hasBuffer = false;
    }
    std::fill(buffer.begin(), buffer.end(), Vertex{});
  }

  void ApplyBlendMode(int32_t mode) {
    for (const BlendBit& bit : kBlendBits) {
      if (!((mode ^ blendMode) & bit.bit)) continue;
      for (const std::string& call : (mode & bit.bit) ? bit.set : bit.clear) Call(call);
    }
    blendMode = mode;
  }

  void FrameBegin(bool allocationFails) {
    Call("glLoadIdentity()");  // projection
    Call("glLoadIdentity()");  // model-view
    Call("glDisable(GL_SCISSOR_TEST)");
    blendMode = 0;
    ApplyBlendMode(MIX_ALPHA);
    // A block in hand or kept is used again; only without one is a new one
    // allocated.
    hasBuffer = hasBuffer || keptBuffer || !allocationFails;
    keptBuffer = false;
    primCount = 0;
    runOpen = false;
    std::fill(buffer.begin(), buffer.end(), Vertex{});
    frameOpen = true;
  }

  // Outside a frame: nothing drawn, popped or shown.
  void FrameEnd() {
    if (!frameOpen) return;
    Flush(true);
    Call("SwapBuffers(dc)");
    frameOpen = false;
  }

  // Depth writes on for the clear alone, whatever the blend mode left.
  void FrameClear() {
    Call("glDepthMask(GL_TRUE)");
    Call("glClear(GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT)");
    Call("glLoadIdentity()");
  }

  void SetClip(const int32_t (&clip)[4]) {
    Flush(false);
    if (clip[0] == 0 && clip[1] == 0 && clip[2] == 0 && clip[3] == 0) {
      Call(Scissor(0, 0, kScreenWidth, kScreenHeight));
      Call("glDisable(GL_SCISSOR_TEST)");
    } else {
      // A negative size clips to nothing.
      Call("glEnable(GL_SCISSOR_TEST)");
      Call(Scissor(clip[0], clip[1], std::max(clip[2], 0), std::max(clip[3], 0)));
    }
  }

  void SetTransform(const float (&t)[7]) {
    Flush(false);
    Call("glLoadIdentity()");
    bool finite = std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[4]) &&
                  std::isfinite(t[5]) && std::isfinite(t[6]);
    if (t[6] == 0.0f || !finite) return;
    float x = -t[0], y = -t[1];
    Call("glTranslatef(" + Number(x) + ", " + Number(y) + ", 0)");
    Call("glScalef(" + Number(t[5]) + ", " + Number(t[6]) + ", 1)");
    Call("glRotatef(" + Number(t[4]) + ", 0, 0, 1)");
  }

  // The texture the batcher has bound goes: its queued run is drawn first.
  void SurfaceFree(SurfaceId surface) {
    if (surface == 0) return;
    if (surface == boundSurface) {
      if (primCount != 0) Flush(false);
      boundSurface = 0;
    }
    Call(DeleteText(surface));
    live.erase(surface);
  }

 private:
  void StartRun(int32_t type, SurfaceId surface, int32_t blend) {
    Flush(false);
    primType = type;
    if (blendMode != blend) ApplyBlendMode(blend);
    if (boundSurface != surface) {
      Call(BindText(surface));
      boundSurface = surface;
    }
  }

  void Call(std::string text) { calls.push_back({std::move(text), {}}); }

  static std::string Scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    return "glScissor(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           std::to_string(width) + ", " + std::to_string(height) + ")";
  }
};

// What differed, at which operation.
struct Mismatch {
  size_t opIndex;
  std::string what;
};

class Runner {
 public:
  Runner() {
    host.width = kScreenWidth;
    host.height = kScreenHeight;
    orvo = StartRecordedRenderer(host);
    renderer = static_cast<ORVO_OGL*>(orvo);
    ready = orvo->Core_Setup();
    runs.SetUp(ready);
    for (SurfaceId name : model.live) {
      ready = ready && orvo->Surface_Create(1, 1) == name;
      rule.SurfaceMade(name);
    }
    // A run of a type OpenGL has no mode for is counted and not drawn.
    runs.runDrawn = [this](const DrawnRun& run) {
      if (const char* mode = DrawMode(run.type)) {
        followed.push_back(DrawText(mode, run.primitives * run.type));
      }
    };
  }

  ~Runner() {
    orvo->Frame_End();
    GiveBackWhatReleaseKeeps(renderer);
    orvo->Core_Release();
  }

  // Runs `ops` and a closing Frame_End; the first operation that disagrees.
  std::optional<Mismatch> Run(const std::vector<Op>& ops) {
    if (!ready) return Mismatch{0, "Core_Setup failed"};
    for (size_t i = 0; i <= ops.size(); ++i) {
      Op op = i < ops.size() ? ops[i] : Op{Kind::FrameEnd};
      size_t mark = call_trace::Calls().size();
      model.calls.clear();
      followed.clear();
      std::string what = Apply(op);
      if (what.empty()) what = CompareCalls(mark);
      if (what.empty()) what = CompareFollowedRuns(mark);
      if (what.empty()) what = CompareState();
      if (what.empty()) what = Faults();
      if (!what.empty()) return Mismatch{i, what};
    }
    return std::nullopt;
  }

 private:
  // Runs one operation on both; a difference in what they answered.
  std::string Apply(const Op& op) {
    switch (op.kind) {
      case Kind::Lines:
        for (int32_t i = 0; i < op.count; ++i) {
          Vertex v[PRIM_LINES];
          PrimitiveVertices(op, i, PRIM_LINES, v);
          orvo->Draw_Line(v[0].x, v[0].y, v[1].x, v[1].y, v[0].colour, v[0].z);
          model.Append(PRIM_LINES, v, 0, MIX_ALPHA);
          runs.Drew(PRIM_LINES, 0, MIX_ALPHA);
          rule.Drew(PRIM_LINES, 0, MIX_ALPHA);
        }
        return "";
      case Kind::Triangles:
        for (int32_t i = 0; i < op.count; ++i) {
          Triangle triangle = {{}, op.surface, op.blend};
          PrimitiveVertices(op, i, PRIM_TRIANGLES, triangle.vertices);
          orvo->Draw_Triangle(&triangle);
          model.Append(PRIM_TRIANGLES, triangle.vertices, op.surface, op.blend);
          runs.Drew(PRIM_TRIANGLES, rule.DrawnWith(op.surface), op.blend);
          rule.Drew(PRIM_TRIANGLES, op.surface, op.blend);
        }
        return "";
      case Kind::Quads:
        for (int32_t i = 0; i < op.count; ++i) {
          Quad quad = {{}, op.surface, op.blend};
          PrimitiveVertices(op, i, PRIM_QUADS, quad.vertices);
          orvo->Draw_Quad(&quad);
          model.Append(PRIM_QUADS, quad.vertices, op.surface, op.blend);
          runs.Drew(PRIM_QUADS, rule.DrawnWith(op.surface), op.blend);
          rule.Drew(PRIM_QUADS, op.surface, op.blend);
        }
        return "";
      case Kind::NullPrimitive:
        if (op.flag) {
          orvo->Draw_Quad(nullptr);
        } else {
          orvo->Draw_Triangle(nullptr);
        }
        return "";
      case Kind::BatchOpen: return BatchOpen(op);
      case Kind::BatchClose: return BatchClose(op);
      case Kind::SetClip:
        orvo->View_SetClip(op.clip[0], op.clip[1], op.clip[2], op.clip[3]);
        model.SetClip(op.clip);
        runs.Clipped();
        rule.Flushed();
        return "";
      case Kind::SetTransform: {
        const float* t = op.transform;
        orvo->View_SetTransform(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
        model.SetTransform(op.transform);
        runs.Transformed();
        rule.Flushed();
        return "";
      }
      case Kind::FrameBegin: {
        if (op.flag) failing_malloc::FailNext(VERTEX_BUFFER_BYTES);
        bool began = orvo->Frame_Begin(op.canvas);
        model.FrameBegin(op.flag);
        failing_malloc::Reset();
        runs.FrameBegan(began);
        rule.FrameBegan(began);
        return began == model.hasBuffer ? "" : "Frame_Begin returned " + std::to_string(began);
      }
      case Kind::FrameEnd:
        orvo->Frame_End();
        model.FrameEnd();
        runs.FrameEnded();
        rule.FrameEnded();
        return "";
      case Kind::FrameClear:
        orvo->Frame_Clear(op.seed);
        model.FrameClear();
        return "";
      case Kind::SurfaceFree:
        orvo->Surface_Free(op.surface);
        model.SurfaceFree(op.surface);
        {
          const uint32_t bound = runs.Bound();
          rule.SurfaceFreed(op.surface);
          if (bound != 0 && rule.DrawnWith(bound) != bound) runs.TextureGone(bound);
        }
        return "";
    }
    return "unknown operation";
  }

  // Batch_Open, then the application writes `count` primitives (at most the
  // capacity) into the buffer it got.
  std::string BatchOpen(const Op& op) {
    int32_t capacity = -7;
    Vertex* buffer = orvo->Batch_Open(op.type, op.surface, op.blend, op.flag ? nullptr : &capacity);
    std::optional<int32_t> expected = model.BatchOpen(op.type, op.surface, op.blend);
    runs.BatchOpened(buffer != nullptr, op.type, rule.DrawnWith(op.surface), op.blend);
    rule.Opened(buffer != nullptr, op.type, op.surface, op.blend,
                op.flag ? capture_format::RunCapacity(op.type) : capacity);
    if (!expected) {
      if (buffer) return "Batch_Open returned a buffer where null was expected";
      if (capacity != -7) return "Batch_Open wrote a capacity while returning null";
      return "";
    }
    if (buffer != renderer->block.vertexBuffer()) {
      return "Batch_Open did not return the vertex buffer";
    }
    if (!op.flag && capacity != *expected) {
      return "capacity " + std::to_string(capacity) + ", expected " + std::to_string(*expected);
    }
    // All of it, not just the run: a flush leaves the whole block zero.
    if (!AllZero(buffer, VERTEX_BUFFER_BYTES)) {
      return "Batch_Open handed out a buffer that is not cleared";
    }

    int32_t written = std::min(op.count, *expected);
    for (int32_t i = 0; i < written; ++i) {
      for (int32_t corner = 0; corner < op.type; ++corner) {
        Vertex v = MakeVertex(op.seed * 7919u + i, corner);
        buffer[i * op.type + corner] = v;
        model.buffer[i * op.type + corner] = v;
      }
    }
    return "";
  }

  // The vertices the rule says the count takes are the ones the renderer
  // queued for it.
  std::string BatchClose(const Op& op) {
    uint32_t vertices = rule.Closed(op.count);
    orvo->Batch_Close(op.count);
    runs.BatchClosed(op.count);
    model.BatchClose(op.count);
    if (!renderer->block.RunClosable()) return "";
    uint32_t queued = static_cast<uint32_t>(renderer->block.primCount() * renderer->primType);
    if (vertices == queued) return "";
    return "the run's rule takes " + std::to_string(vertices) + " vertices for the count, " +
           "the renderer queued " + std::to_string(queued);
  }

  // The runs the follower says were drawn are the renderer's draws.
  std::string CompareFollowedRuns(size_t mark) {
    std::vector<std::string> drawn;
    const auto& calls = call_trace::Calls();
    for (size_t i = mark; i < calls.size(); ++i) {
      if (calls[i].text.rfind("glDrawArrays", 0) == 0) drawn.push_back(calls[i].text);
    }
    if (drawn == followed) return "";
    std::ostringstream text;
    text << "the runs followed differ from those drawn\n  followed:";
    for (const std::string& run : followed) text << "\n    " << run;
    text << "\n  drawn:";
    for (const std::string& run : drawn) text << "\n    " << run;
    return text.str();
  }

  std::string CompareCalls(size_t mark) {
    std::vector<const call_trace::Call*> actual;
    const auto& calls = call_trace::Calls();
    for (size_t i = mark; i < calls.size(); ++i) {
      if (Modelled(calls[i].text)) actual.push_back(&calls[i]);
    }
    bool same = actual.size() == model.calls.size();
    for (size_t i = 0; same && i < actual.size(); ++i) {
      same = actual[i]->text == model.calls[i].text &&
             actual[i]->vertexBytes == model.calls[i].vertexBytes;
    }
    if (same) return "";
    std::ostringstream text;
    text << "calls differ\n  expected:";
    for (const Expected& call : model.calls) {
      text << "\n    " << call.text << (call.vertexBytes.empty() ? "" : " [bytes]");
    }
    text << "\n  actual:";
    for (const call_trace::Call* call : actual) {
      text << "\n    " << call->text << (call->vertexBytes.empty() ? "" : " [bytes]");
    }
    for (size_t i = 0; i < std::min(actual.size(), model.calls.size()); ++i) {
      if (actual[i]->text == model.calls[i].text) {
        text << FirstVertexDifference(actual[i]->vertexBytes, model.calls[i].vertexBytes);
      }
    }
    return text.str();
  }

  static std::string Hex(const Bytes& bytes, size_t from, size_t count) {
    std::ostringstream text;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
      text << (i > from ? " " : "") << std::hex << (bytes[i] >> 4) << (bytes[i] & 15);
    }
    return text.str();
  }

  static std::string FirstVertexDifference(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return "";
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    size_t vertex = at / sizeof(Vertex), start = vertex * sizeof(Vertex);
    std::ostringstream text;
    text << "\n  vertex bytes differ (" << actual.size() << " drawn, " << expected.size()
         << " expected), first at vertex " << vertex << ":\n    expected "
         << Hex(expected, start, sizeof(Vertex)) << "\n    actual   "
         << Hex(actual, start, sizeof(Vertex));
    return text.str();
  }

  // What the recording OpenGL would refuse, or would not do as asked (a
  // clear of the depth while depth writes are off keeps the depth).
  static std::string Faults() {
    std::string text;
    for (const std::string& fault : recording_gl::Faults()) text += fault + "; ";
    return text;
  }

  std::string CompareState() {
    std::ostringstream text;
    auto check = [&text](const char* field, int64_t actual, int64_t expected) {
      if (actual != expected) text << field << " " << actual << ", expected " << expected << "; ";
    };
    check("primCount", renderer->block.primCount(), model.primCount);
    check("primType", renderer->primType, model.primType);
    check("blendMode", renderer->blendMode, model.blendMode);
    check("boundSurface", renderer->boundSurface, model.boundSurface);
    check("has vertex buffer", renderer->block.vertexBuffer() != nullptr, model.hasBuffer);
    check("run closable, as the run's rule has it", renderer->block.RunClosable(),
          rule.Closable());
    if (rule.Closable()) {
      check("run capacity, as the run's rule has it", renderer->block.OpenCapacity(),
            rule.Capacity());
    }
    return text.str();
  }

  RecordingHost host;
  ORVO* orvo = nullptr;
  ORVO_OGL* renderer = nullptr;
  bool ready = false;
  Model model;
  capture_format::ClosableRun rule;
  RunFollower runs;
  std::vector<std::string> followed;  // the runs the follower told, as their draws
};

std::optional<Mismatch> RunCase(const std::vector<Op>& ops) { return Runner().Run(ops); }

// Drops operations, one at a time, for as long as the case still fails;
// then tries smaller counts.
std::vector<Op> Shrink(std::vector<Op> ops, Mismatch& mismatch) {
  auto stillFails = [&ops, &mismatch](const std::vector<Op>& candidate) {
    std::optional<Mismatch> still = RunCase(candidate);
    if (!still) return false;
    ops = candidate;
    mismatch = *still;
    if (mismatch.opIndex < ops.size()) ops.resize(mismatch.opIndex + 1);
    return true;
  };
  if (mismatch.opIndex < ops.size()) ops.resize(mismatch.opIndex + 1);
  for (size_t i = 0; i < ops.size();) {
    std::vector<Op> shorter = ops;
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
    if (!stillFails(shorter)) ++i;
  }
  for (size_t i = 0; i < ops.size(); ++i) {
    bool drawsMany = ops[i].kind == Kind::Lines || ops[i].kind == Kind::Triangles ||
                     ops[i].kind == Kind::Quads || ops[i].kind == Kind::BatchOpen;
    while (drawsMany && ops[i].count > 1) {
      std::vector<Op> fewer = ops;
      fewer[i].count /= 2;
      if (!stillFails(fewer)) break;
    }
  }
  return ops;
}

std::string Report(uint64_t seed, const std::vector<Op>& ops, const Mismatch& mismatch) {
  std::ostringstream text;
  text << "case seed " << seed << " (ORVO_MODEL_SEED=" << seed
       << " ORVO_MODEL_CASES=1 repeats it), shrunk to:\n";
  for (size_t i = 0; i < ops.size(); ++i) text << "  " << i << ": " << Describe(ops[i]) << "\n";
  if (mismatch.opIndex >= ops.size()) text << "  " << ops.size() << ": Frame_End (closing)\n";
  text << "at operation " << mismatch.opIndex << ": " << mismatch.what;
  return text.str();
}

TEST(DrawingModel, RandomSequencesAgreeWithTheReferenceModel) {
  uint64_t base = BaseSeed();
  int cases = CaseCount();
  printf("model seed %" PRIu64 ", %d cases\n", base, cases);
  for (int i = 0; i < cases; ++i) {
    uint64_t seed = base + static_cast<uint64_t>(i);
    std::vector<Op> ops = Case(seed);
    std::optional<Mismatch> mismatch = RunCase(ops);
    if (mismatch) {
      std::vector<Op> shrunk = Shrink(ops, *mismatch);
      FAIL() << Report(seed, shrunk, *mismatch);
    }
  }
}

}  // namespace
