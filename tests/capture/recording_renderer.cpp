/*
 * Calls go to RecordingHost first, then the bytes behind their pointers are copied into contents
 * under an operation number. A batch spans two calls: Batch_Open hands out zeroed vertices, and
 * Batch_Close copies what the caller wrote there. Both pick the buffer by runCapacity, so it must
 * not change between them.
 */
#include "recording_renderer.h"

#include <string.h>

namespace {

// One run for every object, so that two of them hand out the same result.
Vertex run[RecordingRenderer::kRunCapacity * 4];

std::vector<uint8_t> BytesOf(const void* at, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(at);
  return at ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
}

}  // namespace

void RecordingRenderer::Draw_Triangle(const Triangle* triangle) {
  RecordingHost::Draw_Triangle(triangle);
  contents.push_back({87, BytesOf(triangle, sizeof(Triangle))});
}

void RecordingRenderer::Draw_Quad(const Quad* quad) {
  RecordingHost::Draw_Quad(quad);
  contents.push_back({88, BytesOf(quad, sizeof(Quad))});
}

// The run of the capacity offered: the shared one, or one of its own when
// larger.
Vertex* RecordingRenderer::Run() {
  if (runCapacity <= kRunCapacity) return run;
  largeRun_.assign(static_cast<size_t>(runCapacity) * 4, Vertex{});
  return largeRun_.data();
}

Vertex* RecordingRenderer::Batch_Open(int32_t primType, SurfaceId surface, int32_t blend,
                                      int32_t* capacity) {
  RecordingHost::Batch_Open(primType, surface, blend, capacity);
  memset(run, 0, sizeof run);
  // Doubles as vertices per primitive; any other type gives 0, so the close records no bytes.
  runPrimType_ = primType >= 1 && primType <= 4 ? primType : 0;
  if (capacity) *capacity = runCapacity;
  return Run();
}

void RecordingRenderer::Batch_Close(int32_t count) {
  RecordingHost::Batch_Close(count);
  // Clamped to stay inside the run: with capacity 8 and type 3, a count of 10 copies 8 * 3 = 24
  // vertices.
  int32_t primitives = count < 0 ? 0 : count > runCapacity ? runCapacity : count;
  const Vertex* vertices = runCapacity <= kRunCapacity ? run : largeRun_.data();
  contents.push_back({90, BytesOf(vertices, sizeof(Vertex) * primitives * runPrimType_)});
}

SurfaceId RecordingRenderer::Surface_Load(const void* source, uint32_t size, bool flag) {
  if (size > largestSource) {
    RecordingHost::Surface_Load(source, size, flag);
    contents.push_back({100, {}});
    return 0;
  }
  SurfaceId surface = RecordingHost::Surface_Load(source, size, flag);
  // Size 0 with a source means a terminated string, kept with its terminator: "abc" gives 4 bytes.
  size_t length = source && size == 0 ? strlen(static_cast<const char*>(source)) + 1 : size;
  contents.push_back({100, BytesOf(source, length)});
  return surface;
}

