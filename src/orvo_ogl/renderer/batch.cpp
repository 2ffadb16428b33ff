// The batcher: primitives are queued in one vertex block (vertex_block.h)
// and each run that shares primitive type, surface and blend mode is drawn
// by one glDrawArrays.
//
// A primitive ends the queued run when it brings another type, finds its
// type's limit reached, or brings another surface or blend mode, the first
// of these being why (WhyRunEnds, run_end.h); at every end of a run the
// order is fixed: draw the old run with the old state, then set the type,
// then the blend mode, then the texture. blendMode and boundSurface are the
// one record of what OpenGL holds; a call is made only where the wanted
// value differs. Every place that ends a run says why, for the debug
// builds' counts of runs (frame_figures.h).
//
// Drawing queues only in the phases that say so (orvo_ogl.h): before the
// first frame and in a frame. Elsewhere the draw operations do nothing and
// Batch_Open gives null.
#include <stdlib.h>
#include <string.h>

#include "frame_figures.h"
#include "orvo_ogl.h"
#include "report.h"
#include "run_end.h"
#include "vertex_block.h"

namespace {

// The OpenGL mode for a primitive type; 0 for a type that draws nothing.
GLenum DrawMode(int32_t type) {
  switch (type) {
    case PRIM_LINES: return GL_LINES;
    case PRIM_TRIANGLES: return GL_TRIANGLES;
    case PRIM_QUADS: return GL_QUADS;
    default: return 0;
  }
}

// A copy of constant size, a few moves rather than a library call, with the
// colours put in OpenGL's byte order, while the vertices are at hand, when
// `convert` says so.
template <int32_t kType>
void CopyVertices(Vertex* slot, const Vertex* vertices, bool convert) {
  memcpy(slot, vertices, sizeof(Vertex) * kType);
  if (!convert) return;
  for (int32_t i = 0; i < kType; ++i) slot[i].colour = SwapRedBlue(vertices[i].colour);
}

}  // namespace

// Whatever else comes into the block ends the run Batch_Open handed out: it
// takes no count after this.
void ORVO_OGL::StartRun(int32_t type, SurfaceId surface, int32_t blend) {
  block.EndOpenRun();
  FlushBatch();
  primType = type;
  if (blendMode != blend) {
    ORVO_FIGURES_BLEND_MODE_CHANGED();
    ApplyBlendMode(blend);
  }
  BindSurface(surface);
}

void ORVO_OGL::BindSurface(SurfaceId surface) {
  if (surface == boundSurface) return;
  glBindTexture(GL_TEXTURE_2D, surface);
  ORVO_FIGURES_TEXTURE_BOUND();
  boundSurface = surface;
}

// One instance per primitive type, so that the caller's copy has a constant
// size, a few moves rather than a library call: room for one more primitive
// in the queued run, which it starts anew where the primitive cannot join
// it; null where drawing does not queue.
template <int32_t kType>
Vertex* ORVO_OGL::AppendPrimitive(SurfaceId surface, int32_t blend) {
  if (!DrawingQueues()) {
    ORVO_REPORT(DrawNotQueued, ORVO_RUNNING_OPERATION());
    return nullptr;
  }
  // Resolved only here, where drawing queues and OpenGL may be asked.
  surface = DrawableSurface(surface);
  RunEnd end = WhyRunEnds({primType, boundSurface, blendMode}, block.primCount(),
                          {kType, surface, blend});
  if (end != RunEnd::None) {
    if (block.RunOpen()) {
      ORVO_REPORT(DrawEndsOpenRun, ORVO_RUNNING_OPERATION(), ReportPrimitiveName(primType));
    }
    ORVO_FIGURES_RUN_ENDS(end);
    StartRun(kType, surface, blend);
  } else if (block.RunOpen()) {
    ORVO_REPORT(DrawIntoOpenRun, ORVO_RUNNING_OPERATION(), ReportPrimitiveName(kType),
                block.primCount());
  }
  return block.Append<kType>();
}

// The ends go to OpenGL as given, like the vertices of every other primitive.
// They are written in place, their colour converted once for both: two
// vertices made on the stack and copied would be read back wider than they
// were stored, which stalls the copy.
void ORVO_OGL::Draw_Line(float x1, float y1, float x2, float y2, uint32_t colour, float z) {
  ORVO_ENTRY();
  Vertex* ends = AppendPrimitive<PRIM_LINES>(0, DEFAULT_BLEND_MODE);
  if (!ends) return;
  const uint32_t endColour = block.ConvertsOnAppend() ? SwapRedBlue(colour) : colour;
  ends[0] = {x1, y1, z, endColour, 0.0f, 0.0f};
  ends[1] = {x2, y2, z, endColour, 0.0f, 0.0f};
}

void ORVO_OGL::Draw_Triangle(const Triangle* triangle) {
  ORVO_ENTRY();
  if (!triangle) {
    ORVO_REPORT(DrawTriangleNull);
    return;
  }
  Vertex* slot = AppendPrimitive<PRIM_TRIANGLES>(triangle->surface, triangle->blend);
  if (slot) CopyVertices<PRIM_TRIANGLES>(slot, triangle->vertices, block.ConvertsOnAppend());
}

