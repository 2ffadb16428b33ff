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

constexpr int32_t kLineLimit = BATCH_MAX_VERTICES / PRIM_LINES;          // 2000
constexpr int32_t kTriangleLimit = BATCH_MAX_VERTICES / PRIM_TRIANGLES;  // 1333
constexpr int32_t kQuadLimit = BATCH_MAX_VERTICES / PRIM_QUADS;          // 1000

// The OpenGL mode for a primitive type; 0 for a type that draws nothing.
GLenum DrawMode(int32_t type) {
  switch (type) {
    case PRIM_LINES: return GL_LINES;
    case PRIM_TRIANGLES: return GL_TRIANGLES;
    case PRIM_QUADS: return GL_QUADS;
    default: return 0;
  }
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

void ORVO_OGL::AppendPrimitive(int32_t type, int32_t limit, const Vertex* vertices,
                               SurfaceId surface, int32_t blend ORVO_CALLER_NAMED) {
  if (!vertexBuffer) {
    ORVO_REPORT("%s: no vertex buffer, outside a frame or after Frame_Begin failed; nothing drawn",
                caller);
    return;
  }
  // Resolved only here, in a frame, where OpenGL may be asked about it.
  surface = DrawableSurface(surface ORVO_PASS_CALLER);
  if (RunEnds(type, limit, surface, blend)) StartRun(type, surface, blend ORVO_PASS_CALLER);
  memcpy(vertexBuffer + primCount * type, vertices, sizeof(Vertex) * type);
  ++primCount;
  int32_t used = primCount * type * static_cast<int32_t>(sizeof(Vertex));
  if (used > dirtyBytes) dirtyBytes = used;
}

// The ends go to OpenGL as given, like the vertices of every other primitive.
void ORVO_OGL::Draw_Line(float x1, float y1, float x2, float y2, uint32_t colour, float z) {
  const Vertex ends[PRIM_LINES] = {{x1, y1, z, colour, 0.0f, 0.0f},
                                   {x2, y2, z, colour, 0.0f, 0.0f}};
  AppendPrimitive(PRIM_LINES, kLineLimit, ends, 0, DEFAULT_BLEND_MODE);
}

void ORVO_OGL::Draw_Triangle(const Triangle* triangle) {
  if (!triangle) {
    ORVO_REPORT("Draw_Triangle(null): no triangle; nothing drawn");
    return;
  }
  AppendPrimitive(PRIM_TRIANGLES, kTriangleLimit, triangle->vertices, triangle->surface,
                  triangle->blend);
}

void ORVO_OGL::Draw_Quad(const Quad* quad) {
  if (!quad) {
    ORVO_REPORT("Draw_Quad(null): no quad; nothing drawn");
    return;
  }
  AppendPrimitive(PRIM_QUADS, kQuadLimit, quad->vertices, quad->surface, quad->blend);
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
  // The application may write the run's capacity and no further; a fresh
  // block may still be dirty beyond that.
  int32_t runBytes = openCapacity * type * static_cast<int32_t>(sizeof(Vertex));
  if (runBytes > dirtyBytes) dirtyBytes = runBytes;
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
  primCount = count;
  openCapacity = 0;
  runOpen = false;
}

void ORVO_OGL::FlushBatch(bool final ORVO_CALLER_NAMED) {
  if (!vertexBuffer) return;
  if (primCount != 0) {
    DrawQueuedRun();
    ORVO_REPORT_OPENGL_ERRORS(caller, "after drawing a run");
  }
  openCapacity = 0;
  runOpen = false;
  if (final) {
    // Kept for the next frame, which clears what this one wrote; between
    // frames no block is in hand, so nothing can be queued there.
    keptVertexBuffer = vertexBuffer;
    vertexBuffer = nullptr;
  } else {
    memset(vertexBuffer, 0, static_cast<size_t>(dirtyBytes));
    dirtyBytes = 0;
  }
}

void ORVO_OGL::DrawQueuedRun() {
  // Colours cross the interface as 0xAARRGGBB; OpenGL reads R, G, B, A bytes.
  int32_t vertexCount = primCount * primType;
  for (int32_t i = 0; i < vertexCount; ++i) {
    vertexBuffer[i].colour = SwapRedBlue(vertexBuffer[i].colour);
  }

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
