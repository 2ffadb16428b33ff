// Any bytes as a capture file, read and played as the replayer does:
// first the pass over the records' headers, then every record read whole
// and played onto a renderer that answers as a real one would (names of
// surfaces and canvases, a Batch_Open run of its own size) without OpenGL.
// Whatever the bytes, the reader and the player must end with a record of
// the end of the file or a one-line reason, never read or write outside
// what they hold, and allocate no more than the file's size says.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "capture_format/capture_reader.h"
#include "quiet_host.h"
#include "replay_engine.h"
#include "replay_player.h"

namespace {

// Where the fake renderer reads what it is given, so that nothing is
// optimised away: a read past a record shows.
volatile uint64_t sink;

// Answers with fresh names and a run as the real renderer hands out: the
// player must copy no more into it than its capacity.
class AnsweringRenderer final : public QuietHost {
 public:
  SurfaceId Surface_Create(int32_t, int32_t) override { return ++names_; }
  SurfaceId Surface_Load(const void* source, uint32_t size, bool) override {
    // The player must pass a name as a terminated text and bytes as given.
    if (source && size == 0) sink += strlen(static_cast<const char*>(source));
    for (uint32_t i = 0; source && i < size; ++i) sink += static_cast<const uint8_t*>(source)[i];
    return ++names_;
  }
  CanvasId Canvas_Create(int32_t, int32_t, bool) override { return 0x1000 + ++names_; }
  SurfaceId Canvas_GetSurface(CanvasId canvas) override { return canvas ? ++names_ : 0; }
  Vertex* Batch_Open(int32_t primType, SurfaceId, int32_t, int32_t* capacity) override {
    if (primType <= 0) return nullptr;
    if (capacity) *capacity = kRunVertices / primType;
    return run_;
  }
  void Draw_Quad(const Quad* quad) override {
    if (quad) sink += static_cast<uint64_t>(quad->blend);
  }
  void Draw_Triangle(const Triangle* triangle) override {
    if (triangle) sink += static_cast<uint64_t>(triangle->blend);
  }

 private:
  static constexpr int32_t kRunVertices = 4000;
  Vertex run_[kRunVertices];
  SurfaceId names_ = 0;
};

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen refuses an empty buffer; the empty file is a case of the
  // capture tests.
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;

  for (bool play : {false, true}) {
    fseek(file, 0, SEEK_SET);
    CaptureReader reader;
    std::string error;
    if (!reader.Open(file, &error)) {
      if (!OneLine(error)) abort();
      break;
    }
    static AnsweringRenderer renderer;
    ReplayEngine engine;
    engine.quiet = true;
    ReplayPlayer player(renderer, engine, reader.WordSize());
    CaptureRecord record;
    CaptureReader::Result next;
    while ((next = play ? reader.Next(&record, &error) : reader.Skip(&record, &error)) ==
           CaptureReader::kRecord) {
      if (play && !player.Play(record, &error)) break;
    }
    if (!error.empty() && !OneLine(error)) abort();
    // Whatever was queued for the engine is taken as a renderer would.
    for (size_t asked = engine.assets.size(); asked > 0; --asked) {
      RecordedAsset asset = engine.assets.front();
      uint32_t length = 0;
      void* block = engine.Asset_Load(asset.nameGiven ? asset.name.c_str() : nullptr, &length);
      for (uint32_t i = 0; block && i < length; ++i) sink += static_cast<uint8_t*>(block)[i];
      engine.Asset_Free(block);
    }
  }
  fclose(file);
  return 0;
}