void ORVO_OGL::Draw_Quad(const Quad* quad) {
  ORVO_ENTRY();
  if (!quad) {
    ORVO_REPORT(DrawQuadNull);
    return;
  }
  Vertex* slot = AppendPrimitive<PRIM_QUADS>(quad->surface, quad->blend);
  if (slot) CopyVertices<PRIM_QUADS>(slot, quad->vertices, block.ConvertsOnAppend());
}

Vertex* ORVO_OGL::Batch_Open(int32_t type, SurfaceId surface, int32_t blend,
                             int32_t* capacity) {
  ORVO_ENTRY();
  if (!DrawingQueues()) {
    ORVO_REPORT(BatchOpenNotQueued, type, surface, blend);
    return nullptr;
  }
  // The capacity is 4000 vertices divided by the type, so a type of zero or
  // less cannot be served.
  if (type <= 0) {
    ORVO_REPORT(BatchOpenTypeNotPositive, type, surface, blend);
    return nullptr;
  }
  // Flushes even a run of the same state.
  ORVO_FIGURES_RUN_ENDS(RunEnd::BatchOpen);
  StartRun(type, DrawableSurface(surface), blend);
  int32_t runCapacity = BATCH_MAX_VERTICES / type;
  block.OpenRun(runCapacity);
  if (capacity) {
    *capacity = runCapacity;
  } else {
    ORVO_REPORT(BatchOpenNoCapacity, type, surface, blend, runCapacity, ReportPrimitiveName(type));
  }
  return block.vertexBuffer();
}

// Only stores the count; the run is drawn by the next flush. The count is
// kept within the capacity of the open run, so a flush never converts or
// draws bytes outside the run it was given. It applies to the run the last
// Batch_Open handed out until anything else is appended: a second close
// counts again, and a flush inside the run (a clip, a transform, its
// texture freed) leaves it to be closed, as the letter's count applies to
// what the application wrote after that flush. With no such run there is
// no count to store: what is queued stays queued.
void ORVO_OGL::Batch_Close(int32_t count) {
  ORVO_ENTRY();
  if (!block.RunClosable()) {
    ORVO_REPORT(BatchCloseNoRun, count);
    return;
  }
  if (count < 0) {
    ORVO_REPORT(BatchCloseNegative, count);
    count = 0;
  }
  int32_t capacity = block.OpenCapacity();
  if (count > capacity) {
    ORVO_REPORT(BatchCloseAboveCapacity, count, capacity, ReportPrimitiveName(primType), capacity);
    count = capacity;
  }
  block.CloseRun(count);
}

// Draws the queued run and keeps the block in hand. What the run wrote is
// cleared only when a Batch_Open hands the block out (the draw operations
// overwrite it anyway), or here within a run Batch_Open handed out, which
// stays open to its Batch_Close.
void ORVO_OGL::FlushBatch() {
  if (!DrawingQueues()) return;
  DrawQueuedRun();
  block.RunDrawn();
}

// Frame_End's flush: draws the queued run and hands the block on to the
// next frame.
void ORVO_OGL::FlushBatchForNextFrame() {
  DrawQueuedRun();
  block.HandOn();
}

void ORVO_OGL::DrawQueuedRun() {
  int32_t primCount = block.primCount();
  if (primCount == 0) return;
  ORVO_FIGURES_RUN_DRAWN(primCount);
  // Colours cross the interface as 0xAARRGGBB; OpenGL reads R, G, B, A
  // bytes. The draw operations' are converted already, those of a
  // Batch_Open run are converted here.
  Vertex* vertexBuffer = block.vertexBuffer();
  int32_t rawVertices = block.rawPrims() * primType;
  for (int32_t i = 0; i < rawVertices; ++i) {
    vertexBuffer[i].colour = SwapRedBlue(vertexBuffer[i].colour);
  }
  int32_t vertexCount = primCount * primType;

  const char* bytes = reinterpret_cast<const char*>(vertexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), bytes + offsetof(Vertex, x));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), bytes + offsetof(Vertex, colour));
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), bytes + offsetof(Vertex, u));
  if (GLenum mode = DrawMode(primType)) glDrawArrays(mode, 0, vertexCount);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  ORVO_REPORT_OPENGL_ERRORS("after drawing a run");
}

// Issues calls only for the bits that differ from the recorded mode; other
// bits are recorded and never reach OpenGL.
void ORVO_OGL::ApplyBlendMode(int32_t mode) {
  int32_t changed = mode ^ blendMode;
  if (changed & MIX_ALPHA) {
    glBlendFunc(GL_SRC_ALPHA, (mode & MIX_ALPHA) ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
  }
  if (changed & MIX_COLOR_ADD) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (mode & MIX_COLOR_ADD) ? GL_ADD : GL_MODULATE);
  }
  if (changed & MIX_DEPTH) {
    if (mode & MIX_DEPTH) {
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
    } else {
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
    }
  }
  blendMode = mode;
}

// A texture about to be deleted: the queued run that uses it is drawn first,
// and the record forgets it, since OpenGL unbinds it and may hand the same
// name to the next texture made.
void ORVO_OGL::ForgetSurface(SurfaceId surface) {
  if (surface == 0 || surface != boundSurface) return;
  if (block.primCount() != 0) {
    ORVO_FIGURES_RUN_ENDS(RunEnd::TextureFreed);
    FlushBatch();
  }
  boundSurface = 0;
}
