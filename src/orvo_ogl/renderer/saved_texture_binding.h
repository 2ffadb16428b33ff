// The binding of GL_TEXTURE_2D saved where a scope begins and put back
// where it ends, for work that binds a texture of its own behind the
// batcher, whose record of the binding must stay true. It reads the
// binding from OpenGL (glGetIntegerv) and makes no other call.
#pragma once

#include "../platform/win_api.h"

class SavedTextureBinding {
 public:
  SavedTextureBinding() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved_); }
  ~SavedTextureBinding() {
    if (restore_) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved_));
  }
  SavedTextureBinding(const SavedTextureBinding&) = delete;
  SavedTextureBinding& operator=(const SavedTextureBinding&) = delete;

  // Nothing was bound after all: nothing to put back.
  void NothingBound() { restore_ = false; }

 private:
  GLint saved_ = 0;
  bool restore_ = true;
};
