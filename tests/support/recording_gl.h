// A recording OpenGL, linked into unit tests in place of the real one. Every
// call the renderer makes is appended to call_trace with its arguments; the
// little state the renderer reads back is kept: texture names, the binding
// of GL_TEXTURE_2D, each texture's level-0 image, and glGetString; so is the
// depth mask, saved and restored by the attribute stack, since a clear obeys
// it.
//
// The functions are defined against the system's <GL/gl.h>, so their
// signatures are checked against the real declarations at compile time.
//
// Formatting in the trace: enumerations by name (GL_SRC_ALPHA), bit masks
// joined with '|', floats with %g, pointers of the vertex arrays as offsets
// from the vertex pointer ("p+12").
#pragma once

#include <GL/gl.h>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace recording_gl {

// What glGetIntegerv answers for GL_MAX_TEXTURE_SIZE, as Mesa's does,
// until SetMaxTextureSize gives another answer.
constexpr GLint kMaxTextureSize = 16384;

struct TextureImage {
  GLsizei width = 0;
  GLsizei height = 0;
  std::vector<uint8_t> rgba;  // level 0 as uploaded (GL_RGBA, GL_UNSIGNED_BYTE), empty if none
};

// Forgets every texture, string and error and clears call_trace.
void Reset();

// Names: a name is a texture (glIsTexture) from its first bind to its
// deletion. By default a new name is the next never-used one (as Mesa does);
// with reuse on, the lowest free name is handed out again at once (as many
// Windows drivers do).
void SetNameReuse(bool reuse);

// What glGetIntegerv answers for GL_MAX_TEXTURE_SIZE from now on, and the
// largest side glTexImage2D takes; a driver may name a side that is no
// power of two.
void SetMaxTextureSize(GLint side);

// What glGetString answers for GL_RENDERER, GL_VENDOR or GL_VERSION; null is
// allowed, as a driver may give it.
void SetString(GLenum name, const char* value);

// Errors glGetError answers, oldest first, before it answers GL_NO_ERROR.
// glGetError is not written to call_trace: only the debug builds ask, and
// the traces are the same for every build.
void RaiseError(GLenum error);
size_t PendingErrors();

GLuint BoundTexture();
bool TextureExists(GLuint name);
// glDepthMask's flag as OpenGL holds it: true from the start.
bool DepthWrites();
const TextureImage* Level0(GLuint name);  // null for a name without an image

// One glDrawArrays as OpenGL receives it, with the vertex array it reads.
struct Draw {
  GLenum mode;
  GLint first;
  GLsizei count;
  const GLvoid* vertexPointer;
  GLsizei vertexStride;
};

// Called at every glDrawArrays before its bytes are read (empty: none), so
// that a test can check where a draw reads from while the buffer is there.
void SetDrawCheck(std::function<void(const Draw&)> check);

// Calls that real OpenGL would refuse with an error, that would change
// state behind the renderer's record, or that would not do what the
// renderer asks of them, one text each, since the last Reset: a matrix or
// attribute stack pushed past its least guaranteed depth (projection 2,
// model-view 32, attributes 16) or popped when empty, a glOrtho of equal
// bounds, a negative scissor, viewport or draw size, an image of a negative
// side or one above the largest side, a glBindTexture of a name that
// glGenTextures did not hand out or that was deleted since (OpenGL 1.1
// then makes a texture of it), and a glClear of the depth buffer while
// depth writes are off (the depth is kept).
const std::vector<std::string>& Faults();

}  // namespace recording_gl
