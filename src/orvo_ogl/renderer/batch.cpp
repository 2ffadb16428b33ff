// The batcher: primitives are queued in one vertex buffer and each run that
// shares primitive type, surface and blend mode is drawn by one glDrawArrays.
//
// A run ends when a primitive brings another type, surface or blend mode, or
// finds its type's limit reached; at every end of a run the order is fixed:
// draw the old run with the old state, then set the type, then the blend
// mode, then the texture. blendMode and boundSurface are the one record of
// what OpenGL holds; a call is made only where the wanted value differs.
#include <stdlib.h>
#include <string.h>

#include "orvo_ogl.h"
#include "report.h"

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

bool ORVO_OGL::RunEnds(int32_t type, int32_t limit, SurfaceId surface, int32_t blend) const {
  return primType != type || primCount >= limit || boundSurface != surface || blendMode != blend;
}

void ORVO_OGL::StartRun(int32_t type, SurfaceId surface, int32_t blend ORVO_CALLER_NAMED) {
  FlushBatch(false ORVO_PASS_CALLER);
  primType = type;
  if (blendMode != blend) ApplyBlendMode(blend);
  BindSurface(surface);
}

void ORVO_OGL::BindSurface(SurfaceId surface) {
  if (surface == boundSurface) return;
  glBindTexture(GL_TEXTURE_2D, surface);
  boundSurface = surface;
}

// Room for one more primitive of kType in the queued run, which it starts
// anew where the primitive cannot join it; null outside a frame. What the
// caller writes there is counted as written when the run is flushed or
// dropped. The caller puts its colours in OpenGL's byte order as it writes
// them, unless a Batch_Open run is open: the flush converts that run's.
template <int32_t kType>
Vertex* ORVO_OGL::AppendSlot(SurfaceId surface, int32_t blend ORVO_CALLER_NAMED) {
  if (!vertexBuffer) {
    ORVO_REPORT("%s: no vertex buffer, outside a frame or after Frame_Begin failed; nothing drawn",
                caller);
    return nullptr;
  }
  // Resolved only here, in a frame, where OpenGL may be asked about it.
  surface = DrawableSurface(surface ORVO_PASS_CALLER);
  constexpr int32_t kLimit = BATCH_MAX_VERTICES / kType;  // 2000 lines, 1333 triangles, 1000 quads
  if (RunEnds(kType, kLimit, surface, blend)) StartRun(kType, surface, blend ORVO_PASS_CALLER);
  Vertex* slot = vertexBuffer + primCount++ * kType;
  // Within an open Batch_Open run every queued colour is left to the flush.
  if (runOpen) rawPrims = primCount;
  return slot;
}

void ORVO_OGL::MarkQueuedRunWritten() {
  int32_t used = primCount * primType * static_cast<int32_t>(sizeof(Vertex));
  if (used > dirtyBytes) dirtyBytes = used;
}

// The ends go to OpenGL as given, like the vertices of every other primitive.
void ORVO_OGL::Draw_Line(float x1, float y1, float x2, float y2, uint32_t colour, float z) {
  // Written in place: two vertices made on the stack and copied would be
  // read back wider than they were stored, which stalls the copy.
  Vertex* ends = AppendSlot<PRIM_LINES>(0, DEFAULT_BLEND_MODE);
  if (!ends) return;
  const uint32_t endColour = runOpen ? colour : SwapRedBlue(colour);
  ends[0] = {x1, y1, z, endColour, 0.0f, 0.0f};
  ends[1] = {x2, y2, z, endColour, 0.0f, 0.0f};
}

void ORVO_OGL::Draw_Triangle(const Triangle* triangle) {
  if (!triangle) {
    ORVO_REPORT("Draw_Triangle(null): no triangle; nothing drawn");
    return;
  }
  Vertex* slot = AppendSlot<PRIM_TRIANGLES>(triangle->surface, triangle->blend);
  if (slot) CopyVertices<PRIM_TRIANGLES>(slot, triangle->vertices, !runOpen);
}

void ORVO_OGL::Draw_Quad(const Quad* quad) {
  if (!quad) {
    ORVO_REPORT("Draw_Quad(null): no quad; nothing drawn");
    return;
  }
  Vertex* slot = AppendSlot<PRIM_QUADS>(quad->surface, quad->blend);
  if (slot) CopyVertices<PRIM_QUADS>(slot, quad->vertices, !runOpen);
}

