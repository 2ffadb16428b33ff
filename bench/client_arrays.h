// One run's OpenGL calls from client arrays, as an application writing
// OpenGL 1.1 makes them: the three arrays enabled and pointed into the
// interleaved 24-byte vertices, one glDrawArrays, the three disabled. The
// plain loop of the comparison and the operation benchmarks' floor share it.
// It converts nothing: the colours must be in OpenGL's byte order already,
// which SwapRedBlue makes of the interface's.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <stddef.h>
#include <stdint.h>

#include <orvo/orvo.h>

// From the interface's 0xAARRGGBB to the bytes R, G, B, A that glColorPointer
// with GL_UNSIGNED_BYTE reads from a little-endian word: the conversion the
// plug-in makes at draw time. The comparison's --check holds the two to the
// same pixels.
inline uint32_t SwapRedBlue(uint32_t colour) {
  return (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
}

inline void DrawClientArrays(const Vertex* run, GLenum mode, int vertexCount) {
  const char* bytes = reinterpret_cast<const char*>(run);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), bytes + offsetof(Vertex, x));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), bytes + offsetof(Vertex, colour));
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), bytes + offsetof(Vertex, u));
  glDrawArrays(mode, 0, vertexCount);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
