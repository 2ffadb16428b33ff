// Construction and release of the renderer object.
#include "orvo_ogl.h"

#include <stdlib.h>

#include "../frame/plugin_entry.h"
#include "frame_figures.h"

ORVO_OGL::ORVO_OGL(ORVO* hostInterface) {
  host = hostInterface;
  ORVO_REPORT_START();
  ORVO_FIGURES_START();
}

// Frees the object at the last release and nothing else: the OpenGL context,
// the device context, textures and records stay as they are, and the host's
// own operation 0 is never called. The object's memory is the C runtime's
// (Plugin_Initialize); only its record of textures goes with it. The debug
// builds write the summary of the frames drawn (frame_figures.h) just
// before the object goes.
void ORVO_OGL::Core_Release() {
  ORVO_ENTRY();
  --refCount;
  if (refCount == 0) {
    ORVO_FIGURES_SUMMARY(textures.CountMadeBy(TextureMaker::SurfaceCreate) +
                             textures.CountMadeBy(TextureMaker::SurfaceLoad),
                         textures.CountMadeBy(TextureMaker::Canvas));
    this->~ORVO_OGL();
    free(this);
    instance = nullptr;
  }
}
