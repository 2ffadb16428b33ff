// Construction and release of the renderer object.
#include "orvo_ogl.h"

#include "../frame/plugin_entry.h"
#include "texture_records.h"

ORVO_OGL::ORVO_OGL(ORVO* hostInterface) : textures(new TextureRecords) {
  host = hostInterface;
  ORVO_REPORT_START();
}

// Only the record of textures goes: the textures themselves stay, as below.
ORVO_OGL::~ORVO_OGL() { delete textures; }

// Frees the object at the last release and nothing else: the OpenGL context,
// the device context, textures and records stay as they are, and the host's
// own operation 0 is never called.
void ORVO_OGL::Core_Release() {
  --refCount;
  if (refCount == 0) {
    delete this;
    instance = nullptr;
  }
}
