// Construction and release of the renderer object.
#include "orvo_ogl.h"

#include "../frame/plugin_entry.h"
#include "frame_figures.h"
#include "texture_records.h"

ORVO_OGL::ORVO_OGL(ORVO* hostInterface) : textures(new TextureRecords) {
  host = hostInterface;
  ORVO_REPORT_START();
  ORVO_FIGURES_START();
}

// Only the record of textures goes: the textures themselves stay, as below.
ORVO_OGL::~ORVO_OGL() { delete textures; }

// Frees the object at the last release and nothing else: the OpenGL context,
// the device context, textures and records stay as they are, and the host's
// own operation 0 is never called. The debug builds write the summary of
// the frames drawn (frame_figures.h) just before the object goes.
void ORVO_OGL::Core_Release() {
  ORVO_ENTRY();
  --refCount;
  if (refCount == 0) {
    ORVO_FIGURES_SUMMARY(textures->CountMadeBy(TextureMaker::SurfaceCreate) +
                             textures->CountMadeBy(TextureMaker::SurfaceLoad),
                         textures->CountMadeBy(TextureMaker::Canvas));
    delete this;
    instance = nullptr;
  }
}
