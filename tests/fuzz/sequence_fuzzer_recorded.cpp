// libFuzzer entry: any bytes, as a sequence of calls (call_sequence.h), on
// a new renderer over the recording OpenGL and the fake platform. After
// every call nothing that real OpenGL would refuse or that would change
// state behind the renderer may have happened (recording_gl::Faults), and
// every draw must read only the vertex buffer, at most one run of it, as
// many vertices as are queued; every primitive queued before a flush must be
// drawn by it (or still be queued after a call that does not flush), save
// where the interface lets it go; and no call but those of set-up may reach
// OpenGL or the platform while no context is current. The run ends with
// what the renderer keeps at its last release given back, so the leak
// checker sees any other loss.
#include <stdio.h>
#include <stdlib.h>

#include "call_sequence.h"
#include "release_leftovers.h"
#include "renderer/orvo_ogl.h"
#include "recorded_renderer.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "sequence fuzzer: %s\n", what);
  abort();
}

GLenum ModeOf(int32_t type) {
  switch (type) {
    case PRIM_LINES: return GL_LINES;
    case PRIM_TRIANGLES: return GL_TRIANGLES;
    case PRIM_QUADS: return GL_QUADS;
    default: return 0;
  }
}

// The counts of the draws of the call being checked, in order.
std::vector<GLsizei>& DrawsOfThisCall() {
  static std::vector<GLsizei> draws;
  return draws;
}

void CheckDraw(const recording_gl::Draw& draw) {
  DrawsOfThisCall().push_back(draw.count);
  const ORVO_OGL* renderer = instance;
  const Vertex* block = renderer ? renderer->block.vertexBuffer() : nullptr;
  if (!block) Fail("a draw without a vertex buffer");
  if (draw.vertexPointer != block) Fail("a draw from outside the vertex buffer");
  if (draw.vertexStride != static_cast<GLsizei>(sizeof(Vertex))) Fail("a draw of another stride");
  if (draw.first != 0) Fail("a draw that does not start at the run's first vertex");
  if (draw.count < 0 || draw.count > BATCH_MAX_VERTICES) Fail("a draw of more than one run");
  if (draw.count != renderer->block.primCount() * renderer->primType) {
    Fail("a draw of another number of vertices than are queued");
  }
  if (draw.mode != ModeOf(renderer->primType)) Fail("a draw in the mode of another type");
}

bool IsSetUpStep(const std::string& call) {
  for (const char* step : {"GetDC(", "ChoosePixelFormat(", "SetPixelFormat(", "wglCreateContext(",
                           "wglMakeCurrent("}) {
    if (call.rfind(step, 0) == 0) return true;
  }
  return false;
}

// The calls of the last operation, from `checked` on in the trace.
void CheckCallsSince(size_t& checked) {
  const std::vector<call_trace::Call>& calls = call_trace::Calls();
  for (; checked < calls.size(); ++checked) {
    if (!fake_platform::ContextCurrent() && !IsSetUpStep(calls[checked].text)) {
      fprintf(stderr, "  %s\n", calls[checked].text.c_str());
      Fail("a call with no current context");
    }
  }
  const std::vector<std::string>& faults = recording_gl::Faults();
  if (faults.empty()) return;
  for (const std::string& fault : faults) fprintf(stderr, "  %s\n", fault.c_str());
  Fail("a call OpenGL would refuse, or one behind the renderer's record");
}

// What the renderer had queued when the last call returned, and whether the
// run the last Batch_Open handed out still takes a Batch_Close count.
struct Queue {
  int32_t count = 0;
  int32_t type = 0;
  bool closable = false;
};

Queue QueueNow() {
  const ORVO_OGL* renderer = instance;
  return {renderer->block.primCount(), renderer->primType, renderer->block.RunClosable()};
}

// Operations that only flush (or bind nothing new) append nothing to the
// block, so a Batch_Open run stays to be closed across them, as the
// letter's count applies to what is written after its flush.
bool AppendsNothing(call_sequence::Opcode opcode) {
  switch (opcode) {
    case call_sequence::kSetClip:
    case call_sequence::kSetTransform:
    case call_sequence::kSurfaceFree:
    case call_sequence::kCanvasFree:
    case call_sequence::kFrameClear:
    case call_sequence::kSurfaceCreate:
    case call_sequence::kCanvasCreate:
    case call_sequence::kCanvasGetSurface:
    case call_sequence::kSurfaceSize:
    case call_sequence::kInertOperations:
    case call_sequence::kBatchClose:
    case call_sequence::kSurfaceLoadFromMemory:
    case call_sequence::kSurfaceLoadAsset:
    case call_sequence::kFailNextAllocation:
    case call_sequence::kDrawNull:
    case call_sequence::kCoreSetup:
      return true;
    default:
      return false;
  }
}

// Queued primitives leave only through a draw of them all. The interface
// lets them go without one at Frame_Begin (a fresh buffer), at the flush of
// a type that draws nothing, and at a Batch_Close of the run Batch_Open
// handed out, whose count replaces what was written; a Batch_Close with no
// such run changes nothing, and no operation that appends nothing ends it.
void CheckQueueKept(call_sequence::Opcode opcode, Queue& before) {
  Queue now = QueueNow();
  std::vector<GLsizei>& draws = DrawsOfThisCall();
  bool mayDrop = opcode == call_sequence::kFrameBegin || ModeOf(before.type) == 0 ||
                 (opcode == call_sequence::kBatchClose && before.closable);
  if (before.count > 0 && !mayDrop) {
    bool drawn = !draws.empty() && draws.front() == before.count * before.type;
    bool kept = draws.empty() && now.type == before.type && now.count >= before.count;
    if (!drawn && !kept) Fail("primitives queued before a flush that it did not draw");
  }
  if (opcode == call_sequence::kBatchClose && !before.closable &&
      (now.count != before.count || now.type != before.type || now.closable)) {
    Fail("a Batch_Close with no run to close changed the queue");
  }
  if (before.closable && AppendsNothing(opcode) && !now.closable) {
    Fail("an operation that appends nothing ended the Batch_Open run");
  }
  draws.clear();
  before = now;
}

void FailNextAllocation(size_t bytes, bool zeroed) {
  if (zeroed) {
    failing_malloc::FailNextCalloc(bytes);
  } else {
    failing_malloc::FailNext(bytes);
  }
}

}  // namespace

extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" ORVO_UBSAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordingHost host;
  ORVO* renderer = StartRecordedRenderer(host);
  recording_gl::SetDrawCheck(CheckDraw);
  size_t checked = 0;
  Queue queue = QueueNow();
  DrawsOfThisCall().clear();
  call_sequence::Interpreter(renderer, host,
                             [&checked, &queue](call_sequence::Opcode opcode) {
                               CheckCallsSince(checked);
                               CheckQueueKept(opcode, queue);
                             },
                             FailNextAllocation)
      .Run(data, size);

  GiveBackWhatReleaseKeeps(instance);
  renderer->Core_Release();
  if (instance != nullptr) Fail("the last release left the object");
  recording_gl::Reset();
  failing_malloc::Reset();
  return 0;
}
