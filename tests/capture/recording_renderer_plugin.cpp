// The export of the test renderer's file (see recording_renderer.h).
#include "recording_renderer.h"

namespace {

RecordingRenderer* made;

}  // namespace

extern "C" __attribute__((visibility("default"))) ORVO* Plugin_Initialize(ORVO* engine) {
  if (!made) made = new RecordingRenderer;
  made->engine = engine;
  return made;
}

extern "C" __attribute__((visibility("default"))) RecordingRenderer* RecordingRendererMade() {
  return made;
}
