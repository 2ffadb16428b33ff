// Why a run of primitives ends: the one rule by which the batcher decides
// that the queued run cannot take the next primitive, and the list of every
// cause of a run's end, which the debug builds' figures count
// (frame_figures.h).
//
// The rule, in the order it is tested: a primitive ends the queued run when
// it is of another primitive type, when the run already holds its type's
// limit (BATCH_MAX_VERTICES of vertices), when it names another texture,
// or when it brings another blend mode (compared as whole values, bits
// that never reach OpenGL included). The first that holds is the cause.
//
// Plain data and one inline function: the release builds compile the list
// to an enum and the rule into the draw operations.
#pragma once

#include <stdint.h>

#include "../frame/orvo.h"
#include "vertex_block.h"

// Every cause, in the order the figures list them: its name in the lines
// and what would let the runs so ended merge.
#define ORVO_RUN_ENDS(X)                                                                    \
  X(Texture, "another texture", "a texture atlas shared by the sprites would merge them")  \
  X(BlendMode, "another blend mode", "drawing the sprites by blend mode would merge them") \
  X(Type, "another primitive type",                                                        \
    "drawing the lines, the triangles and the quads each together would merge them")       \
  X(Full, "the run full", "a full run cannot grow")                                        \
  X(BatchOpen, "Batch_Open", "fewer Batch_Open runs, each filled further, would merge them") \
  X(Clip, "View_SetClip", "drawing what shares a clip rectangle together would merge them") \
  X(Transform, "View_SetTransform",                                                        \
    "drawing what shares a view transform together would merge them")                      \
  X(TextureFreed, "its texture freed",                                                     \
    "freeing textures after the frame's drawing would merge them")                         \
  X(FrameEnd, "Frame_End", "a frame's last run ends with it")

// The causes, then None: the run goes on.
enum class RunEnd : uint8_t {
#define ORVO_RUN_END_ENUM(name, text, remedy) name,
  ORVO_RUN_ENDS(ORVO_RUN_END_ENUM)
#undef ORVO_RUN_END_ENUM
  None
};
constexpr int RUN_END_KINDS = static_cast<int>(RunEnd::None);

// What a run is drawn with, and what a primitive asks for.
struct RunState {
  int32_t type;  // vertices per primitive, at least 1
  SurfaceId surface;
  int32_t blend;
};

// Why the queued run of `queued` primitives ends before `next`, or None
// when `next` joins it.
inline RunEnd WhyRunEnds(const RunState& run, int32_t queued, const RunState& next) {
  if (run.type != next.type) return RunEnd::Type;
  if (queued >= BATCH_MAX_VERTICES / next.type) return RunEnd::Full;
  if (run.surface != next.surface) return RunEnd::Texture;
  if (run.blend != next.blend) return RunEnd::BlendMode;
  return RunEnd::None;
}
