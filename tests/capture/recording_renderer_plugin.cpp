// The export of the test renderer's file (see recording_renderer.h).
#include "recording_renderer.h"

#if defined(_WIN32)
// C linkage keeps the exported names unmangled, so they can be looked up by name.
#define RECORDING_RENDERER_EXPORT extern "C" __declspec(dllexport)
#else
#define RECORDING_RENDERER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

RecordingRenderer* made;

}  // namespace

// A repeated call returns the same renderer, with only its engine replaced.
RECORDING_RENDERER_EXPORT ORVO* Plugin_Initialize(ORVO* engine) {
  if (!made) made = new RecordingRenderer;
  made->engine = engine;
  return made;
}

// Null until Plugin_Initialize has run.
RECORDING_RENDERER_EXPORT RecordingRenderer* RecordingRendererMade() {
  return made;
}
