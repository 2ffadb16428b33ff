// A renderer plug-in for the capture plug-in's tests, built as a file of
// its own (capture_test_renderer): a RecordingHost that the capture loads as
// its real renderer, so that every call that reaches it is recorded with
// its raw bits. Beside the calls it keeps what the records passed by
// pointer held (the triangle, the quad, the bytes of a surface, a closed
// run's vertices), since a replay passes the same contents at other
// addresses. Batch_Open hands out a zeroed run of kRunCapacity primitives,
// as the real renderer does, or of runCapacity when a test asks for more.
#pragma once

#include <stdint.h>

#include <vector>

#include "recording_host.h"

struct PassedContent {
  int op;
  std::vector<uint8_t> bytes;
};

class RecordingRenderer : public RecordingHost {
 public:
  static constexpr int32_t kRunCapacity = 8;

  void Draw_Triangle(const Triangle* triangle) override;
  void Draw_Quad(const Quad* quad) override;
  Vertex* Batch_Open(int32_t primType, SurfaceId surface, int32_t blend,
                     int32_t* capacity) override;
  void Batch_Close(int32_t count) override;
  SurfaceId Surface_Load(const void* source, uint32_t size, bool flag) override;

  std::vector<PassedContent> contents;
  ORVO* engine = nullptr;  // what Plugin_Initialize was given
  // What Batch_Open offers, in primitives: a renderer may offer runs larger
  // than any buffer of the capture's.
  int32_t runCapacity = kRunCapacity;
  // The largest source Surface_Load reads; a larger one is refused
  // untouched, as the real renderer refuses a size no image has.
  uint32_t largestSource = 0xFFFFFFFFu;

 private:
  Vertex* Run();

  int32_t runPrimType_ = 0;
  std::vector<Vertex> largeRun_;
};

// The exports of the test renderer's file, besides Plugin_Initialize: the
// one renderer object it made, or null.
extern "C" RecordingRenderer* RecordingRendererMade();