Vertex* ORVO_OGL::Batch_Open(int32_t type, SurfaceId surface, int32_t blend,
                             int32_t* capacity) {
  // The capacity is 4000 vertices divided by the type, so a type of zero or
  // less cannot be served.
  if (!vertexBuffer || type <= 0) {
    ORVO_REPORT("Batch_Open(%d, 0x%X, 0x%X): %s; returned null", static_cast<int>(type),
                static_cast<unsigned>(surface), static_cast<unsigned>(blend),
                !vertexBuffer ? "no vertex buffer, outside a frame or after Frame_Begin failed"
                              : "a primitive type of 0 or less has no capacity");
    return nullptr;
  }
  // Flushes even a run of the same state.
  StartRun(type, DrawableSurface(surface), blend);
  ClearWrittenBytes();
  openCapacity = BATCH_MAX_VERTICES / type;
  runOpen = true;
  if (capacity) {
    *capacity = openCapacity;
  } else {
    ORVO_REPORT("Batch_Open(%d, 0x%X, 0x%X, null): no capacity to write; opened %d %s",
                static_cast<int>(type), static_cast<unsigned>(surface),
                static_cast<unsigned>(blend), static_cast<int>(openCapacity),
                ReportPrimitiveName(type));
  }
  // The application may write the run's capacity and no further.
  dirtyBytes = openCapacity * type * static_cast<int32_t>(sizeof(Vertex));
  return vertexBuffer;
}

// Only stores the count; the run is drawn by the next flush. The count is
// kept within the capacity of the open run, so a flush never converts or
// draws bytes outside the run it was given. With no run open there is no
// count to store: what is queued stays queued.
void ORVO_OGL::Batch_Close(int32_t count) {
  if (!runOpen) {
    ORVO_REPORT("Batch_Close(%d): no Batch_Open run is open; nothing changed",
                static_cast<int>(count));
    return;
  }
  if (count < 0) {
    ORVO_REPORT("Batch_Close(%d): a negative count; drew 0", static_cast<int>(count));
    count = 0;
  }
  if (count > openCapacity) {
    ORVO_REPORT("Batch_Close(%d): above the open run's capacity of %d %s; drew %d",
                static_cast<int>(count), static_cast<int>(openCapacity),
                ReportPrimitiveName(primType), static_cast<int>(openCapacity));
    count = openCapacity;
  }
  MarkQueuedRunWritten();  // what the count replaces
  primCount = count;
  rawPrims = count;
  openCapacity = 0;
  runOpen = false;
}

void ORVO_OGL::FlushBatch(bool final ORVO_CALLER_NAMED) {
  if (!vertexBuffer) return;
  if (primCount != 0) {
    MarkQueuedRunWritten();
    DrawQueuedRun();
    ORVO_REPORT_OPENGL_ERRORS(caller, "after drawing a run");
  }
  openCapacity = 0;
  runOpen = false;
  // Kept for the next frame; between frames no block is in hand, so
  // nothing can be queued there. What the run wrote stays until a
  // Batch_Open hands the block out: the draw operations overwrite it anyway.
  if (final) {
    keptVertexBuffer = vertexBuffer;
    vertexBuffer = nullptr;
  }
}

// Only Batch_Open's run must be zero; every byte that may be non-zero lies
// below dirtyBytes.
void ORVO_OGL::ClearWrittenBytes() {
  memset(vertexBuffer, 0, static_cast<size_t>(dirtyBytes));
  dirtyBytes = 0;
}

void ORVO_OGL::DrawQueuedRun() {
  // Colours cross the interface as 0xAARRGGBB; OpenGL reads R, G, B, A
  // bytes. Only those of a Batch_Open run are still to convert.
  int32_t rawVertices = rawPrims * primType;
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
  primCount = 0;
  rawPrims = 0;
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
void ORVO_OGL::ForgetSurface(SurfaceId surface ORVO_CALLER_NAMED) {
  if (surface == 0 || surface != boundSurface) return;
  if (primCount != 0) FlushBatch(false ORVO_PASS_CALLER);
  boundSurface = 0;
}
