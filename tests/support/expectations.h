// Small helpers the unit and drawing tests state what they expect with: the
// texts of the texture calls, a block of zero bytes, and the host's
// operations in the order the renderer called them.
#pragma once

#include <GL/gl.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "recording_host.h"

inline std::string BindText(GLuint name) {
  return "glBindTexture(GL_TEXTURE_2D, " + std::to_string(name) + ")";
}

inline std::string DeleteText(GLuint name) {
  return "glDeleteTextures(1, " + std::to_string(name) + ")";
}

inline bool AllZero(const void* block, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

inline bool AllZero(const std::vector<uint8_t>& bytes) {
  return AllZero(bytes.data(), bytes.size());
}

// The numbers of the host's operations the renderer called, in order.
inline std::vector<int> OperationsCalled(const RecordingHost& host) {
  std::vector<int> ops;
  for (const HostCall& call : host.calls) ops.push_back(call.op);
  return ops;
}
