// A small interpreter that turns any bytes into a sequence of calls on a
// renderer, as a careless or hostile game would make them: each call is one
// opcode byte and its operands. Values come from tables of the cases that
// matter (0, negative, at and past each limit, not a number, infinite) or
// straight from the input; ids come from what the renderer handed out
// (freed ones included) mixed with values it never made. The renderer is
// driven only through the engine interface.
//
// Opcodes (the byte modulo kOpcodeCount): see the Opcode list below; the
// seed generator (make_sequence_seeds.py) writes the same numbers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "frame/orvo.h"
#include "recording_host.h"

namespace call_sequence {

enum Opcode : uint8_t {
  kCoreSetup,
  kFrameBegin,
  kFrameEnd,
  kFrameClear,
  kDrawLine,
  kDrawTriangle,
  kDrawQuad,
  kDrawNull,
  kBatchOpen,
  kBatchClose,
  kSetClip,
  kSetTransform,
  kSurfaceCreate,
  kCanvasCreate,
  kSurfaceLoadFromMemory,
  kSurfaceLoadAsset,
  kSurfaceFree,
  kCanvasFree,
  kCanvasGetSurface,
  kSurfaceSize,
  kInertOperations,
  kFailNextAllocation,
  kOpcodeCount
};

// The one asset name the host answers; another name it does not know.
constexpr char kAssetName[] = "fuzzed.img";
constexpr char kMissingAssetName[] = "missing.img";

class Interpreter {
 public:
  // Makes the renderer's next allocation of `bytes` fail: a malloc, or a
  // calloc of that many bytes in all when `zeroed`.
  using FailNextAllocation = std::function<void(size_t bytes, bool zeroed)>;

  // `afterEachCall` runs after every call of the sequence (a check), given
  // the call's opcode;
  // without `failNextAllocation` (where the build cannot make allocations
  // fail) that opcode does nothing.
  Interpreter(ORVO* renderer, RecordingHost& host,
              std::function<void(Opcode)> afterEachCall,
              FailNextAllocation failNextAllocation = nullptr);

  void Run(const uint8_t* data, size_t size);

 private:
  void Step(uint8_t opcode);

  // Operands, read from the input; past its end they read as zero bytes.
  uint8_t Byte();
  uint32_t Word();
  float Float();
  int32_t Size();
  int32_t Count();
  int32_t Blend();
  uint32_t Colour();
  SurfaceId Surface();
  CanvasId Canvas();
  Vertex AnyVertex();
  // A Triangle or a Quad of any vertices, surface and blend mode.
  template <typename Primitive>
  Primitive AnyPrimitive() {
    Primitive primitive;
    for (Vertex& vertex : primitive.vertices) vertex = AnyVertex();
    primitive.surface = Surface();
    primitive.blend = Blend();
    return primitive;
  }
  // The next `length` input bytes, at most what is left.
  std::vector<uint8_t> Slice(size_t length);

  void BatchOpen();
  void KeepSurface(SurfaceId surface);

  ORVO* renderer_;
  RecordingHost& host_;
  std::function<void(Opcode)> afterEachCall_;
  FailNextAllocation failNextAllocation_;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;

  std::vector<SurfaceId> surfaces_;  // every id the renderer handed out, freed ones too
  std::vector<CanvasId> canvases_;
};

}  // namespace call_sequence
